// bench/crypt_bench.cpp - speed of CRC-32, key derivation and AES-128-CBC beside zlib and OpenSSL.
//
// Each stage runs our code and a reference on the same bytes and prints both rates and their
// ratio (ours / reference; for rates above 1 means we are faster, for times below 1). Every figure
// is the best of three trials, and references and ours take turns three times, which keeps the
// ratios steady on a loaded machine. MB is 10^6 bytes,
// as `openssl speed` counts.
//
// References: the derivation's exact updates on OpenSSL's SHA-1, in child runs of this program:
// as it comes (with the SHA instructions where the processor has them, beside our derivation on
// our chosen transform), and with OPENSSL_ia32cap masking the SHA instructions (OpenSSL's best
// code without them) and also its vector code (its plain integer code), both beside our
// derivation on our integer transform; AES through `openssl speed`, once with the CPU's AES
// instructions and once with them masked off (its table code). With --windows the Windows build's
// crypt_figures.exe runs under Wine and its figures are set beside the same references.
//
// Usage: crypt_bench [--quick] [--windows PATH/crypt_figures.exe]
#define OPENSSL_SUPPRESS_DEPRECATED
#include <openssl/sha.h>
#include <zlib.h>

#include <unistd.h>

#include <cstdlib>
#include <string>

#include "crypt_speed.h"
#include "pack/aes_encrypt.h"

namespace {

void PrintRatio(const char* what, double ours, const char* reference, double theirs) {
    printf("  %-36s ours %9.1f MB/s   %-26s %9.1f MB/s   ratio %.2f\n", what, ours, reference,
           theirs, ours / theirs);
}

void PrintTimeRatio(const char* what, double ours, const char* reference, double theirs) {
    printf("  %-36s ours %9.1f ms     %-26s %9.1f ms     ratio %.2f (time)\n", what, ours,
           reference, theirs, ours / theirs);
}

// The derivation's hashing pattern on OpenSSL's SHA-1: the same updates and intermediate finishes.
void ReferenceDerivation(const uint8_t* material, size_t materialBytes, uint8_t out[32]) {
    SHA_CTX sha;
    SHA1_Init(&sha);
    uint8_t digest[SHA_DIGEST_LENGTH];
    for (int round = 0; round < KEY_DERIVATION_ROUNDS; round++) {
        SHA1_Update(&sha, material, materialBytes);
        uint8_t counter[3] = {uint8_t(round), uint8_t(round >> 8), uint8_t(round >> 16)};
        SHA1_Update(&sha, counter, 3);
        if (round % (KEY_DERIVATION_ROUNDS / 16) == 0) {
            SHA_CTX copy = sha;
            SHA1_Final(digest, &copy);
            out[16 + round / (KEY_DERIVATION_ROUNDS / 16)] = digest[19];
        }
    }
    SHA1_Final(digest, &sha);
    memcpy(out, digest, 16);
}

// Child run: prints the milliseconds of one reference derivation of case `index`.
int RunReferenceDerivation(int index, int repeats) {
    std::vector<uint8_t> material = DerivationMaterial(DerivationCases().at(size_t(index)));
    uint8_t out[32];
    double seconds = BestSeconds([&] {
        for (int i = 0; i < repeats; i++)
            ReferenceDerivation(material.data(), material.size(), out);
    });
    printf("%.3f\n", seconds / repeats * 1e3);
    return 0;
}

// Runs a command and reads the first number it prints; 0 if it could not run.
double FirstNumberOf(const std::string& command) {
    FILE* pipe = popen(command.c_str(), "r");
    if (!pipe) return 0;
    double value = 0;
    if (fscanf(pipe, "%lf", &value) != 1) value = 0;
    pclose(pipe);
    return value;
}

// OPENSSL_ia32cap masks: the second word is CPUID leaf 7 (EBX bit 29 the SHA instructions, bit 5
// AVX2); the first is leaf 1 (ECX bit 9 SSSE3, bit 28 AVX, bit 25 AES-NI; EDX in the low half).
const char* const MASK_SHA_INSTRUCTIONS = "OPENSSL_ia32cap=':~0x20000000'";
const char* const MASK_SHA_AND_VECTORS = "OPENSSL_ia32cap='~0x1000020000000000:~0x20000020'";
// AES-NI, PCLMULQDQ and SSSE3 (vector-permute AES): OpenSSL's plain table code.
const char* const MASK_AES = "OPENSSL_ia32cap='~0x200020200000000'";

struct References {
    double zlibCrcMBps = 0;
    std::vector<double> shaFullMs;     // with everything the processor has
    std::vector<double> shaPlainMs;    // without the SHA instructions
    std::vector<double> shaIntegerMs;  // without vector code either
    double aesNiMBps = 0;
    double aesTablesMBps = 0;
};

// `openssl speed` for AES-128-CBC decryption of 16 KiB blocks; MB/s, or 0 if it could not run.
double OpenSslSpeed(const char* environment, int seconds) {
    std::string command = std::string(environment) + " openssl speed -seconds " +
                          std::to_string(seconds) +
                          " -bytes 16384 -evp aes-128-cbc -decrypt 2>/dev/null";
    FILE* pipe = popen(command.c_str(), "r");
    if (!pipe) return 0;
    double thousands = 0;
    char line[512];
    while (fgets(line, sizeof line, pipe)) {
        // The result line: "AES-128-CBC   8804645.75k"
        if (strncmp(line, "AES-128-CBC", 11) == 0) thousands = strtod(line + 11, nullptr);
    }
    pclose(pipe);
    return thousands / 1e3;
}

References MeasureReferences(const char* self, double minSeconds, int repeats, int opensslSeconds) {
    References r;
    std::vector<uint8_t> data(1 << 20);
    for (size_t i = 0; i < data.size(); i++)
        data[i] = uint8_t(i * 2654435761u >> 13);
    r.zlibCrcMBps = RateMBps(data.size(), minSeconds,
                             [&] { crcSink = uint32_t(crc32(0, data.data(), uInt(data.size()))); });
    for (size_t i = 0; i < DerivationCases().size(); i++) {
        std::string child = std::string(self) + " --openssl-derivation " + std::to_string(i) + " " +
                            std::to_string(repeats);
        r.shaFullMs.push_back(FirstNumberOf("env -u OPENSSL_ia32cap " + child));
        r.shaPlainMs.push_back(FirstNumberOf(std::string(MASK_SHA_INSTRUCTIONS) + " " + child));
        r.shaIntegerMs.push_back(FirstNumberOf(std::string(MASK_SHA_AND_VECTORS) + " " + child));
    }
    r.aesNiMBps = OpenSslSpeed("env -u OPENSSL_ia32cap", opensslSeconds);
    r.aesTablesMBps = OpenSslSpeed(MASK_AES, opensslSeconds);
    return r;
}

// Keeps the better of two measurements of each figure (the first turn takes all of next).
void KeepBest(References& best, const References& next) {
    if (best.shaPlainMs.empty()) {
        best = next;
        return;
    }
    best.zlibCrcMBps = std::max(best.zlibCrcMBps, next.zlibCrcMBps);
    for (size_t i = 0; i < best.shaPlainMs.size(); i++) {
        best.shaFullMs[i] = std::min(best.shaFullMs[i], next.shaFullMs[i]);
        best.shaPlainMs[i] = std::min(best.shaPlainMs[i], next.shaPlainMs[i]);
        best.shaIntegerMs[i] = std::min(best.shaIntegerMs[i], next.shaIntegerMs[i]);
    }
    best.aesNiMBps = std::max(best.aesNiMBps, next.aesNiMBps);
    best.aesTablesMBps = std::max(best.aesTablesMBps, next.aesTablesMBps);
}

void PrintComparison(const CryptFigures& ours, const References& r) {
    PrintRatio("CRC-32, 1 MiB buffers", ours.crcMBps, "zlib crc32", r.zlibCrcMBps);
    printf("  key derivation, our SHA-1 %s\n",
           ours.shaInstructions ? "with SHA instructions, then integer" : "integer");
    for (size_t i = 0; i < DerivationCases().size(); i++) {
        const char* what = DerivationCases()[i].what;
        if (ours.shaInstructions)
            PrintTimeRatio(what, ours.derivationMs[i], "OpenSSL SHA-1, as it comes",
                           r.shaFullMs[i]);
        PrintTimeRatio(what, ours.derivationIntegerMs[i], "OpenSSL SHA-1, no SHA-NI",
                       r.shaPlainMs[i]);
        PrintTimeRatio(what, ours.derivationIntegerMs[i], "OpenSSL SHA-1, integer",
                       r.shaIntegerMs[i]);
    }
    const char* decrypt = "AES-128-CBC decrypt, 16 KiB";
    if (ours.aesInstructionsMBps > 0) {
        PrintRatio("... with AES instructions", ours.aesInstructionsMBps, "openssl, AES-NI",
                   r.aesNiMBps);
    } else {
        printf("  %s: the processor has no AES instructions\n", decrypt);
    }
    PrintRatio("... with tables", ours.aesTablesMBps, "openssl, tables only", r.aesTablesMBps);
}

}  // namespace

int main(int argc, char** argv) {
    if (argc == 4 && strcmp(argv[1], "--openssl-derivation") == 0)
        return RunReferenceDerivation(atoi(argv[2]), atoi(argv[3]));
    bool quick = false;
    const char* windowsFigures = nullptr;
    for (int i = 1; i < argc; i++) {
        if (strcmp(argv[i], "--quick") == 0) {
            quick = true;
        } else if (strcmp(argv[i], "--windows") == 0 && i + 1 < argc) {
            windowsFigures = argv[++i];
        } else {
            fprintf(stderr, "usage: crypt_bench [--quick] [--windows PATH/crypt_figures.exe]\n");
            return 2;
        }
    }
    double minSeconds = quick ? 0.02 : 0.5;
    int repeats = quick ? 1 : 4;
    printf("crypt_bench%s\n", quick ? " (quick)" : "");
    // The child runs need this program's own path: in the shell, /proc/self is the shell.
    char self[4096];
    ssize_t selfBytes = readlink("/proc/self/exe", self, sizeof self - 1);
    if (selfBytes <= 0) {
        fprintf(stderr, "crypt_bench: cannot find its own program file\n");
        return 1;
    }
    self[selfBytes] = 0;
    // References and ours take turns, and each figure is the best of its turns: the machine's
    // load moves within seconds, and a ratio of figures taken minutes apart would show it.
    const int turns = quick ? 1 : 3;
    const int opensslSeconds = quick ? 1 : 2;
    References hostReferences;
    CryptFigures host;
    for (int turn = 0; turn < turns; turn++) {
        KeepBest(hostReferences, MeasureReferences(self, minSeconds, repeats, opensslSeconds));
        KeepBest(host, MeasureOurCrypt(minSeconds, repeats));
    }
    printf("host build (%zu-bit):\n", sizeof(void*) * 8);
    PrintComparison(host, hostReferences);
    {
        // The writer's side, which has no reference here.
        std::vector<uint8_t> data(AES_BENCH_BYTES);
        DerivedKey key = {};
        AesEncryptor encryptor;
        StartEncryption(encryptor, key);
        printf("  %-36s ours %9.1f MB/s\n", "AES-128-CBC encrypt, 16 KiB",
               RateMBps(data.size(), minSeconds,
                        [&] { EncryptBlocks(encryptor, data.data(), data.size()); }));
    }

    if (windowsFigures) {
        // The Windows build under Wine, taking turns with references of its own.
        std::string command = std::string(KVO_SOURCE_DIR) + "/scripts/wine-run " + windowsFigures +
                              (quick ? " --quick" : "") + " 2>/dev/null";
        References windowsReferences;
        CryptFigures windows;
        for (int turn = 0; turn < turns; turn++) {
            KeepBest(windowsReferences,
                     MeasureReferences(self, minSeconds, repeats, opensslSeconds));
            CryptFigures figures;
            FILE* pipe = popen(command.c_str(), "r");
            bool parsed = pipe && ParseFigures(pipe, figures);
            if (pipe) pclose(pipe);
            if (!parsed) {
                printf("windows build: %s gave no figures\n", windowsFigures);
                return 1;
            }
            KeepBest(windows, figures);
        }
        printf("windows build (32-bit, under Wine):\n");
        PrintComparison(windows, windowsReferences);
    }
    return 0;
}

// bench/crypt_bench.cpp - speed of CRC-32, key derivation and AES-128-CBC beside zlib and OpenSSL.
//
// Each stage runs our code and a reference on the same bytes and prints both rates and their
// ratio (ours / reference; for rates above 1 means we are faster, for times below 1). Every figure
// is the best of three trials, which keeps the ratios steady on a loaded machine. MB is 10^6 bytes,
// as `openssl speed` counts. The AES reference is the `openssl speed` command itself, run once with
// the CPU's AES instructions and once with them masked off, since the installer module must run
// on processors without them and our cipher uses plain lookup tables.
//
// Usage: crypt_bench [--quick]   (--quick: shorter runs for a smoke test)
#define OPENSSL_SUPPRESS_DEPRECATED
#include <openssl/sha.h>
#include <zlib.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "crypt/aes_decryptor.h"
#include "crypt/crc32.h"
#include "crypt/key_setup.h"
#include "pack/aes_encrypt.h"

namespace {

double Seconds() {
    using Clock = std::chrono::steady_clock;
    return std::chrono::duration<double>(Clock::now().time_since_epoch()).count();
}

// Runs work (which handles `bytesPerCall` bytes) for at least minSeconds, three times; the best
// rate in MB/s.
template <typename Work>
double RateMBps(size_t bytesPerCall, double minSeconds, Work work) {
    work();  // warm-up: tables built, caches filled
    double best = 0;
    for (int trial = 0; trial < 3; trial++) {
        size_t calls = 0;
        double start = Seconds();
        double elapsed;
        do {
            work();
            calls++;
            elapsed = Seconds() - start;
        } while (elapsed < minSeconds);
        best = std::max(best, double(bytesPerCall) * double(calls) / elapsed / 1e6);
    }
    return best;
}

// The shortest of three runs of work, in seconds.
template <typename Work>
double BestSeconds(Work work) {
    double best = 1e30;
    for (int trial = 0; trial < 3; trial++) {
        double start = Seconds();
        work();
        best = std::min(best, Seconds() - start);
    }
    return best;
}

void PrintRatio(const char* what, double ours, const char* reference, double theirs) {
    printf("  %-34s ours %9.1f MB/s   %-22s %9.1f MB/s   ratio %.2f\n", what, ours, reference,
           theirs, ours / theirs);
}

volatile uint32_t sink;

void BenchCrc(double minSeconds) {
    std::vector<uint8_t> data(1 << 20);
    for (size_t i = 0; i < data.size(); i++) data[i] = uint8_t(i * 2654435761u >> 13);
    double ours = RateMBps(data.size(), minSeconds,
                           [&] { sink = Crc32Update(CRC32_INIT, data.data(), data.size()); });
    double zlib = RateMBps(data.size(), minSeconds,
                           [&] { sink = uint32_t(crc32(0, data.data(), uInt(data.size()))); });
    PrintRatio("CRC-32, 1 MiB buffers", ours, "zlib crc32", zlib);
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

void BenchKeyDerivation(int repeats) {
    struct Case {
        const char* what;
        std::u16string password;
        bool keepInput;
    };
    const Case cases[] = {
        {"8-character password + salt", u"password", true},
        {"40-character password + salt", u"a password of forty characters, like so", true},
        {"40 characters, old mode", u"a password of forty characters, like so", false},
    };
    const uint8_t salt[SALT_BYTES] = {1, 2, 3, 4, 5, 6, 7, 8};
    for (const Case& c : cases) {
        DerivedKey derived;
        double ours = BestSeconds([&] {
                          for (int i = 0; i < repeats; i++)
                              DeriveKeyFromWide(c.password.c_str(), salt, c.keepInput, derived);
                      }) /
                      repeats;

        std::vector<uint8_t> material;
        for (char16_t unit : c.password) {
            material.push_back(uint8_t(unit));
            material.push_back(uint8_t(unit >> 8));
        }
        material.insert(material.end(), salt, salt + SALT_BYTES);
        uint8_t out[32];
        double theirs = BestSeconds([&] {
                            for (int i = 0; i < repeats; i++)
                                ReferenceDerivation(material.data(), material.size(), out);
                        }) /
                        repeats;
        printf("  %-34s ours %9.1f ms     OpenSSL SHA1_Update  %9.1f ms     ratio %.2f (time)\n",
               c.what, ours * 1e3, theirs * 1e3, ours / theirs);
    }
}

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

void BenchAes(double minSeconds, int opensslSeconds) {
    std::vector<uint8_t> data(16384);
    for (size_t i = 0; i < data.size(); i++) data[i] = uint8_t(i * 7);
    DerivedKey key = {};
    for (int i = 0; i < 16; i++) key.key[i] = uint8_t(i * 17), key.iv[i] = uint8_t(i);

    AesDecryptor decryptor;
    memcpy(decryptor.derivedKey, key.key, AES_KEY_BYTES);
    memcpy(decryptor.derivedIv, key.iv, AES_BLOCK_BYTES);
    StartDecryption(decryptor);
    double ours = RateMBps(data.size(), minSeconds,
                           [&] { DecryptBlocks(decryptor, data.data(), int(data.size())); });
    AesEncryptor encryptor;
    StartEncryption(encryptor, key);
    double oursEncrypt = RateMBps(data.size(), minSeconds,
                                  [&] { EncryptBlocks(encryptor, data.data(), data.size()); });

    double withAesNi = OpenSslSpeed("", opensslSeconds);
    // Masks AES-NI, PCLMULQDQ and SSSE3 (vector-permute AES): OpenSSL's plain table code.
    double tablesOnly = OpenSslSpeed("OPENSSL_ia32cap='~0x200020200000000'", opensslSeconds);
    if (withAesNi <= 0 || tablesOnly <= 0) {
        printf(
            "  AES-128-CBC decrypt, 16 KiB        ours %9.1f MB/s   (openssl speed did not run)\n",
            ours);
    } else {
        PrintRatio("AES-128-CBC decrypt, 16 KiB", ours, "openssl, AES-NI", withAesNi);
        PrintRatio("AES-128-CBC decrypt, 16 KiB", ours, "openssl, tables only", tablesOnly);
    }
    printf("  %-34s ours %9.1f MB/s\n", "AES-128-CBC encrypt, 16 KiB", oursEncrypt);
}

}  // namespace

int main(int argc, char** argv) {
    bool quick = argc > 1 && strcmp(argv[1], "--quick") == 0;
    double minSeconds = quick ? 0.02 : 0.5;
    printf("crypt_bench%s\n", quick ? " (quick)" : "");
    BenchCrc(minSeconds);
    BenchKeyDerivation(quick ? 1 : 4);
    BenchAes(minSeconds, quick ? 1 : 3);
    return 0;
}

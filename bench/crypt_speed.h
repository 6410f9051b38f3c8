// bench/crypt_speed.h - our side of the crypto benchmark: CRC-32, key derivation on both SHA-1
// transforms and both AES loops measured on fixed inputs, and the figures as text lines that
// another run can read.
//
// crypt_figures prints these for the build it is part of (the Windows one runs under Wine);
// crypt_bench measures them in-process for the host and sets them beside OpenSSL and zlib.
#pragma once

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "crypt/aes_cbc.h"
#include "crypt/aes_decryptor.h"
#include "crypt/crc32.h"
#include "crypt/key_setup.h"
#include "crypt/sha1_transform.h"

inline double CryptSeconds() {
    using Clock = std::chrono::steady_clock;
    return std::chrono::duration<double>(Clock::now().time_since_epoch()).count();
}

// Runs work (which handles bytesPerCall bytes) for at least minSeconds, three times; the best
// rate in MB/s (10^6 bytes, as `openssl speed` counts).
template <typename Work>
double RateMBps(size_t bytesPerCall, double minSeconds, Work work) {
    work();  // warm-up: tables built, caches filled
    double best = 0;
    for (int trial = 0; trial < 3; trial++) {
        size_t calls = 0;
        double start = CryptSeconds();
        double elapsed;
        do {
            work();
            calls++;
            elapsed = CryptSeconds() - start;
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
        double start = CryptSeconds();
        work();
        best = std::min(best, CryptSeconds() - start);
    }
    return best;
}

struct DerivationCase {
    const char* what;
    std::u16string password;
    bool keepInput;
};

// Salted, as kvo writes them; the old mode with a password long enough to be overwritten.
inline const std::vector<DerivationCase>& DerivationCases() {
    static const std::vector<DerivationCase> cases = {
        {"8-character password + salt", u"password", true},
        {"40-character password + salt", u"a password of forty characters, like so", true},
        {"40 characters, old mode", u"a password of forty characters, like so", false},
    };
    return cases;
}

inline const uint8_t* DerivationSalt() {
    static const uint8_t salt[SALT_BYTES] = {1, 2, 3, 4, 5, 6, 7, 8};
    return salt;
}

// The material the derivation hashes for a case: the password's UTF-16 bytes, then the salt.
inline std::vector<uint8_t> DerivationMaterial(const DerivationCase& c) {
    std::vector<uint8_t> material;
    for (char16_t unit : c.password) {
        material.push_back(uint8_t(unit));
        material.push_back(uint8_t(unit >> 8));
    }
    material.insert(material.end(), DerivationSalt(), DerivationSalt() + SALT_BYTES);
    return material;
}

// AES-128-CBC decryption of 16 KiB buffers, as `openssl speed -bytes 16384` measures it.
constexpr size_t AES_BENCH_BYTES = 16384;

struct CryptFigures {
    double crcMBps = 0;
    // With the transform the processor gets, which is the integer one without SHA instructions.
    bool shaInstructions = false;
    std::vector<double> derivationMs;
    std::vector<double> derivationIntegerMs;
    // 0 where the processor has no AES instructions.
    double aesInstructionsMBps = 0;
    double aesTablesMBps = 0;
};

inline double AesLoopMBps(CbcDecryptLoop loop, double minSeconds) {
    std::vector<uint8_t> data(AES_BENCH_BYTES);
    for (size_t i = 0; i < data.size(); i++)
        data[i] = uint8_t(i * 7);
    AesDecryptor decryptor;
    for (int i = 0; i < AES_KEY_BYTES; i++)
        decryptor.derivedKey[i] = uint8_t(i * 17);
    for (int i = 0; i < AES_BLOCK_BYTES; i++)
        decryptor.derivedIv[i] = uint8_t(i);
    StartDecryption(decryptor);
    return RateMBps(data.size(), minSeconds, [&] {
        loop(decryptor.roundKeys, decryptor.chain, data.data(), data.size() / AES_BLOCK_BYTES);
    });
}

// Where the CRC-32 results go, so that the compiler keeps the work.
inline volatile uint32_t crcSink;

inline CryptFigures MeasureOurCrypt(double minSeconds, int derivationRepeats) {
    CryptFigures figures;
    std::vector<uint8_t> data(1 << 20);
    for (size_t i = 0; i < data.size(); i++)
        data[i] = uint8_t(i * 2654435761u >> 13);
    figures.crcMBps = RateMBps(data.size(), minSeconds, [&] {
        crcSink = Crc32Update(CRC32_INIT, data.data(), data.size());
    });
    auto derivationMs = [&](const DerivationCase& c) {
        DerivedKey derived;
        double seconds = BestSeconds([&] {
            for (int i = 0; i < derivationRepeats; i++)
                DeriveKeyFromWide(c.password.c_str(), DerivationSalt(), c.keepInput, derived);
        });
        return seconds / derivationRepeats * 1e3;
    };
    const Sha1Transform chosen = ChosenSha1Transform();
    figures.shaInstructions = chosen == Sha1TransformWithShaInstructions;
    for (const DerivationCase& c : DerivationCases())
        figures.derivationMs.push_back(derivationMs(c));
    PinSha1Transform(Sha1TransformWithIntegers);
    for (const DerivationCase& c : DerivationCases())
        figures.derivationIntegerMs.push_back(derivationMs(c));
    PinSha1Transform(chosen);
    if (CpuHasAesInstructions())
        figures.aesInstructionsMBps = AesLoopMBps(DecryptCbcWithAesInstructions, minSeconds);
    figures.aesTablesMBps = AesLoopMBps(DecryptCbcWithTables, minSeconds);
    return figures;
}

// Keeps the better of two measurements of each figure (the first turn takes all of next).
inline void KeepBest(CryptFigures& best, const CryptFigures& next) {
    if (best.derivationMs.empty()) {
        best = next;
        return;
    }
    best.crcMBps = std::max(best.crcMBps, next.crcMBps);
    for (size_t i = 0; i < best.derivationMs.size(); i++) {
        best.derivationMs[i] = std::min(best.derivationMs[i], next.derivationMs[i]);
        best.derivationIntegerMs[i] =
            std::min(best.derivationIntegerMs[i], next.derivationIntegerMs[i]);
    }
    best.aesInstructionsMBps = std::max(best.aesInstructionsMBps, next.aesInstructionsMBps);
    best.aesTablesMBps = std::max(best.aesTablesMBps, next.aesTablesMBps);
}

// One "name value" line per figure.
inline void PrintFigures(FILE* out, const CryptFigures& figures) {
    fprintf(out, "crc32_MBps %.1f\n", figures.crcMBps);
    fprintf(out, "sha_instructions %d\n", figures.shaInstructions ? 1 : 0);
    for (size_t i = 0; i < figures.derivationMs.size(); i++) {
        fprintf(out, "derivation_ms %zu %.2f\n", i, figures.derivationMs[i]);
        fprintf(out, "derivation_integer_ms %zu %.2f\n", i, figures.derivationIntegerMs[i]);
    }
    fprintf(out, "aes_instructions_MBps %.1f\n", figures.aesInstructionsMBps);
    fprintf(out, "aes_tables_MBps %.1f\n", figures.aesTablesMBps);
}

// Reads what PrintFigures wrote; false when a figure is missing.
inline bool ParseFigures(FILE* in, CryptFigures& figures) {
    char line[256];
    int seen = 0;
    while (fgets(line, sizeof line, in)) {
        char name[64];
        double value;
        unsigned index;
        if (sscanf(line, "derivation_ms %u %lf", &index, &value) == 2) {
            if (figures.derivationMs.size() <= index) figures.derivationMs.resize(index + 1);
            figures.derivationMs[index] = value;
            seen |= 1;
        } else if (sscanf(line, "derivation_integer_ms %u %lf", &index, &value) == 2) {
            if (figures.derivationIntegerMs.size() <= index)
                figures.derivationIntegerMs.resize(index + 1);
            figures.derivationIntegerMs[index] = value;
            seen |= 16;
        } else if (sscanf(line, "%63s %lf", name, &value) == 2) {
            if (strcmp(name, "crc32_MBps") == 0) figures.crcMBps = value, seen |= 2;
            if (strcmp(name, "aes_instructions_MBps") == 0)
                figures.aesInstructionsMBps = value, seen |= 4;
            if (strcmp(name, "aes_tables_MBps") == 0) figures.aesTablesMBps = value, seen |= 8;
            if (strcmp(name, "sha_instructions") == 0) figures.shaInstructions = value != 0;
        }
    }
    return seen == 31 && figures.derivationMs.size() == DerivationCases().size() &&
           figures.derivationIntegerMs.size() == DerivationCases().size();
}

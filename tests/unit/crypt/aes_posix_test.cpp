// unit/crypt/aes_posix_test.cpp - AES-128 CBC both ways against the openssl command on random data.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <string>

#include "crypt/aes_decryptor.h"
#include "pack/aes_encrypt.h"
#include "unit/crypt/host_oracle.h"
#include "unit/crypt/test_bytes.h"

namespace {

// Runs `openssl enc` over data; empty on failure.
std::vector<uint8_t> OpenSslCbc(bool encrypt, const std::string& keyHex, const std::string& ivHex,
                                const std::vector<uint8_t>& data) {
    // mkstemp rewrites the trailing XXXXXX in place, so the name must sit in a writable array; the
    // same buffer is later put into the command and unlinked.
    char path[] = "/tmp/kvo_aes_XXXXXX";
    int fd = mkstemp(path);
    if (fd < 0) return {};
    // A short write counts as failure: the result stays empty, and the caller's size assertion
    // stops the test.
    bool written = write(fd, data.data(), data.size()) == ssize_t(data.size());
    close(fd);
    std::vector<uint8_t> out;
    if (written) {
        // With -nopad, openssl adds and strips no padding, so output length equals input length
        // and the input must be whole 16-byte blocks; key and vector go in as hex.
        std::string command = std::string("openssl enc -aes-128-cbc -nopad ") +
                              (encrypt ? "-e" : "-d") + " -K " + keyHex + " -iv " + ivHex +
                              " -in " + path;
        if (FILE* pipe = popen(command.c_str(), "r")) {
            uint8_t buffer[4096];
            size_t got;
            while ((got = fread(buffer, 1, sizeof buffer, pipe)) > 0) {
                out.insert(out.end(), buffer, buffer + got);
            }
            // A nonzero exit status throws away whatever was read, so a failed run looks the same
            // as no run at all: an empty result.
            if (pclose(pipe) != 0) out.clear();
        }
    }
    // Reached on both branches once mkstemp has succeeded, so the temporary file is always
    // removed.
    unlink(path);
    return out;
}

TEST(AesHost, CbcMatchesOpenSsl) {
    for (uint32_t seed : {1u, 2u, 3u}) {
        // Seeded with seed * 101 so that the key and vector bytes come from a different stream
        // than the plaintext, which is seeded by seed itself.
        std::vector<uint8_t> keyAndIv = PseudoRandomBytes(32, seed * 101);
        DerivedKey key;
        memcpy(key.key, keyAndIv.data(), 16);
        memcpy(key.iv, keyAndIv.data() + 16, 16);
        std::string keyHex = ToHex(key.key, 16);
        std::string ivHex = ToHex(key.iv, 16);
        // Always whole blocks: 701, 1401 and 2101 blocks, that is 11,216, 22,416 and 33,616 bytes.
        std::vector<uint8_t> plain = PseudoRandomBytes(16 * (1 + seed * 700), seed);

        std::vector<uint8_t> expectedCipher = OpenSslCbc(true, keyHex, ivHex, plain);
        ASSERT_EQ(expectedCipher.size(), plain.size()) << "the openssl command is needed";

        std::vector<uint8_t> cipher = plain;
        AesEncryptor encryptor;
        StartEncryption(encryptor, key);
        EncryptBlocks(encryptor, cipher.data(), cipher.size());
        EXPECT_EQ(cipher, expectedCipher) << "seed " << seed;

        // Decrypt in reads of uneven size, as the packed stream does (each a multiple of 16).
        std::vector<uint8_t> data = expectedCipher;
        AesDecryptor decryptor;
        memcpy(decryptor.derivedKey, key.key, 16);
        memcpy(decryptor.derivedIv, key.iv, 16);
        StartDecryption(decryptor);
        // Step sizes run 16, 32, … 208, then 208 % 208 + 16 wraps back to 16. Every step and
        // offset stays a multiple of 16, so the clamp at the end also leaves a whole number of
        // blocks.
        for (size_t at = 0, step = 16; at < data.size(); at += step, step = step % 208 + 16) {
            step = std::min(step, data.size() - at);
            // Only the decryptor carries the CBC chain from one piece to the next. Returning the
            // full step shows that each block of the piece was processed.
            ASSERT_EQ(DecryptBlocks(decryptor, data.data() + at, int(step)), int(step));
        }
        EXPECT_EQ(data, plain) << "seed " << seed;
    }
}

}  // namespace

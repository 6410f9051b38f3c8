// unit/crypt/sha1_test.cpp - SHA-1 digests in both modes, and which caller bytes the hash
// overwrites.
#include "crypt/sha1.h"
#include "crypt/sha1_transform.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

namespace {

std::string DigestHex(const uint32_t digest[5]) {
    char text[41];
    for (int k = 0; k < 5; k++) snprintf(text + 8 * k, 9, "%08x", digest[k]);
    return text;
}

// Hashes data in pieces of the given sizes (the last piece takes the rest).
std::string HashInPieces(std::vector<uint8_t> data, const std::vector<size_t>& pieces,
                         bool keepInput) {
    Sha1 sha;
    sha.Start();
    size_t at = 0;
    for (size_t piece : pieces) {
        piece = std::min(piece, data.size() - at);
        sha.Update(data.data() + at, piece, keepInput);
        at += piece;
    }
    sha.Update(data.data() + at, data.size() - at, keepInput);
    uint32_t digest[5];
    sha.Finish(digest);
    return DigestHex(digest);
}

std::vector<uint8_t> Bytes(const std::string& text) {
    return {text.begin(), text.end()};
}

// The standard message schedule of one 64-byte block: W[64]..W[79] as little-endian bytes.
std::vector<uint8_t> LastScheduleWords(const uint8_t* block) {
    uint32_t w[80];
    for (int i = 0; i < 16; i++) {
        w[i] = uint32_t(block[4 * i]) << 24 | uint32_t(block[4 * i + 1]) << 16 |
               uint32_t(block[4 * i + 2]) << 8 | block[4 * i + 3];
    }
    for (int i = 16; i < 80; i++) {
        uint32_t x = w[i - 3] ^ w[i - 8] ^ w[i - 14] ^ w[i - 16];
        w[i] = (x << 1) | (x >> 31);
    }
    std::vector<uint8_t> bytes;
    for (int i = 64; i < 80; i++) {
        for (int j = 0; j < 4; j++) bytes.push_back(uint8_t(w[i] >> (8 * j)));
    }
    return bytes;
}

TEST(Sha1, StandardVectorsInBothModes) {
    struct Case {
        std::vector<uint8_t> message;
        const char* digest;
    };
    const Case cases[] = {
        {Bytes(""), "da39a3ee5e6b4b0d3255bfef95601890afd80709"},
        {Bytes("abc"), "a9993e364706816aba3e25717850c26c9cd0d89d"},
        {Bytes("abcdbcdecdefdefgefghfghighijhijkijkljklmklmnlmnomnopnopq"),
         "84983e441c3bd26ebaae4aa1f95129e5e54670f1"},
        {Bytes("abcdefghbcdefghicdefghijdefghijkefghijklfghijklmghijklmnhijklmnoijklmnopjklmnopqklm"
               "nopqrlmnopqrsmnopqrstnopqrstu"),
         "a49b2446a02c645bf419f995b67091253a04a259"},
        {std::vector<uint8_t>(1000000, 'a'), "34aa973cd4c4daa4f61eeb2bdbad27316534016f"},
    };
    for (const Case& c : cases) {
        for (bool keepInput : {true, false}) {
            EXPECT_EQ(HashInPieces(c.message, {}, keepInput), c.digest)
                << c.message.size() << " bytes, keepInput " << keepInput;
            // Pieces that straddle block ends exercise the collecting block and its carry-over.
            EXPECT_EQ(HashInPieces(c.message, {1, 62, 3, 64, 65, 200, 7}, keepInput), c.digest)
                << c.message.size() << " bytes in pieces, keepInput " << keepInput;
        }
    }
}

// Whole blocks hashed in place of Update: the same digest in both modes, and the data left alone
// (the key derivation hashes its batches of rounds this way and hashes them again).
TEST(Sha1, WholeBlocksGiveTheStandardDigestAndLeaveTheDataAlone) {
    const std::vector<uint8_t> message(1000000, 'a');
    const size_t blocks = message.size() / 64;
    for (bool keepInput : {true, false}) {
        std::vector<uint8_t> data = message;
        Sha1 sha;
        sha.Start();
        sha.UpdateBlocks(data.data(), 3);
        sha.UpdateBlocks(data.data() + 3 * 64, blocks - 3);
        sha.Update(data.data() + 64 * blocks, data.size() - 64 * blocks, keepInput);
        uint32_t digest[5];
        sha.Finish(digest);
        EXPECT_EQ(DigestHex(digest), "34aa973cd4c4daa4f61eeb2bdbad27316534016f") << keepInput;
        EXPECT_EQ(data, message);
    }
}

TEST(Sha1, TwoHalvesEqualOneBlock) {
    std::vector<uint8_t> block(64);
    for (size_t i = 0; i < block.size(); i++) block[i] = uint8_t(i * 7 + 1);
    EXPECT_EQ(HashInPieces(block, {32}, false), HashInPieces(block, {}, false));
}

// With keepInput false, every full block of one Update call except the first completed one is
// transformed where it lies and afterwards holds that block's W[64]..W[79]; everything else stays.
TEST(Sha1, OverwritesOnlyTheDirectlyHashedBlocks) {
    struct Case {
        size_t waiting;  // bytes already collected in the context before the call
        size_t length;   // bytes of the call
        std::vector<size_t> overwrittenAt;
    };
    const Case cases[] = {
        {0, 127, {}},          // only one block completes, through the context's block
        {0, 128, {64}},        // the second block is hashed in place
        {0, 200, {64, 128}},   // bytes 0..63 and 192..199 stay
        {10, 200, {54, 118}},  // the first block takes 54 bytes to complete the waiting 10
        {63, 64, {}},          // one byte completes the block, 63 bytes are left to collect
        {63, 65, {1}},         // ... and with one more byte a full block follows in place
        {63, 129, {1, 65}},
    };
    for (const Case& c : cases) {
        std::vector<uint8_t> data(c.length);
        for (size_t i = 0; i < data.size(); i++) data[i] = uint8_t(i * 31 + 5);
        std::vector<uint8_t> prefix(c.waiting, 0x5A);
        for (bool keepInput : {true, false}) {
            Sha1 sha;
            sha.Start();
            sha.Update(prefix.data(), prefix.size(), keepInput);
            std::vector<uint8_t> buffer = data;
            sha.Update(buffer.data(), buffer.size(), keepInput);

            std::vector<uint8_t> expected = data;
            if (!keepInput) {
                for (size_t at : c.overwrittenAt) {
                    std::vector<uint8_t> words = LastScheduleWords(data.data() + at);
                    std::copy(words.begin(), words.end(), expected.begin() + at);
                }
            }
            EXPECT_EQ(buffer, expected)
                << c.waiting << "+" << c.length << " keepInput " << keepInput;

            // The overwrite happens after the block is hashed: the digest is the standard one.
            uint32_t digest[5];
            sha.Finish(digest);
            std::vector<uint8_t> whole = prefix;
            whole.insert(whole.end(), data.begin(), data.end());
            EXPECT_EQ(DigestHex(digest), HashInPieces(whole, {}, true));
        }
    }
}

TEST(Sha1, FinishClearsTheContextAndCopiesFinishIndependently) {
    std::vector<uint8_t> message = Bytes("abc");
    Sha1 sha;
    sha.Start();
    sha.Update(message.data(), message.size(), true);
    Sha1 copy = sha;
    uint32_t first[5];
    uint32_t second[5];
    copy.Finish(first);
    const Sha1 cleared = copy;
    for (uint32_t word : cleared.state) EXPECT_EQ(word, 0u);
    EXPECT_EQ(cleared.bitCountLow | cleared.bitCountHigh, 0u);
    for (uint8_t byte : cleared.block) EXPECT_EQ(byte, 0u);

    sha.Finish(second);
    EXPECT_EQ(DigestHex(first), "a9993e364706816aba3e25717850c26c9cd0d89d");
    EXPECT_EQ(DigestHex(second), DigestHex(first));
}

// Every transform the processor can run against the integer one, which the digests above check
// wherever the SHA instructions are missing: the same state after runs of 1..5 blocks, and the
// same schedule windows written, also over the blocks themselves.
TEST(Sha1, TransformsAgreeOnStateAndSchedule) {
    std::vector<std::pair<const char*, Sha1Transform>> others;
    if (CpuHasShaInstructions())
        others.push_back({"SHA instructions", Sha1TransformWithShaInstructions});
    if (others.empty()) GTEST_SKIP() << "the processor has no other SHA-1 transform";
    std::vector<uint8_t> data(5 * 64);
    uint32_t seed = 1;
    for (uint8_t& byte : data)
        byte = uint8_t((seed = seed * 1103515245u + 12345u) >> 24);
    for (const auto& [name, transform] : others) {
        for (size_t blocks = 1; blocks <= 5; blocks++) {
            uint32_t expected[5] = {0x67452301u, 0xEFCDAB89u, 0x98BADCFEu, 0x10325476u,
                                    0xC3D2E1F0u};
            uint32_t actual[5];
            memcpy(actual, expected, sizeof actual);
            std::vector<uint8_t> expectedSchedule(data.size()), schedule(data.size());
            Sha1TransformWithIntegers(expected, data.data(), blocks, expectedSchedule.data());
            transform(actual, data.data(), blocks, schedule.data());
            EXPECT_EQ(std::vector<uint32_t>(actual, actual + 5),
                      std::vector<uint32_t>(expected, expected + 5))
                << name << ", " << blocks;
            EXPECT_EQ(schedule, expectedSchedule) << name << ", " << blocks;

            std::vector<uint8_t> inPlace = data;
            memcpy(actual, expected, sizeof actual);
            transform(actual, inPlace.data(), blocks, inPlace.data());
            Sha1TransformWithIntegers(expected, data.data(), blocks, nullptr);
            EXPECT_EQ(std::vector<uint32_t>(actual, actual + 5),
                      std::vector<uint32_t>(expected, expected + 5))
                << name << " in place";
            EXPECT_TRUE(std::equal(inPlace.begin(), inPlace.begin() + 64 * blocks,
                                   expectedSchedule.begin()))
                << name << " in place";
        }
    }
}

}  // namespace

// Code lengths and canonical codes of the LZ encoder's Huffman coder.
#include <gtest/gtest.h>

#include <vector>

#include "pack/huffman_encoder.h"

namespace {

// Checks what every code must satisfy and returns the Kraft sum scaled by 2^15.
uint64_t CheckLengths(const std::vector<uint32_t>& counts, const std::vector<uint8_t>& lengths, int maxLength) {
    // Sums 2^(15 - length) over the used symbols, so a complete code comes to exactly 2^15. A sum
    // above that would mean some codes are prefixes of others.
    uint64_t kraft = 0;
    int used = 0;
    for (size_t s = 0; s < counts.size(); s++) {
        EXPECT_LE(lengths[s], maxLength) << s;
        // A symbol gets a nonzero length exactly when it has a count, so unused symbols must come
        // back as zero.
        EXPECT_EQ(counts[s] != 0, lengths[s] != 0) << s;
        if (lengths[s]) kraft += uint64_t{1} << (15 - lengths[s]);
        used += counts[s] != 0;
    }
    EXPECT_LE(kraft, uint64_t{1} << 15);
    // A single used symbol of length 1 sums to only 2^14, so only the upper bound holds for it;
    // two or more must fill the code.
    if (used >= 2) {
        EXPECT_EQ(kraft, uint64_t{1} << 15) << "a code of two or more symbols is complete";
    }
    return kraft;
}

}  // namespace

TEST(HuffmanEncoder, LengthsAreValidAndLimited) {
    // In Fibonacci counts each symbol outweighs the two below it together, so the tree is as deep
    // as it can get. Any maximum below 39 must go through the length limiter.
    std::vector<uint32_t> fibonacci(40);  // unlimited Huffman would need 39 bits
    fibonacci[0] = fibonacci[1] = 1;
    for (size_t i = 2; i < fibonacci.size(); i++) fibonacci[i] = fibonacci[i - 1] + fibonacci[i - 2];
    std::vector<uint32_t> flat(299, 7);
    std::vector<uint32_t> sparse(299, 0);
    // One heavy symbol and two rare ones at the 256 and 298 positions.
    sparse[3] = 1000000;
    sparse[256] = 1;
    sparse[298] = 1;
    std::vector<uint32_t> skewed(60);
    // Counts from 1 to 2^30 and back round again, so weights span the whole 32-bit range.
    for (size_t i = 0; i < skewed.size(); i++) skewed[i] = uint32_t(1) << (i % 31);
    const struct {
        const char* name;
        std::vector<uint32_t> counts;
        int maxLength;
    } cases[] = {
        {"nothing used", std::vector<uint32_t>(20, 0), 15},
        {"one symbol", {0, 0, 9, 0}, 15},
        {"two symbols", {4, 0, 0, 1}, 15},
        {"fibonacci", fibonacci, 15},
        {"fibonacci, prelude limit", std::vector<uint32_t>(fibonacci.begin(), fibonacci.begin() + 20), 15},
        {"flat", flat, 15},
        {"sparse", sparse, 15},
        {"powers of two", skewed, 15},
        {"tight limit", fibonacci, 6},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Filled with 99 so any entry the builder fails to write breaks the maximum-length check.
        std::vector<uint8_t> lengths(c.counts.size(), 99);
        BuildCodeLengths(c.counts.data(), int(c.counts.size()), c.maxLength, lengths.data());
        CheckLengths(c.counts, lengths, c.maxLength);
    }
}

TEST(HuffmanEncoder, SingleSymbolStillCostsOneBit) {
    const uint32_t counts[4] = {0, 0, 9, 0};
    uint8_t lengths[4];
    BuildCodeLengths(counts, 4, 15, lengths);
    // A lone symbol still gets a one-bit code rather than zero, so it can be written and read.
    EXPECT_EQ(lengths[2], 1);
}

TEST(HuffmanEncoder, LengthsFollowCounts) {
    // Optimal for these counts: 1, 2, 3, 3 bits.
    const uint32_t counts[4] = {10, 5, 2, 2};
    uint8_t lengths[4];
    BuildCodeLengths(counts, 4, 15, lengths);
    EXPECT_EQ(std::vector<uint8_t>(lengths, lengths + 4), (std::vector<uint8_t>{1, 2, 3, 3}));
}

TEST(HuffmanEncoder, CanonicalCodesShortFirstThenBySymbol) {
    // Symbol 1 has length 0 and must take no code, so symbols 4 and 5 follow 2 directly.
    const uint8_t lengths[6] = {3, 0, 2, 3, 2, 2};
    uint16_t codes[6];
    AssignCanonicalCodes(lengths, 6, codes);
    // Length 2: symbols 2, 4, 5 get 00, 01, 10; length 3: symbols 0, 3 get 110, 111.
    EXPECT_EQ(codes[2], 0b00);
    EXPECT_EQ(codes[4], 0b01);
    EXPECT_EQ(codes[5], 0b10);
    EXPECT_EQ(codes[0], 0b110);
    EXPECT_EQ(codes[3], 0b111);
}

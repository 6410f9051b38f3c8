// Tests of the Huffman tables: the lookup path must agree with the plain canonical search on
// every look-ahead, for valid, incomplete and over-full length sets alike.
#include "unpack/huffman_table.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

struct Decoded {
    uint32_t symbol;
    int bits;
};

// The canonical search written out directly: limits per length, the smallest length whose
// limit exceeds the look-ahead (15 when none of 1..14 does), an index past the alphabet
// decoding as the first entry.
Decoded ReferenceDecode(const std::vector<uint8_t>& lengths, uint32_t lookAhead) {
    int n = static_cast<int>(lengths.size());
    uint32_t count[16] = {};
    for (uint8_t l : lengths)
        count[l & 15]++;
    count[0] = 0;
    uint32_t limit[16] = {}, first[16] = {};
    uint32_t codes = 0;
    for (int k = 1; k < 16; k++) {
        codes = 2 * (codes + count[k]);
        limit[k] = std::min<uint32_t>(codes << (15 - k), 0xFFFF);
        first[k] = first[k - 1] + count[k - 1];
    }
    std::vector<uint32_t> sorted;
    for (int k = 1; k < 16; k++)
        for (int s = 0; s < n; s++)
            if ((lengths[s] & 15) == k) sorted.push_back(static_cast<uint32_t>(s));
    sorted.resize(static_cast<size_t>(n), 0);
    uint32_t v = lookAhead & 0xFFFE;
    int k = 1;
    while (k < 15 && v >= limit[k])
        k++;
    uint32_t index = first[k] + ((v - limit[k - 1]) >> (16 - k));
    if (index >= static_cast<uint32_t>(n)) index = 0;
    return {sorted[index], k};
}

void ExpectAgreesOnEveryLookAhead(const std::vector<uint8_t>& lengths) {
    HuffmanTable table;
    table.Build(lengths.data(), static_cast<int>(lengths.size()));
    for (uint32_t look = 0; look < 0x10000; look++) {
        const uint8_t bytes[4] = {static_cast<uint8_t>(look >> 8), static_cast<uint8_t>(look), 0,
                                  0};
        BitReader in;
        in.Attach(bytes, sizeof bytes);
        uint32_t symbol = table.Decode(in);
        Decoded want = ReferenceDecode(lengths, look);
        ASSERT_EQ(symbol, want.symbol) << "look-ahead " << look;
        ASSERT_EQ(in.BitPosition(), static_cast<uint64_t>(want.bits)) << "look-ahead " << look;
    }
}

}  // namespace

TEST(HuffmanTable, LookupAgreesWithCanonicalSearch) {
    std::vector<std::vector<uint8_t>> sets;
    // Complete codes with lengths up to 15 (a skewed chain), flat codes, one symbol alone.
    std::vector<uint8_t> chain(MAIN_SYMBOLS, 0);
    for (int k = 1; k <= 14; k++)
        chain[static_cast<size_t>(k * 3)] = static_cast<uint8_t>(k);
    chain[100] = chain[101] = 15;
    sets.push_back(chain);
    sets.push_back(std::vector<uint8_t>(DISTANCE_SYMBOLS, 6));
    sets.push_back(std::vector<uint8_t>(LENGTH_SYMBOLS, 0));
    sets.back()[7] = 1;
    // Damaged sets: all absent, over-full (every symbol length 1), lengths above 15.
    sets.push_back(std::vector<uint8_t>(LOW_DISTANCE_SYMBOLS, 0));
    sets.push_back(std::vector<uint8_t>(LENGTH_CODE_SYMBOLS, 1));
    sets.push_back(std::vector<uint8_t>(LENGTH_CODE_SYMBOLS, 0x1B));
    // Random complete codes (as encoders write them), made by splitting random leaves of a code
    // tree until every symbol has one; some symbols stay absent.
    uint32_t treeSeed = 11;
    for (int size : {MAIN_SYMBOLS, DISTANCE_SYMBOLS, LOW_DISTANCE_SYMBOLS, LENGTH_SYMBOLS}) {
        for (int round = 0; round < 3; round++) {
            std::vector<uint8_t> leaves = {1, 1};
            const size_t present = static_cast<size_t>(size - round * size / 4);
            while (leaves.size() < present) {
                treeSeed = treeSeed * 1103515245 + 12345;
                size_t at = (treeSeed >> 16) % leaves.size();
                if (leaves[at] == 15) continue;
                leaves[at]++;
                leaves.push_back(leaves[at]);
            }
            std::vector<uint8_t> lengths(static_cast<size_t>(size), 0);
            for (size_t i = 0; i < leaves.size(); i++)
                lengths[(i * 11 + static_cast<size_t>(round)) % lengths.size()] = leaves[i];
            sets.push_back(lengths);
        }
    }
    // Random length sets of each alphabet size.
    uint32_t seed = 5;
    for (int size : {MAIN_SYMBOLS, DISTANCE_SYMBOLS, LOW_DISTANCE_SYMBOLS, LENGTH_CODE_SYMBOLS}) {
        for (int round = 0; round < 3; round++) {
            std::vector<uint8_t> lengths(static_cast<size_t>(size));
            for (auto& l : lengths) {
                seed = seed * 1103515245 + 12345;
                l = static_cast<uint8_t>((seed >> 16) % (round == 0 ? 16 : 8 + 4 * round));
            }
            sets.push_back(lengths);
        }
    }
    for (size_t i = 0; i < sets.size(); i++) {
        SCOPED_TRACE(i);
        ExpectAgreesOnEveryLookAhead(sets[i]);
    }
}

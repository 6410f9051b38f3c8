// unpack/huffman_build.cpp - building the canonical decoding tables from code lengths.
//
// Runs once per table block, not per symbol: built for size in the Windows module, beside the
// decoding of long codes (huffman_table.cpp), which is built for speed.
#include "platform/base.h"
#include "unpack/huffman_table.h"

void HuffmanTable::Build(const uint8_t* lengths, int alphabetSize, const uint32_t* info,
                         int infoFirst) {
    KVO_ASSERT(alphabetSize >= 1 && alphabetSize <= MAX_SYMBOLS);
    uint32_t lengthCount[MAX_CODE_LENGTH + 1] = {};
    for (int s = 0; s < alphabetSize; s++)
        lengthCount[lengths[s] & CODE_LENGTH_MASK]++;
    lengthCount[0] = 0;

    // n counts the codes of length k or less, shifted to length k + 1; the 16-bit bound is that
    // count left-justified. An over-full set exceeds 16 bits and is capped.
    uint32_t n = 0;
    for (int k = 1; k <= MAX_CODE_LENGTH; k++) {
        n = 2 * (n + lengthCount[k]);
        uint32_t bound = n << (15 - k);
        limit[k] = bound > 0xFFFF ? 0xFFFF : bound;
        firstIndex[k] = firstIndex[k - 1] + lengthCount[k - 1];
    }
    // Exactly 2^16 after the last length: the codes fill the code space, neither short of it nor
    // past it, as every table an encoder writes does.
    const bool complete = n == 0x10000;

    // Positions no code reaches hold symbol 0, which is also what an index past the alphabet
    // decodes to.
    const auto infoOf = [info, infoFirst](int s) {
        return info != nullptr && s >= infoFirst ? info[s - infoFirst] : static_cast<uint32_t>(s);
    };
    const uint32_t firstInfo = infoOf(0);
    uint32_t nextIndex[MAX_CODE_LENGTH + 1];
    for (int k = 0; k <= MAX_CODE_LENGTH; k++)
        nextIndex[k] = firstIndex[k];
    for (int s = 0; s < alphabetSize; s++)
        sorted[s] = firstInfo;
    for (int s = 0; s < alphabetSize; s++) {
        int k = lengths[s] & CODE_LENGTH_MASK;
        if (k != 0) sorted[nextIndex[k]++] = infoOf(s);
    }
    symbolCount = static_cast<uint32_t>(alphabetSize);

    if (!complete) {
        BuildFastBySearch();
        return;
    }
    // In a complete code the codes of each length follow each other from 0 in the order of
    // `sorted`: a code of length k covers 2^(FAST_BITS - k) consecutive entries, and the entries
    // after the last code of FAST_BITS bits or less lead to longer codes.
    uint32_t at = 0;
    for (int k = 1; k <= FAST_BITS; k++) {
        const uint32_t span = 1u << (FAST_BITS - k);
        for (uint32_t i = firstIndex[k]; i < firstIndex[k] + lengthCount[k]; i++) {
            const uint32_t entry = sorted[i] << ENTRY_INFO_SHIFT | static_cast<uint32_t>(k);
            for (uint32_t e = 0; e < span; e++)
                fast[at + e] = entry;
            at += span;
        }
    }
    for (; at < (1u << FAST_BITS); at++)
        fast[at] = 0;
}

// For any length set: the bounds of lengths up to FAST_BITS are multiples of 2^(16 - FAST_BITS)
// (or the cap, above every look-ahead with its lowest bit cleared), so the low look-ahead bits
// cannot change which length matches: one entry per FAST_BITS prefix is exact.
void HuffmanTable::BuildFastBySearch() {
    int k = 1;
    for (uint32_t prefix = 0; prefix < (1u << FAST_BITS); prefix++) {
        uint32_t v = prefix << (16 - FAST_BITS);
        while (k <= FAST_BITS && v >= limit[k])
            k++;
        if (k > FAST_BITS) {
            fast[prefix] = 0;
            continue;
        }
        uint32_t index = firstIndex[k] + ((v - limit[k - 1]) >> (16 - k));
        if (index >= symbolCount) index = 0;
        fast[prefix] = sorted[index] << ENTRY_INFO_SHIFT | static_cast<uint32_t>(k);
    }
}

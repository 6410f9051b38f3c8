// unpack/huffman_table.cpp - decoding the codes longer than the fast lookup.
#include "unpack/huffman_table.h"

uint32_t HuffmanTable::LongEntry(uint32_t look16) const {
    // The lowest look-ahead bit is cleared so that a capped bound of 0xFFFF still admits it.
    uint32_t v = look16 & 0xFFFE;
    uint32_t k = FAST_BITS + 1;
    while (k < MAX_CODE_LENGTH && v >= limit[k])
        k++;
    uint32_t index = firstIndex[k] + ((v - limit[k - 1]) >> (16 - k));
    if (index >= symbolCount) index = 0;
    return sorted[index] << ENTRY_INFO_SHIFT | k;
}

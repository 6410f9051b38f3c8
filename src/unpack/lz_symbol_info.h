// unpack/lz_symbol_info.h - what the LZ decoder's Huffman tables decode to.
//
// Shared by the decoding loop and the table reader of the LZ decoder; no other unit uses it.
#pragma once

#include <cstdint>

#include "unpack/huffman_table.h"
#include "unpack/lz_format.h"

// What the tables decode to (HuffmanTable info words), so that a match takes its base and extra-bit
// count from the entry that gave its symbol. A slot's info is its base (with the bias of its kind)
// above SLOT_BASE_SHIFT and its extra-bit count below; a main-code length slot also has
// INFO_LONG_MATCH, and every other main symbol is its own info.
constexpr int SLOT_BASE_SHIFT = 5;
constexpr uint32_t SLOT_BITS_MASK = (1u << SLOT_BASE_SHIFT) - 1;
constexpr uint32_t INFO_LONG_MATCH = 1u << (HuffmanTable::INFO_BITS - 1);

constexpr uint32_t SlotInfo(uint32_t base, uint32_t bits) {
    return base << SLOT_BASE_SHIFT | bits;
}
constexpr uint32_t SlotBase(uint32_t info) {
    return (info & ~INFO_LONG_MATCH) >> SLOT_BASE_SHIFT;
}
constexpr int SlotBits(uint32_t info) {
    return static_cast<int>(info & SLOT_BITS_MASK);
}

// Distances from this one on come from the slots whose low four bits have their own code.
constexpr uint32_t LOW_DISTANCE_FIRST_INFO =
    SlotInfo(DISTANCE_SLOT_TABLE.base[LOW_DISTANCE_FIRST_SLOT] + DISTANCE_BIAS, 0);

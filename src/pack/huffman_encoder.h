// pack/huffman_encoder.h - canonical Huffman codes for the LZ encoder: lengths from symbol counts,
// limited to a maximum length, and the codes the decoder assigns to those lengths.
//
// Invariants of every code built here: no length exceeds the limit, the lengths satisfy Kraft's
// inequality (the code is prefix-free), every symbol with a non-zero count gets a non-zero
// length, and a single used symbol gets length 1 so that it still costs one bit.
#pragma once

#include <cstdint>

// Fills lengths[0..symbolCount) for the given counts with a code no longer than maxLength bits
// (maxLength 1..15; symbolCount at most 1 << maxLength). Symbols with count 0 get length 0.
void BuildCodeLengths(const uint32_t* counts, int symbolCount, int maxLength, uint8_t* lengths);

// Assigns the canonical codes for `lengths`: shorter codes first, equal lengths by increasing
// symbol, each code read most significant bit first. Absent symbols get code 0.
void AssignCanonicalCodes(const uint8_t* lengths, int symbolCount, uint16_t* codes);

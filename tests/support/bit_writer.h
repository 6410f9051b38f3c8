// support/bit_writer.h - builds exact packed LZ streams for tests, most significant bit first.
//
// BitWriter puts fields; LzCodes holds one code length per symbol of the four LZ codes (in the
// order of a table block) with the canonical codes that follow from them, and writes symbols and
// whole table blocks.
#pragma once

#include <cstdint>
#include <vector>

#include "unpack/lz_format.h"

class BitWriter {
public:
    // The low bitCount bits of value (0..32), highest first.
    void Put(uint32_t value, int bitCount);
    // Zero bits up to the next byte boundary.
    void AlignToByte();
    uint64_t BitCount() const { return bitCount; }
    // The bytes written so far; a partial last byte is padded with zeros.
    const std::vector<uint8_t>& Bytes() const { return bytes; }

private:
    std::vector<uint8_t> bytes;
    uint64_t bitCount = 0;
};

// Canonical codes of a length set: shorter codes first, equal lengths by increasing symbol.
std::vector<uint32_t> CanonicalCodes(const uint8_t* lengths, int symbolCount);

class LzCodes {
public:
    // Flat lengths that give every symbol a code: main 9 bits, distance 6, low distance 5,
    // length 5.
    LzCodes();
    explicit LzCodes(const std::vector<uint8_t>& allLengths);

    const uint8_t* Lengths() const { return lengths; }

    void PutMain(BitWriter& w, int symbol) const { Put(w, MAIN_LENGTHS_AT + symbol); }
    void PutDistance(BitWriter& w, int slot) const { Put(w, DISTANCE_LENGTHS_AT + slot); }
    void PutLowDistance(BitWriter& w, int symbol) const {
        Put(w, LOW_DISTANCE_LENGTHS_AT + symbol);
    }
    void PutLength(BitWriter& w, int slot) const { Put(w, LENGTH_LENGTHS_AT + slot); }

    // A whole LZ table block: byte alignment, the 2-bit header, a flat prelude (20 lengths of 5
    // bits, so prelude symbol s is the 5-bit value s) and one delta symbol per length. With
    // `previous`, the keep bit is set and the deltas are taken against it.
    void PutTableBlock(BitWriter& w, const LzCodes* previous = nullptr) const;

private:
    void Finish();
    void Put(BitWriter& w, int index) const;

    uint8_t lengths[CODE_LENGTHS_TOTAL];
    uint32_t codes[CODE_LENGTHS_TOTAL];
};

// support/bit_writer.cpp - the test bit writer and the LZ code sets built with it.
#include "support/bit_writer.h"

#include <cstring>
#include <stdexcept>

// Bits go out most significant first, filling each byte from its high bit, and a zero byte is
// appended whenever bitCount reaches a byte boundary. For example, Put(5, 3) on an empty writer
// leaves the single byte 0xA0 with bitCount 3.
void BitWriter::Put(uint32_t value, int count) {
    for (int i = count - 1; i >= 0; i--) {
        if (bitCount % 8 == 0) bytes.push_back(0);
        if ((value >> i) & 1) bytes.back() |= static_cast<uint8_t>(0x80 >> (bitCount % 8));
        bitCount++;
    }
}

void BitWriter::AlignToByte() {
    while (bitCount % 8 != 0)
        Put(0, 1);
}

// Canonical codes: within each length, ascending symbols take consecutive values, and the counter
// doubles on moving to the next length. Length 0 gets no code and keeps 0. For example, lengths
// {2,1,2} give symbol 1 code 0, then symbols 0 and 2 codes 2 and 3.
std::vector<uint32_t> CanonicalCodes(const uint8_t* lengths, int symbolCount) {
    std::vector<uint32_t> codes(symbolCount, 0);
    uint32_t next = 0;
    for (int k = 1; k <= MAX_CODE_LENGTH; k++) {
        for (int s = 0; s < symbolCount; s++) {
            if (lengths[s] == k) codes[s] = next++;
        }
        next <<= 1;
    }
    return codes;
}

LzCodes::LzCodes() {
    memset(lengths + MAIN_LENGTHS_AT, 9, MAIN_SYMBOLS);
    memset(lengths + DISTANCE_LENGTHS_AT, 6, DISTANCE_SYMBOLS);
    memset(lengths + LOW_DISTANCE_LENGTHS_AT, 5, LOW_DISTANCE_SYMBOLS);
    memset(lengths + LENGTH_LENGTHS_AT, 5, LENGTH_SYMBOLS);
    Finish();
}

LzCodes::LzCodes(const std::vector<uint8_t>& allLengths) {
    if (allLengths.size() != CODE_LENGTHS_TOTAL) throw std::invalid_argument("404 lengths");
    memcpy(lengths, allLengths.data(), CODE_LENGTHS_TOTAL);
    Finish();
}

// Each of the four tables is numbered separately, so codes restart at 0 in each; the last start
// only closes the final span.
void LzCodes::Finish() {
    const int starts[] = {MAIN_LENGTHS_AT, DISTANCE_LENGTHS_AT, LOW_DISTANCE_LENGTHS_AT,
                          LENGTH_LENGTHS_AT, CODE_LENGTHS_TOTAL};
    for (int t = 0; t < 4; t++) {
        std::vector<uint32_t> part = CanonicalCodes(lengths + starts[t], starts[t + 1] - starts[t]);
        memcpy(codes + starts[t], part.data(), part.size() * sizeof(uint32_t));
    }
}

void LzCodes::Put(BitWriter& w, int index) const {
    if (lengths[index] == 0) throw std::invalid_argument("symbol has no code");
    w.Put(codes[index], lengths[index]);
}

void LzCodes::PutTableBlock(BitWriter& w, const LzCodes* previous) const {
    w.AlignToByte();
    w.Put(0, 1);                    // not a PPM block
    w.Put(previous != nullptr, 1);  // keep bit: deltas against the previous lengths
    for (int i = 0; i < LENGTH_CODE_SYMBOLS; i++)
        w.Put(5, 4);  // prelude: every length 5
    // A length shorter than the previous one gives a negative delta, which the mask wraps into the
    // 5-bit field.
    for (int i = 0; i < CODE_LENGTHS_TOTAL; i++) {
        int base = previous ? previous->lengths[i] : 0;
        // The delta symbol; with every prelude length 5 its code is its value.
        w.Put(static_cast<uint32_t>((lengths[i] - base) & CODE_LENGTH_MASK), 5);
    }
}

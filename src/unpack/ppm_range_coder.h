// unpack/ppm_range_coder.h - the carry-less range coder of PPM blocks, decoder and encoder.
//
// Both sides keep low and range as 32-bit numbers and shift out a byte whenever the top byte of
// low can no longer change, or whenever range has shrunk below PPM_RANGE_BOTTOM, in which case
// range is first cut so that low + range cannot carry into the bytes already shifted out. So no
// carry ever reaches the output. Totals must stay at or below PPM_RANGE_BOTTOM for the coder to
// be exact; the decoder turns a total that the range cannot divide into an out-of-range count.
//
// The model drives any coder with this shape: GetThreshold(total) then Decode(start, size) for a
// counted symbol, DecodeBit(size0) for a binary context of PPM_BIT_TOTAL_BITS, and on the encoder
// side Encode(start, size, total) and EncodeBit(size0, isFirst).
#pragma once

#include <cstdint>

constexpr uint32_t PPM_RANGE_TOP = 1u << 24;
constexpr uint32_t PPM_RANGE_BOTTOM = 1u << 15;
// Binary contexts code their two outcomes on a total of 2^14.
constexpr int PPM_BIT_TOTAL_BITS = 14;
constexpr uint32_t PPM_BIT_TOTAL = 1u << PPM_BIT_TOTAL_BITS;

// Source: anything with `uint8_t NextByte()`.
template <class Source>
class PpmRangeDecoder {
public:
    void Start(Source* source) {
        in = source;
        low = 0;
        code = 0;
        range = 0xFFFFFFFFu;
        for (int i = 0; i < 4; i++)
            code = code << 8 | in->NextByte();
    }

    // The count of the next symbol on a scale of `total`; at or above total means damaged input.
    uint32_t GetThreshold(uint32_t total) {
        range /= total;
        if (range == 0) return total;
        return (code - low) / range;
    }
    // Takes the symbol [start, start + size) of the total given to GetThreshold.
    void Decode(uint32_t start, uint32_t size) {
        low += range * start;
        range *= size;
        Normalize();
    }
    // True for the first of the two outcomes, which has size0 of PPM_BIT_TOTAL.
    bool DecodeBit(uint32_t size0) {
        range >>= PPM_BIT_TOTAL_BITS;
        bool first = (code - low) / range < size0;
        if (first) {
            range *= size0;
        } else {
            low += range * size0;
            range *= PPM_BIT_TOTAL - size0;
        }
        Normalize();
        return first;
    }

private:
    void Normalize() {
        for (;;) {
            if ((low ^ (low + range)) >= PPM_RANGE_TOP) {
                if (range >= PPM_RANGE_BOTTOM) return;
                range = (0u - low) & (PPM_RANGE_BOTTOM - 1);
            }
            code = code << 8 | in->NextByte();
            range <<= 8;
            low <<= 8;
        }
    }

    Source* in = nullptr;
    uint32_t low = 0;
    uint32_t code = 0;
    uint32_t range = 0;
};

// Sink: anything with `void PutByte(uint8_t)`.
template <class Sink>
class PpmRangeEncoder {
public:
    void Start(Sink* sink) {
        out = sink;
        low = 0;
        range = 0xFFFFFFFFu;
    }
    void Encode(uint32_t start, uint32_t size, uint32_t total) {
        range /= total;
        low += range * start;
        range *= size;
        Normalize();
    }
    void EncodeBit(uint32_t size0, bool first) {
        range >>= PPM_BIT_TOTAL_BITS;
        if (first) {
            range *= size0;
        } else {
            low += range * size0;
            range *= PPM_BIT_TOTAL - size0;
        }
        Normalize();
    }
    // The four bytes of low that pin the last symbol; the decoder reads exactly up to here.
    void Finish() {
        for (int i = 0; i < 4; i++) {
            out->PutByte(static_cast<uint8_t>(low >> 24));
            low <<= 8;
        }
    }

private:
    void Normalize() {
        for (;;) {
            if ((low ^ (low + range)) >= PPM_RANGE_TOP) {
                if (range >= PPM_RANGE_BOTTOM) return;
                range = (0u - low) & (PPM_RANGE_BOTTOM - 1);
            }
            out->PutByte(static_cast<uint8_t>(low >> 24));
            range <<= 8;
            low <<= 8;
        }
    }

    Sink* out = nullptr;
    uint32_t low = 0;
    uint32_t range = 0;
};

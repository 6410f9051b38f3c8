// unpack/bit_reader.h - most-significant-bit-first reader over a byte buffer, with a 64-bit bit
// buffer.
//
// Invariants: the reader never touches memory outside [start, end); past `end` it delivers zero
// bits and counts the missing bytes in overreadBytes, so that BitPosition() keeps growing and the
// owner can tell that the input ran out. After Fill() at least 56 bits are buffered, so up to 56
// bits may be taken with the *Fast operations before the next Fill(). Bits in `bits` below the
// `count` valid ones are stream bits loaded early; the next Fill() ORs the same values again.
#pragma once

#include <cstdint>
#include <cstring>

#include "platform/base.h"

// The checks of the per-symbol operations, which the decoding loops run a few times per symbol:
// the host release build decoded 2-4% faster without them (best of eight interleaved rounds,
// 2026-12-13), so only the sanitizer builds that run the tests keep them.
#if defined(__SANITIZE_ADDRESS__)
#define BIT_READER_ASSERT(cond) KVO_ASSERT(cond)
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define BIT_READER_ASSERT(cond) KVO_ASSERT(cond)
#endif
#endif
#ifndef BIT_READER_ASSERT
#define BIT_READER_ASSERT(cond) ((void)0)
#endif

class BitReader {
public:
    // Bits that Fill() guarantees to have buffered.
    static constexpr int FILL_GUARANTEE_BITS = 56;

    // Starts reading at data[0]; no byte at or after data + sizeBytes is ever read.
    void Attach(const uint8_t* data, size_t sizeBytes) {
        start = data;
        end = data + sizeBytes;
        Seek(0);
    }

    // Restarts at bit bitPosition of the attached buffer (after the owner moved its contents).
    void Seek(uint64_t bitPosition) {
        uint64_t byteIndex = bitPosition >> 3;
        size_t sizeBytes = static_cast<size_t>(end - start);
        if (byteIndex > sizeBytes) {
            overreadBytes = byteIndex - sizeBytes;
            byteIndex = sizeBytes;
        } else {
            overreadBytes = 0;
        }
        next = start + byteIndex;
        bits = 0;
        count = 0;
        Fill();
        Skip(static_cast<int>(bitPosition & 7));
    }

    void Fill() {
        if (static_cast<size_t>(end - next) >= 8) {
            FillFast();
        } else {
            FillNearEnd();
        }
    }

    // Fill() without the look at the buffer end: the caller has made sure that 8 bytes from
    // LoadPointer() on lie inside the buffer.
    void FillFast() {
        BIT_READER_ASSERT(end - next >= 8);
        uint64_t word;
        memcpy(&word, next, 8);
        bits |= LoadBigEndian(word) >> count;
        next += (63 - count) >> 3;
        count |= FILL_GUARANTEE_BITS;
    }

    // The next n bits (0..32) as a number, not consumed. Needs n buffered bits.
    uint32_t PeekFast(int n) const {
        BIT_READER_ASSERT(n >= 0 && n <= 32 && n <= count);
        return static_cast<uint32_t>((bits >> 1) >> (63 - n));
    }
    void SkipFast(int n) {
        BIT_READER_ASSERT(n >= 0 && n <= count);
        bits <<= n;
        count -= n;
    }
    uint32_t ReadBitsFast(int n) {
        uint32_t value = PeekFast(n);
        SkipFast(n);
        return value;
    }

    // The same with a Fill() first; for code outside the hot loop.
    uint32_t Peek16() {
        Fill();
        return PeekFast(16);
    }
    void Skip(int n) {
        Fill();
        SkipFast(n);
    }
    uint32_t ReadBits(int n) {
        Fill();
        return ReadBitsFast(n);
    }

    void AlignToByte() { SkipFast(count & 7); }

    // Bits consumed since the start of the buffer, counting zero bits delivered past its end.
    uint64_t BitPosition() const {
        return (static_cast<uint64_t>(next - start) + overreadBytes) * 8 -
               static_cast<uint64_t>(count);
    }
    // Index of the byte that holds the next unread bit.
    int64_t BytePos() const { return static_cast<int64_t>(BitPosition() >> 3); }
    // The next byte that Fill() loads: at most 8 past the byte at BytePos(), never below it. The
    // hot loop compares this one because it costs no arithmetic.
    const uint8_t* LoadPointer() const { return next; }

private:
    static uint64_t LoadBigEndian(uint64_t word) {
#if defined(__GNUC__)
        return __builtin_bswap64(word);
#else
        uint64_t value = 0;
        const uint8_t* b = reinterpret_cast<const uint8_t*>(&word);
        for (int i = 0; i < 8; i++)
            value = value << 8 | b[i];
        return value;
#endif
    }

    // Byte by byte up to `end`, then zeros. Keeps the same guarantee as the fast path.
    void FillNearEnd() {
        while (count < FILL_GUARANTEE_BITS) {
            uint64_t byte = 0;
            if (next < end) {
                byte = *next++;
            } else {
                overreadBytes++;
            }
            bits |= byte << (56 - count);
            count += 8;
        }
    }

    const uint8_t* start = nullptr;
    const uint8_t* next = nullptr;
    const uint8_t* end = nullptr;
    uint64_t overreadBytes = 0;
    uint64_t bits = 0;  // left-justified: the next bit is bit 63
    int count = 0;      // valid bits in `bits`
};

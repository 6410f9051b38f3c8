// crypt/sha1.cpp - SHA-1 block transform with the in-place message schedule, Update and Finish.
//
// The transform keeps the 80-word message schedule on its stack and stores the last 16 words
// (W[64]..W[79]) back as little-endian words at the end; that leaves the same bytes behind as
// rewriting a 16-word window in place as each word is computed.
#include "crypt/sha1.h"

#include <cstring>

#include "crypt/byte_order.h"

namespace {

// Receives the block of every transform made with keepInput true.
uint8_t sharedWorkBlock[64];

inline uint32_t Rol(uint32_t x, int n) {
    return (x << n) | (x >> (32 - n));
}

// One round; the caller rotates the working variables by name instead of by moves.
#define SHA1_ROUND(f, k, wi, v, x, y, z, u)   \
    u += f(x, y, z) + (wi) + (k) + Rol(v, 5); \
    x = Rol(x, 30);

// Five rounds from the schedule word at p, after which the variables are back in their places:
// a loop of these runs a stage. W is SHA1_INPUT while the words are the block's own, SHA1_NEXT
// once each is computed from the four before it.
#define SHA1_FIVE(f, k, W)                \
    SHA1_ROUND(f, k, W(0), a, b, c, d, e) \
    SHA1_ROUND(f, k, W(1), e, a, b, c, d) \
    SHA1_ROUND(f, k, W(2), d, e, a, b, c) \
    SHA1_ROUND(f, k, W(3), c, d, e, a, b) \
    SHA1_ROUND(f, k, W(4), b, c, d, e, a)
#define SHA1_INPUT(j) p[j]
#define SHA1_NEXT(j) (p[j] = Rol(p[(j)-3] ^ p[(j)-8] ^ p[(j)-14] ^ p[(j)-16], 1))

inline uint32_t Choose(uint32_t x, uint32_t y, uint32_t z) {
    return (x & (y ^ z)) ^ z;
}
inline uint32_t Parity(uint32_t x, uint32_t y, uint32_t z) {
    return x ^ y ^ z;
}
inline uint32_t Majority(uint32_t x, uint32_t y, uint32_t z) {
    return ((x | y) & z) | (x & y);
}

// The 80 rounds over the 64 bytes at in; when scheduleOut is not null, the last 16 schedule words
// (W[64]..W[79]) are stored there as little-endian words. Each stage is a loop of five rounds
// that computes the schedule as it goes: 2 KiB of code on 32-bit Windows instead of 4.6 KiB for
// the 80 rounds written out, for key derivations about 13% slower there (under Wine, best of
// eight: 11.0, 35.8 and 47.0 ms against 9.6, 31.6 and 41.7 ms for bench/crypt_bench's three
// cases) and no slower on x86-64 (2026-12-13).
void Compress(uint32_t state[5], const uint8_t* in, uint8_t* scheduleOut) {
    uint32_t w[80];
    for (int i = 0; i < 16; i++)
        w[i] = LoadBe32(in + 4 * i);
    uint32_t a = state[0], b = state[1], c = state[2], d = state[3], e = state[4];
    uint32_t* p = w;
    for (; p < w + 15; p += 5) {
        SHA1_FIVE(Choose, 0x5A827999u, SHA1_INPUT)
    }
    // Rounds 15..19: the last input word, then the first computed ones.
    SHA1_ROUND(Choose, 0x5A827999u, p[0], a, b, c, d, e)
    SHA1_ROUND(Choose, 0x5A827999u, SHA1_NEXT(1), e, a, b, c, d)
    SHA1_ROUND(Choose, 0x5A827999u, SHA1_NEXT(2), d, e, a, b, c)
    SHA1_ROUND(Choose, 0x5A827999u, SHA1_NEXT(3), c, d, e, a, b)
    SHA1_ROUND(Choose, 0x5A827999u, SHA1_NEXT(4), b, c, d, e, a)
    for (p += 5; p < w + 40; p += 5) {
        SHA1_FIVE(Parity, 0x6ED9EBA1u, SHA1_NEXT)
    }
    for (; p < w + 60; p += 5) {
        SHA1_FIVE(Majority, 0x8F1BBCDCu, SHA1_NEXT)
    }
    for (; p < w + 80; p += 5) {
        SHA1_FIVE(Parity, 0xCA62C1D6u, SHA1_NEXT)
    }
    state[0] += a;
    state[1] += b;
    state[2] += c;
    state[3] += d;
    state[4] += e;
    if (scheduleOut != nullptr) {
        for (int k = 0; k < 16; k++)
            StoreLe32(scheduleOut + 4 * k, w[64 + k]);
    }
}

void Transform(uint32_t state[5], uint8_t* bytes, bool keepInput) {
    if (keepInput) {
        memcpy(sharedWorkBlock, bytes, 64);
        bytes = sharedWorkBlock;
    }
    Compress(state, bytes, bytes);
}

}  // namespace

void Sha1::Start() {
    state[0] = 0x67452301u;
    state[1] = 0xEFCDAB89u;
    state[2] = 0x98BADCFEu;
    state[3] = 0x10325476u;
    state[4] = 0xC3D2E1F0u;
    bitCountLow = 0;
    bitCountHigh = 0;
}

void Sha1::Update(uint8_t* data, size_t length, bool keepInput) {
    size_t j = (bitCountLow >> 3) & 63;
    uint32_t addedBits = uint32_t(length) << 3;
    bitCountLow += addedBits;
    if (bitCountLow < addedBits) bitCountHigh++;
    bitCountHigh += uint32_t(uint64_t(length) >> 29);
    size_t i = 0;
    if (j + length >= 64) {
        i = 64 - j;
        memcpy(block + j, data, i);
        Transform(state, block, keepInput);
        // Later full blocks of this call are transformed where they lie.
        for (; i + 63 < length; i += 64)
            Transform(state, data + i, keepInput);
        j = 0;
    }
    if (length > i) memcpy(block + j, data + i, length - i);
}

void Sha1::UpdateBlocks(const uint8_t* data, size_t blockCount) {
    uint32_t addedBits = uint32_t(blockCount) << 9;
    bitCountLow += addedBits;
    if (bitCountLow < addedBits) bitCountHigh++;
    bitCountHigh += uint32_t(uint64_t(blockCount) >> 23);
    for (size_t i = 0; i < blockCount; i++)
        Compress(state, data + 64 * i, nullptr);
}

void Sha1::Finish(uint32_t digest[5], bool keepInput) {
    uint8_t count[8];
    for (int k = 0; k < 4; k++) {
        count[k] = uint8_t(bitCountHigh >> (24 - 8 * k));
        count[4 + k] = uint8_t(bitCountLow >> (24 - 8 * k));
    }
    // 0x80, then zeros until 56 bytes wait in the block. One call hashes the same bytes as
    // byte-wise calls: at most one block completes, and the first completed block of a call always
    // goes through the context's own block.
    uint8_t pad[64] = {0x80};
    size_t waiting = (bitCountLow >> 3) & 63;
    Update(pad, waiting < 56 ? 56 - waiting : 120 - waiting, keepInput);
    Update(count, 8, keepInput);
    memcpy(digest, state, sizeof state);
    memset(block, 0, sizeof block);
    memset(state, 0, sizeof state);
    bitCountLow = bitCountHigh = 0;
    if (keepInput) {
        // Leaves the schedule of a zero block in the shared work block instead of the last one
        // hashed, which came from the password. The context's state stays cleared.
        uint32_t scratch[5] = {};
        Transform(scratch, block, true);
    }
}

// crypt/sha1.cpp - SHA-1's integer block transform with the in-place message schedule, the choice
// of transform, Update and Finish.
//
// The integer transform keeps the 16-word schedule window in locals while it runs and stores the
// final window (W[64]..W[79]) back as little-endian words at the end; that leaves the same bytes
// behind as rewriting every word in memory as it is computed, without the memory round trips.
#include "crypt/sha1.h"

#include <atomic>
#include <cstring>

#include "crypt/byte_order.h"
#include "crypt/sha1_transform.h"

namespace {

inline uint32_t Rol(uint32_t x, int n) {
    return (x << n) | (x >> (32 - n));
}

// Schedule word i >= 16, computed into the circular window.
#define SHA1_W(i) \
    (w[(i)&15] = Rol(w[((i) + 13) & 15] ^ w[((i) + 8) & 15] ^ w[((i) + 2) & 15] ^ w[(i)&15], 1))

#define SHA1_R0(v, x, y, z, u, i)                              \
    u += ((x & (y ^ z)) ^ z) + w[i] + 0x5A827999u + Rol(v, 5); \
    x = Rol(x, 30);
#define SHA1_R1(v, x, y, z, u, i)                                   \
    u += ((x & (y ^ z)) ^ z) + SHA1_W(i) + 0x5A827999u + Rol(v, 5); \
    x = Rol(x, 30);
#define SHA1_R2(v, x, y, z, u, i)                           \
    u += (x ^ y ^ z) + SHA1_W(i) + 0x6ED9EBA1u + Rol(v, 5); \
    x = Rol(x, 30);
#define SHA1_R3(v, x, y, z, u, i)                                         \
    u += (((x | y) & z) | (x & y)) + SHA1_W(i) + 0x8F1BBCDCu + Rol(v, 5); \
    x = Rol(x, 30);
#define SHA1_R4(v, x, y, z, u, i)                           \
    u += (x ^ y ^ z) + SHA1_W(i) + 0xCA62C1D6u + Rol(v, 5); \
    x = Rol(x, 30);

// Five rounds with the working variables rotated by name instead of by moves.
#define SHA1_FIVE(R, i)       \
    R(a, b, c, d, e, (i) + 0) \
    R(e, a, b, c, d, (i) + 1) \
    R(d, e, a, b, c, (i) + 2) \
    R(c, d, e, a, b, (i) + 3) \
    R(b, c, d, e, a, (i) + 4)

// The 80 rounds over the 64 bytes at in; when scheduleOut is not null, the final window
// (W[64]..W[79]) is stored there as little-endian words.
void Compress(uint32_t state[5], const uint8_t* in, uint8_t* scheduleOut) {
    uint32_t w[16];
    for (int i = 0; i < 16; i++)
        w[i] = LoadBe32(in + 4 * i);
    uint32_t a = state[0], b = state[1], c = state[2], d = state[3], e = state[4];
    SHA1_FIVE(SHA1_R0, 0)
    SHA1_FIVE(SHA1_R0, 5)
    SHA1_FIVE(SHA1_R0, 10)
    SHA1_R0(a, b, c, d, e, 15)
    SHA1_R1(e, a, b, c, d, 16)
    SHA1_R1(d, e, a, b, c, 17)
    SHA1_R1(c, d, e, a, b, 18)
    SHA1_R1(b, c, d, e, a, 19)
    SHA1_FIVE(SHA1_R2, 20)
    SHA1_FIVE(SHA1_R2, 25)
    SHA1_FIVE(SHA1_R2, 30)
    SHA1_FIVE(SHA1_R2, 35)
    SHA1_FIVE(SHA1_R3, 40)
    SHA1_FIVE(SHA1_R3, 45)
    SHA1_FIVE(SHA1_R3, 50)
    SHA1_FIVE(SHA1_R3, 55)
    SHA1_FIVE(SHA1_R4, 60)
    SHA1_FIVE(SHA1_R4, 65)
    SHA1_FIVE(SHA1_R4, 70)
    SHA1_FIVE(SHA1_R4, 75)
    state[0] += a;
    state[1] += b;
    state[2] += c;
    state[3] += d;
    state[4] += e;
    // Word k of the window now holds W[64 + k].
    if (scheduleOut != nullptr) {
        for (int i = 0; i < 16; i++)
            StoreLe32(scheduleOut + 4 * i, w[i]);
    }
}

std::atomic<Sha1Transform> chosenTransform{nullptr};

}  // namespace

void Sha1TransformWithIntegers(uint32_t state[5], const uint8_t* data, size_t blocks,
                               uint8_t* scheduleOut) {
    for (size_t k = 0; k < blocks; k++)
        Compress(state, data + 64 * k, scheduleOut ? scheduleOut + 64 * k : nullptr);
}

Sha1Transform ChosenSha1Transform() {
    // Asked once; a second thread racing the first store would only store the same answer.
    Sha1Transform transform = chosenTransform.load(std::memory_order_relaxed);
    if (transform == nullptr) {
        transform =
            CpuHasShaInstructions() ? Sha1TransformWithShaInstructions : Sha1TransformWithIntegers;
        chosenTransform.store(transform, std::memory_order_relaxed);
    }
    return transform;
}

void PinSha1Transform(Sha1Transform transform) {
    chosenTransform.store(transform, std::memory_order_relaxed);
}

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
        // The context's own block is filled again before it is hashed again: its schedule would
        // never be read, so it is not stored.
        const Sha1Transform transform = ChosenSha1Transform();
        transform(state, block, 1, nullptr);
        // Later full blocks of this call are hashed where they lie, and without keepInput left
        // holding their schedule.
        const size_t blocks = (length - i) / 64;
        if (blocks > 0) {
            transform(state, data + i, blocks, keepInput ? nullptr : data + i);
            i += 64 * blocks;
        }
        j = 0;
    }
    if (length > i) memcpy(block + j, data + i, length - i);
}

void Sha1::UpdateBlocks(const uint8_t* data, size_t blockCount) {
    uint32_t addedBits = uint32_t(blockCount) << 9;
    bitCountLow += addedBits;
    if (bitCountLow < addedBits) bitCountHigh++;
    bitCountHigh += uint32_t(uint64_t(blockCount) >> 23);
    ChosenSha1Transform()(state, data, blockCount, nullptr);
}

void Sha1::Finish(uint32_t digest[5]) {
    uint8_t count[8];
    for (int k = 0; k < 4; k++) {
        count[k] = uint8_t(bitCountHigh >> (24 - 8 * k));
        count[4 + k] = uint8_t(bitCountLow >> (24 - 8 * k));
    }
    // 0x80, then zeros until 56 bytes wait in the block. One call hashes the same bytes as
    // byte-wise calls: at most one block completes, and the first completed block of a call always
    // goes through the context's own block, so the mode makes no difference here.
    uint8_t pad[64] = {0x80};
    size_t waiting = (bitCountLow >> 3) & 63;
    Update(pad, waiting < 56 ? 56 - waiting : 120 - waiting, true);
    Update(count, 8, true);
    memcpy(digest, state, sizeof state);
    memset(block, 0, sizeof block);
    memset(state, 0, sizeof state);
    bitCountLow = bitCountHigh = 0;
}

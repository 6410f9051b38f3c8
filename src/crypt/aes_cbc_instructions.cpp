// crypt/aes_cbc_instructions.cpp - CBC decryption with the processor's AES instructions.
//
// The functions carry their own target attribute instead of the file being built with -maes:
// the module runs on processors without those instructions, so nothing else may be compiled
// for them, and only code reached after CpuHasAesInstructions() said yes executes them.
// CBC decryption needs no block's result for the next, so LANES blocks go through the rounds
// side by side: one block alone would wait out each instruction's latency.
#include <cpuid.h>
#include <emmintrin.h>
#include <wmmintrin.h>

#include "crypt/aes_cbc.h"
#include "crypt/byte_order.h"
#include "crypt/wipe.h"

namespace {

// Eight blocks in flight keep both AES units of current processors busy; i686 has eight vector
// registers only, where eight blocks and their ciphertexts would spill on every round.
#if defined(__x86_64__)
constexpr int LANES = 8;
#else
constexpr int LANES = 4;
#endif

#define KVO_AES_TARGET __attribute__((target("aes,sse2")))

KVO_AES_TARGET inline __m128i DecryptOne(const __m128i key[AES_ROUNDS + 1], __m128i block) {
    block = _mm_xor_si128(block, key[AES_ROUNDS]);
#pragma GCC unroll 16
    for (int r = AES_ROUNDS - 1; r >= 1; r--)
        block = _mm_aesdec_si128(block, key[r]);
    return _mm_aesdeclast_si128(block, key[0]);
}

}  // namespace

bool CpuHasAesInstructions() {
    unsigned eax, ebx, ecx, edx;
    if (!__get_cpuid(1, &eax, &ebx, &ecx, &edx)) return false;
    return (ecx & bit_AES) != 0 && (edx & bit_SSE2) != 0;
}

// force_align_arg_pointer: callers on 32-bit Windows keep the stack 4-byte aligned only, and the
// vectors spilled to it need 16.
KVO_AES_TARGET __attribute__((force_align_arg_pointer)) void DecryptCbcWithAesInstructions(
    const uint32_t roundKeys[AES_ROUND_KEY_WORDS], uint8_t chain[AES_BLOCK_BYTES], uint8_t* data,
    size_t blocks) {
    // A word holds its column's row 0 in the high byte; the instructions take the block's bytes
    // in order, row 0 of column 0 first.
    __m128i key[AES_ROUNDS + 1];
    alignas(16) uint8_t keyBytes[AES_BLOCK_BYTES];
    for (int r = 0; r <= AES_ROUNDS; r++) {
        for (int c = 0; c < 4; c++)
            StoreBe32(keyBytes + 4 * c, roundKeys[4 * r + c]);
        key[r] = _mm_load_si128(reinterpret_cast<const __m128i*>(keyBytes));
    }
    WipeSecret(keyBytes, sizeof keyBytes);
    __m128i previous = _mm_loadu_si128(reinterpret_cast<const __m128i*>(chain));
    __m128i* at = reinterpret_cast<__m128i*>(data);
    size_t i = 0;
    for (; i + LANES <= blocks; i += LANES, at += LANES) {
        __m128i state[LANES];
#pragma GCC unroll 8
        for (int l = 0; l < LANES; l++)
            state[l] = _mm_xor_si128(_mm_loadu_si128(at + l), key[AES_ROUNDS]);
#pragma GCC unroll 16
        for (int r = AES_ROUNDS - 1; r >= 1; r--) {
#pragma GCC unroll 8
            for (int l = 0; l < LANES; l++)
                state[l] = _mm_aesdec_si128(state[l], key[r]);
        }
#pragma GCC unroll 8
        for (int l = 0; l < LANES; l++)
            state[l] = _mm_aesdeclast_si128(state[l], key[0]);
        // The ciphertexts are read again from memory rather than held in registers, which the
        // rounds need for the blocks and keys; so the stores go last block first, each before
        // its own ciphertext is needed no more.
        __m128i last = _mm_loadu_si128(at + LANES - 1);
#pragma GCC unroll 8
        for (int l = LANES - 1; l >= 1; l--)
            _mm_storeu_si128(at + l, _mm_xor_si128(state[l], _mm_loadu_si128(at + l - 1)));
        _mm_storeu_si128(at, _mm_xor_si128(state[0], previous));
        previous = last;
    }
    for (; i < blocks; i++, at++) {
        __m128i cipher = _mm_loadu_si128(at);
        _mm_storeu_si128(at, _mm_xor_si128(DecryptOne(key, cipher), previous));
        previous = cipher;
    }
    _mm_storeu_si128(reinterpret_cast<__m128i*>(chain), previous);
    WipeSecret(key, sizeof key);
}

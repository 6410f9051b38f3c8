// crypt/sha1_instructions.cpp - the SHA-1 block transform with the processor's SHA instructions.
//
// The functions carry their own target attribute instead of the file being built with -msha: the
// module runs on processors without those instructions, so nothing else may be compiled for them,
// and only code reached after CpuHasShaInstructions() said yes executes them.
//
// Each vector of the message holds four schedule words, the earliest in the highest lane, which
// is the order the round instruction takes them in. Group g (rounds 4g..4g+3) hashes message
// vector g % 4; while it runs, the schedule instructions finish group g + 1's words, add group
// g's words into group g + 2's and start group g + 3's. After group 19 the four vectors hold
// W[64]..W[79], the window the older key derivation keeps.
#include <cpuid.h>
#include <immintrin.h>

#include "crypt/sha1_transform.h"

#define KVO_SHA_TARGET __attribute__((target("sha,ssse3")))

// Group g's rounds: the fifth state word (e) of the group comes from the previous group's a,
// which sha1nexte rotates and adds to the message; `next` keeps this group's a for the next one.
#define SHA1_GROUP(e, next, message, function) \
    e = _mm_sha1nexte_epu32(e, message);       \
    next = abcd;                               \
    abcd = _mm_sha1rnds4_epu32(abcd, e, function);

// The schedule work that runs beside group g, whose message is `current`.
#define SHA1_FINISH(following, current) following = _mm_sha1msg2_epu32(following, current);
#define SHA1_ADD(later, current) later = _mm_xor_si128(later, current);
#define SHA1_START(latest, current) latest = _mm_sha1msg1_epu32(latest, current);

bool CpuHasShaInstructions() {
    unsigned eax, ebx, ecx, edx;
    if (!__get_cpuid(1, &eax, &ebx, &ecx, &edx) || (ecx & bit_SSSE3) == 0) return false;
    if (__get_cpuid_max(0, nullptr) < 7) return false;
    __cpuid_count(7, 0, eax, ebx, ecx, edx);
    return (ebx & bit_SHA) != 0;
}

// force_align_arg_pointer: callers on 32-bit Windows keep the stack 4-byte aligned only, and the
// vectors spilled to it need 16.
KVO_SHA_TARGET __attribute__((force_align_arg_pointer)) void Sha1TransformWithShaInstructions(
    uint32_t state[5], const uint8_t* data, size_t blocks, uint8_t* scheduleOut) {
    // Reverses all sixteen bytes: big-endian words, the first one in the highest lane.
    const __m128i reverseBytes = _mm_set_epi64x(0x0001020304050607LL, 0x08090A0B0C0D0E0FLL);
    __m128i abcd =
        _mm_shuffle_epi32(_mm_loadu_si128(reinterpret_cast<const __m128i*>(state)), 0x1B);
    __m128i e0 = _mm_set_epi32(int(state[4]), 0, 0, 0);
    for (size_t k = 0; k < blocks; k++, data += 64) {
        const __m128i abcdBefore = abcd;
        const __m128i eBefore = e0;
        const __m128i* in = reinterpret_cast<const __m128i*>(data);
        __m128i m0 = _mm_shuffle_epi8(_mm_loadu_si128(in), reverseBytes);
        __m128i m1 = _mm_shuffle_epi8(_mm_loadu_si128(in + 1), reverseBytes);
        __m128i m2 = _mm_shuffle_epi8(_mm_loadu_si128(in + 2), reverseBytes);
        __m128i m3 = _mm_shuffle_epi8(_mm_loadu_si128(in + 3), reverseBytes);
        __m128i e1;

        // Group 0 takes e as it stands.
        e0 = _mm_add_epi32(e0, m0);
        e1 = abcd;
        abcd = _mm_sha1rnds4_epu32(abcd, e0, 0);
        // clang-format off
        SHA1_GROUP(e1, e0, m1, 0)                     SHA1_START(m0, m1)
        SHA1_GROUP(e0, e1, m2, 0)                     SHA1_START(m1, m2) SHA1_ADD(m0, m2)
        SHA1_GROUP(e1, e0, m3, 0) SHA1_FINISH(m0, m3) SHA1_START(m2, m3) SHA1_ADD(m1, m3)
        SHA1_GROUP(e0, e1, m0, 0) SHA1_FINISH(m1, m0) SHA1_START(m3, m0) SHA1_ADD(m2, m0)
        SHA1_GROUP(e1, e0, m1, 1) SHA1_FINISH(m2, m1) SHA1_START(m0, m1) SHA1_ADD(m3, m1)
        SHA1_GROUP(e0, e1, m2, 1) SHA1_FINISH(m3, m2) SHA1_START(m1, m2) SHA1_ADD(m0, m2)
        SHA1_GROUP(e1, e0, m3, 1) SHA1_FINISH(m0, m3) SHA1_START(m2, m3) SHA1_ADD(m1, m3)
        SHA1_GROUP(e0, e1, m0, 1) SHA1_FINISH(m1, m0) SHA1_START(m3, m0) SHA1_ADD(m2, m0)
        SHA1_GROUP(e1, e0, m1, 1) SHA1_FINISH(m2, m1) SHA1_START(m0, m1) SHA1_ADD(m3, m1)
        SHA1_GROUP(e0, e1, m2, 2) SHA1_FINISH(m3, m2) SHA1_START(m1, m2) SHA1_ADD(m0, m2)
        SHA1_GROUP(e1, e0, m3, 2) SHA1_FINISH(m0, m3) SHA1_START(m2, m3) SHA1_ADD(m1, m3)
        SHA1_GROUP(e0, e1, m0, 2) SHA1_FINISH(m1, m0) SHA1_START(m3, m0) SHA1_ADD(m2, m0)
        SHA1_GROUP(e1, e0, m1, 2) SHA1_FINISH(m2, m1) SHA1_START(m0, m1) SHA1_ADD(m3, m1)
        SHA1_GROUP(e0, e1, m2, 2) SHA1_FINISH(m3, m2) SHA1_START(m1, m2) SHA1_ADD(m0, m2)
        SHA1_GROUP(e1, e0, m3, 3) SHA1_FINISH(m0, m3) SHA1_START(m2, m3) SHA1_ADD(m1, m3)
        SHA1_GROUP(e0, e1, m0, 3) SHA1_FINISH(m1, m0) SHA1_START(m3, m0) SHA1_ADD(m2, m0)
        // From here on no later group needs starting: m0..m3 keep W[64]..W[79].
        SHA1_GROUP(e1, e0, m1, 3) SHA1_FINISH(m2, m1)                    SHA1_ADD(m3, m1)
        SHA1_GROUP(e0, e1, m2, 3) SHA1_FINISH(m3, m2)
        SHA1_GROUP(e1, e0, m3, 3)

        // The fifth word's sum goes through sha1nexte as well, which rotates the last a first.
        e0 = _mm_sha1nexte_epu32(e0, eBefore);
        // clang-format on
        abcd = _mm_add_epi32(abcd, abcdBefore);
        if (scheduleOut != nullptr) {
            // Lowest lane first: W[64] to the lowest address.
            __m128i* out = reinterpret_cast<__m128i*>(scheduleOut + 64 * k);
            _mm_storeu_si128(out, _mm_shuffle_epi32(m0, 0x1B));
            _mm_storeu_si128(out + 1, _mm_shuffle_epi32(m1, 0x1B));
            _mm_storeu_si128(out + 2, _mm_shuffle_epi32(m2, 0x1B));
            _mm_storeu_si128(out + 3, _mm_shuffle_epi32(m3, 0x1B));
        }
    }
    _mm_storeu_si128(reinterpret_cast<__m128i*>(state), _mm_shuffle_epi32(abcd, 0x1B));
    state[4] = uint32_t(_mm_cvtsi128_si32(_mm_srli_si128(e0, 12)));
}

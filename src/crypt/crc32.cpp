// crypt/crc32.cpp - CRC-32 over lookup tables (slicing-by-16), and by carry-less multiplication
// where the processor has it.
//
// Table 0 is the classic byte table; table k holds the register contribution of a byte that still
// has k more bytes to pass, so sixteen independent lookups advance the register by sixteen bytes
// at once. Sixteen beat eight by about 1.4 times in crypt_bench (2026-12-13, x86-64 host); the
// tables take 16 KiB of zeroed static storage, nothing in the executable file. They are built on
// first use; the ready flag is published with release order so that a thread of the archiver that
// sees it also sees the finished tables (a racing builder writes equal values).
//
// The carry-less path folds four 16-byte lanes of the message forward 64 bytes at a time with
// multiplications by x^n mod P, then folds the lanes into one and reduces it to the 32-bit register
// (a Barrett reduction). Its constants are computed here from the polynomial.
#include "crypt/crc32.h"

#include <cpuid.h>
#include <emmintrin.h>
#include <wmmintrin.h>

#include <atomic>

#include "crypt/byte_order.h"

namespace {

constexpr uint32_t CRC32_POLY = 0xEDB88320u;
constexpr int CRC_SLICES = 16;

uint32_t crcTables[CRC_SLICES][256];
std::atomic<bool> crcTablesReady;

void BuildCrcTables() {
    for (uint32_t i = 0; i < 256; i++) {
        uint32_t c = i;
        for (int bit = 0; bit < 8; bit++)
            c = (c >> 1) ^ (CRC32_POLY & (0u - (c & 1)));
        crcTables[0][i] = c;
    }
    for (uint32_t i = 0; i < 256; i++) {
        for (int k = 1; k < CRC_SLICES; k++) {
            uint32_t prev = crcTables[k - 1][i];
            crcTables[k][i] = (prev >> 8) ^ crcTables[0][prev & 0xFF];
        }
    }
    crcTablesReady.store(true, std::memory_order_release);
}

// The register works in reflected bit order (x^0 in bit 31 of the polynomial's bits); the
// constants are found in the natural order, where the polynomial is P = x^32 + reflect(POLY).
constexpr uint32_t Reflect32(uint32_t v) {
    uint32_t r = 0;
    for (int i = 0; i < 32; i++)
        r |= ((v >> i) & 1) << (31 - i);
    return r;
}
constexpr uint64_t P_LOW = Reflect32(CRC32_POLY);

// x^n mod P, reflected and shifted to the 33-bit form that the multiplication takes.
constexpr uint64_t FoldConstant(int n) {
    uint64_t r = 1;
    for (int i = 0; i < n; i++) {
        r <<= 1;
        if (r >> 32) r ^= uint64_t{1} << 32 | P_LOW;
    }
    return uint64_t{Reflect32(uint32_t(r))} << 1;
}
// floor(x^64 / P), a 33-bit quotient, reflected over its 33 bits: the Barrett multiplier.
constexpr uint64_t BarrettQuotient() {
    uint64_t remainder = 0;  // the bits of x^64 brought down so far, minus multiples of P
    uint64_t quotient = 0;
    for (int bit = 64; bit >= 0; bit--) {
        remainder = remainder << 1 | (bit == 64 ? 1 : 0);
        quotient <<= 1;
        if (remainder >> 32) {
            remainder ^= uint64_t{1} << 32 | P_LOW;
            quotient |= 1;
        }
    }
    return uint64_t{Reflect32(uint32_t(quotient))} << 1 | quotient >> 32;
}
// P reflected over its 33 bits.
constexpr uint64_t P_REFLECTED = uint64_t{CRC32_POLY} << 1 | 1;

// A lane moves forward by 128 bits times the lane count: 4 lanes of 128 bits fold across 512,
// the low half of a lane 32 bits further than the high half, which ends 32 bits short of a whole
// 64-bit half (the register's 32 zero bits).
constexpr uint64_t FOLD_512_LOW = FoldConstant(4 * 128 + 32);
constexpr uint64_t FOLD_512_HIGH = FoldConstant(4 * 128 - 32);
constexpr uint64_t FOLD_128_LOW = FoldConstant(128 + 32);
constexpr uint64_t FOLD_128_HIGH = FoldConstant(128 - 32);
constexpr uint64_t FOLD_64 = FoldConstant(64);
constexpr uint64_t BARRETT_QUOTIENT = BarrettQuotient();

// Below this many bytes the tables are as fast, with nothing to set up.
constexpr size_t CARRYLESS_MIN_BYTES = 64;

#define KVO_CLMUL_TARGET __attribute__((target("pclmul,sse2")))

// The lane times x^n (its low half by the low constant, its high half by the high one), plus the
// 16 bytes that follow n bits on.
KVO_CLMUL_TARGET inline __m128i Fold(__m128i lane, __m128i constants, __m128i next) {
    const __m128i low = _mm_clmulepi64_si128(lane, constants, 0x00);
    const __m128i high = _mm_clmulepi64_si128(lane, constants, 0x11);
    return _mm_xor_si128(_mm_xor_si128(low, high), next);
}

KVO_CLMUL_TARGET inline __m128i Load16(const uint8_t* p) {
    return _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
}

// 0 unknown, then 1 with the instructions, 2 without.
std::atomic<int> carrylessChoice;

bool UseCarryless() {
    int choice = carrylessChoice.load(std::memory_order_relaxed);
    if (choice == 0) {
        choice = CpuHasCarrylessMultiply() ? 1 : 2;
        carrylessChoice.store(choice, std::memory_order_relaxed);
    }
    return choice == 1;
}

}  // namespace

uint32_t Crc32UpdateWithTables(uint32_t reg, const void* data, size_t size) {
    if (!crcTablesReady.load(std::memory_order_acquire)) BuildCrcTables();
    const uint8_t* p = static_cast<const uint8_t*>(data);
    // Byte steps until the pointer is 4-aligned keep the word loads cheap on every target.
    while (size > 0 && (reinterpret_cast<uintptr_t>(p) & 3) != 0) {
        reg = (reg >> 8) ^ crcTables[0][(reg ^ *p++) & 0xFF];
        size--;
    }
    const uint32_t(*t)[256] = crcTables;
    while (size >= 16) {
        uint32_t w0 = LoadLe32(p) ^ reg;
        uint32_t w1 = LoadLe32(p + 4);
        uint32_t w2 = LoadLe32(p + 8);
        uint32_t w3 = LoadLe32(p + 12);
        reg = t[15][w0 & 0xFF] ^ t[14][(w0 >> 8) & 0xFF] ^ t[13][(w0 >> 16) & 0xFF] ^
              t[12][w0 >> 24] ^ t[11][w1 & 0xFF] ^ t[10][(w1 >> 8) & 0xFF] ^
              t[9][(w1 >> 16) & 0xFF] ^ t[8][w1 >> 24] ^ t[7][w2 & 0xFF] ^ t[6][(w2 >> 8) & 0xFF] ^
              t[5][(w2 >> 16) & 0xFF] ^ t[4][w2 >> 24] ^ t[3][w3 & 0xFF] ^ t[2][(w3 >> 8) & 0xFF] ^
              t[1][(w3 >> 16) & 0xFF] ^ t[0][w3 >> 24];
        p += 16;
        size -= 16;
    }
    while (size > 0) {
        reg = (reg >> 8) ^ crcTables[0][(reg ^ *p++) & 0xFF];
        size--;
    }
    return reg;
}

bool CpuHasCarrylessMultiply() {
    unsigned eax, ebx, ecx, edx;
    if (!__get_cpuid(1, &eax, &ebx, &ecx, &edx)) return false;
    return (ecx & bit_PCLMUL) != 0 && (edx & bit_SSE2) != 0;
}

// force_align_arg_pointer: callers on 32-bit Windows keep the stack 4-byte aligned only, and the
// vectors spilled to it need 16.
KVO_CLMUL_TARGET __attribute__((force_align_arg_pointer)) uint32_t Crc32UpdateWithCarrylessMultiply(
    uint32_t reg, const void* data, size_t size) {
    const uint8_t* p = static_cast<const uint8_t*>(data);
    if (size < CARRYLESS_MIN_BYTES) return Crc32UpdateWithTables(reg, p, size);
    const __m128i fold512 = _mm_set_epi64x(int64_t(FOLD_512_HIGH), int64_t(FOLD_512_LOW));
    const __m128i fold128 = _mm_set_epi64x(int64_t(FOLD_128_HIGH), int64_t(FOLD_128_LOW));
    __m128i lane0 = _mm_xor_si128(Load16(p), _mm_cvtsi32_si128(int(reg)));
    __m128i lane1 = Load16(p + 16);
    __m128i lane2 = Load16(p + 32);
    __m128i lane3 = Load16(p + 48);
    p += 64;
    size -= 64;
    for (; size >= 64; p += 64, size -= 64) {
        lane0 = Fold(lane0, fold512, Load16(p));
        lane1 = Fold(lane1, fold512, Load16(p + 16));
        lane2 = Fold(lane2, fold512, Load16(p + 32));
        lane3 = Fold(lane3, fold512, Load16(p + 48));
    }
    __m128i x = Fold(Fold(Fold(lane0, fold128, lane1), fold128, lane2), fold128, lane3);
    for (; size >= 16; p += 16, size -= 16)
        x = Fold(x, fold128, Load16(p));

    // 128 bits to 64 (with the register's 32 zero bits appended), then to 32 bits plus the
    // remainder's share, then the Barrett reduction modulo P.
    const __m128i low32 = _mm_set_epi32(0, 0, 0, -1);
    x = _mm_xor_si128(_mm_srli_si128(x, 8), _mm_clmulepi64_si128(x, fold128, 0x10));
    x = _mm_xor_si128(
        _mm_srli_si128(x, 4),
        _mm_clmulepi64_si128(_mm_and_si128(x, low32), _mm_set_epi64x(0, int64_t(FOLD_64)), 0x00));
    const __m128i barrett = _mm_set_epi64x(int64_t(BARRETT_QUOTIENT), int64_t(P_REFLECTED));
    __m128i t = _mm_clmulepi64_si128(_mm_and_si128(x, low32), barrett, 0x10);
    t = _mm_clmulepi64_si128(_mm_and_si128(t, low32), barrett, 0x00);
    reg = uint32_t(_mm_cvtsi128_si32(_mm_srli_si128(_mm_xor_si128(x, t), 4)));
    return Crc32UpdateWithTables(reg, p, size);
}

uint32_t Crc32Update(uint32_t reg, const void* data, size_t size) {
    if (size >= CARRYLESS_MIN_BYTES && UseCarryless())
        return Crc32UpdateWithCarrylessMultiply(reg, data, size);
    return Crc32UpdateWithTables(reg, data, size);
}

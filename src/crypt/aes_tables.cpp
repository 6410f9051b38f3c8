// crypt/aes_tables.cpp - AES tables computed from the field, and the AES-128 key schedule.
#include "crypt/aes_tables.h"

#include <atomic>

namespace {

// One table set for the whole process: AesDecryptTables fills the S-boxes and invRound, and
// AesEncryptTables adds fwdRound on top of them.
AesTables aesTables;
// Each flag is stored with release order only after its tables are written, so a reader whose
// acquire load sees true also sees the finished tables.
std::atomic<bool> decryptTablesReady;
std::atomic<bool> encryptTablesReady;

// Multiplication by x modulo 0x11B: for example 0x80 shifts to 0x100, truncates to 0x00, and is
// folded back to 0x1B.
inline uint8_t Xtime(uint8_t x) {
    return uint8_t((x << 1) ^ ((x & 0x80) ? 0x1B : 0));
}

// Shift-and-add multiplication: each set bit of y adds the matching power-of-x multiple of x, so
// GfMul(s, 3) is s ^ Xtime(s).
uint8_t GfMul(uint8_t x, uint8_t y) {
    uint8_t product = 0;
    while (y) {
        if (y & 1) product ^= x;
        x = Xtime(x);
        y >>= 1;
    }
    return product;
}

inline uint32_t Ror8(uint32_t x) {
    return (x >> 8) | (x << 24);
}

inline uint32_t Column(uint8_t b0, uint8_t b1, uint8_t b2, uint8_t b3) {
    return uint32_t(b0) << 24 | uint32_t(b1) << 16 | uint32_t(b2) << 8 | b3;
}

void BuildSboxes() {
    // Walk the multiplicative group with generator 3 to get powers and logarithms, then take the
    // inverse of x as 3^(255 - log x) and apply the affine map.
    uint8_t power[255];
    uint8_t logOf[256] = {};
    uint8_t x = 1;
    for (int i = 0; i < 255; i++) {
        power[i] = x;
        logOf[x] = uint8_t(i);
        // Multiplying by 3 (x ^ 2x) steps through all 255 nonzero elements, for example 1, 3, 5,
        // 15.
        x = uint8_t(x ^ Xtime(x));
    }
    for (int v = 0; v < 256; v++) {
        // The modulo maps v = 1 (log 0) to power[0] = 1. Zero has no inverse and is taken as 0, so
        // sbox[0] comes out as 0x63.
        uint8_t inverse = v == 0 ? 0 : power[(255 - logOf[v]) % 255];
        uint8_t s = inverse;
        for (int k = 1; k <= 4; k++) s ^= uint8_t((inverse << k) | (inverse >> (8 - k)));
        s ^= 0x63;
        aesTables.sbox[v] = s;
        aesTables.invSbox[s] = uint8_t(v);
    }
}

}  // namespace

const AesTables& AesDecryptTables() {
    if (decryptTablesReady.load(std::memory_order_acquire)) return aesTables;
    BuildSboxes();
    for (int v = 0; v < 256; v++) {
        uint8_t s = aesTables.invSbox[v];
        // The InvMixColumns coefficients 0E, 09, 0D, 0B are applied to invSbox[v]. Each Ror8 moves
        // the word one row down for table r.
        uint32_t word = Column(GfMul(s, 0x0E), GfMul(s, 0x09), GfMul(s, 0x0D), GfMul(s, 0x0B));
        for (int r = 0; r < 4; r++, word = Ror8(word)) aesTables.invRound[r][v] = word;
    }
    decryptTablesReady.store(true, std::memory_order_release);
    return aesTables;
}

const AesTables& AesEncryptTables() {
    if (encryptTablesReady.load(std::memory_order_acquire)) return aesTables;
    AesDecryptTables();
    for (int v = 0; v < 256; v++) {
        uint8_t s = aesTables.sbox[v];
        uint32_t word = Column(GfMul(s, 2), s, s, GfMul(s, 3));
        for (int r = 0; r < 4; r++, word = Ror8(word)) aesTables.fwdRound[r][v] = word;
    }
    encryptTablesReady.store(true, std::memory_order_release);
    return aesTables;
}

void AesExpandKey(const uint8_t key[AES_KEY_BYTES], uint32_t roundKeys[AES_ROUND_KEY_WORDS]) {
    const uint8_t* sbox = AesDecryptTables().sbox;
    for (int i = 0; i < 4; i++)
        roundKeys[i] = Column(key[4 * i], key[4 * i + 1], key[4 * i + 2], key[4 * i + 3]);
    uint8_t roundConstant = 1;
    for (int i = 4; i < AES_ROUND_KEY_WORDS; i++) {
        uint32_t t = roundKeys[i - 1];
        if (i % 4 == 0) {
            // RotWord, SubWord, then the round constant in the first byte.
            t = Column(sbox[(t >> 16) & 0xFF], sbox[(t >> 8) & 0xFF], sbox[t & 0xFF],
                       sbox[t >> 24]);
            t ^= uint32_t(roundConstant) << 24;
            // Xtime gives the round constants 1, 2, 4, …, 0x80, then 0x1B and 0x36 for the last
            // two.
            roundConstant = Xtime(roundConstant);
        }
        roundKeys[i] = roundKeys[i - 4] ^ t;
    }
}

// crypt/aes_decryptor.cpp - the AES-128 inverse cipher over table lookups, chained in CBC mode.
#include "crypt/aes_decryptor.h"

#include <cstring>

#include "crypt/byte_order.h"
#include "crypt/wipe.h"

namespace {

// InvMixColumns of one column, through the inverse round tables: they apply InvSubBytes first,
// so the column's bytes go through the forward S-box to cancel it.
inline uint32_t InvMixColumn(const AesTables& t, uint32_t w) {
    return t.invRound[0][t.sbox[w >> 24]] ^ t.invRound[1][t.sbox[(w >> 16) & 0xFF]] ^
           t.invRound[2][t.sbox[(w >> 8) & 0xFF]] ^ t.invRound[3][t.sbox[w & 0xFF]];
}

// One inverse round on the column words s0..s3 into t0..t3. Row r of a column comes from the
// column r places to its right (inverse ShiftRows); each table lookup does InvSubBytes and that
// row's share of InvMixColumns. A macro, so that every round of the unrolled cipher keeps its
// state in named locals the compiler can hold in registers.
#define KVO_INV_ROUND(t, s, k)                                                               \
    do {                                                                                     \
        t##0 = td[0][s##0 >> 24] ^ td[1][(s##3 >> 16) & 0xFF] ^ td[2][(s##2 >> 8) & 0xFF] ^ \
               td[3][s##1 & 0xFF] ^ (k)[0];                                                  \
        t##1 = td[0][s##1 >> 24] ^ td[1][(s##0 >> 16) & 0xFF] ^ td[2][(s##3 >> 8) & 0xFF] ^ \
               td[3][s##2 & 0xFF] ^ (k)[1];                                                  \
        t##2 = td[0][s##2 >> 24] ^ td[1][(s##1 >> 16) & 0xFF] ^ td[2][(s##0 >> 8) & 0xFF] ^ \
               td[3][s##3 & 0xFF] ^ (k)[2];                                                  \
        t##3 = td[0][s##3 >> 24] ^ td[1][(s##2 >> 16) & 0xFF] ^ td[2][(s##1 >> 8) & 0xFF] ^ \
               td[3][s##0 & 0xFF] ^ (k)[3];                                                  \
    } while (0)

// One column of the last round, which has no InvMixColumns: InvSubBytes and inverse ShiftRows
// of the bytes that a, b, c and d hold in rows 0..3.
inline uint32_t LastColumn(const uint8_t* inv, uint32_t a, uint32_t b, uint32_t c, uint32_t d) {
    return uint32_t(inv[a >> 24]) << 24 | uint32_t(inv[(b >> 16) & 0xFF]) << 16 |
           uint32_t(inv[(c >> 8) & 0xFF]) << 8 | inv[d & 0xFF];
}

// The inverse cipher on one block held as four column words, rounds unrolled.
inline void DecryptWords(const AesTables& t, const uint32_t* rk, uint32_t block[4]) {
    const uint32_t(*td)[256] = t.invRound;
    uint32_t s0 = block[0] ^ rk[40], s1 = block[1] ^ rk[41];
    uint32_t s2 = block[2] ^ rk[42], s3 = block[3] ^ rk[43];
    uint32_t t0, t1, t2, t3;
    KVO_INV_ROUND(t, s, rk + 36);
    KVO_INV_ROUND(s, t, rk + 32);
    KVO_INV_ROUND(t, s, rk + 28);
    KVO_INV_ROUND(s, t, rk + 24);
    KVO_INV_ROUND(t, s, rk + 20);
    KVO_INV_ROUND(s, t, rk + 16);
    KVO_INV_ROUND(t, s, rk + 12);
    KVO_INV_ROUND(s, t, rk + 8);
    KVO_INV_ROUND(t, s, rk + 4);
    const uint8_t* inv = t.invSbox;
    block[0] = LastColumn(inv, t0, t3, t2, t1) ^ rk[0];
    block[1] = LastColumn(inv, t1, t0, t3, t2) ^ rk[1];
    block[2] = LastColumn(inv, t2, t1, t0, t3) ^ rk[2];
    block[3] = LastColumn(inv, t3, t2, t1, t0) ^ rk[3];
}

// The inverse cipher on two blocks at once. CBC decryption needs no block's result for the
// next, so the two run interleaved: a round's lookups wait on the previous round's loads, and a
// second independent block gives the processor work to overlap with them (about a third faster
// on x86-64 and i686 alike).
inline void DecryptPair(const AesTables& t, const uint32_t* rk, uint32_t a[4], uint32_t b[4]) {
    const uint32_t(*td)[256] = t.invRound;
    uint32_t s0 = a[0] ^ rk[40], s1 = a[1] ^ rk[41], s2 = a[2] ^ rk[42], s3 = a[3] ^ rk[43];
    uint32_t u0 = b[0] ^ rk[40], u1 = b[1] ^ rk[41], u2 = b[2] ^ rk[42], u3 = b[3] ^ rk[43];
    uint32_t t0, t1, t2, t3, v0, v1, v2, v3;
    KVO_INV_ROUND(t, s, rk + 36);
    KVO_INV_ROUND(v, u, rk + 36);
    KVO_INV_ROUND(s, t, rk + 32);
    KVO_INV_ROUND(u, v, rk + 32);
    KVO_INV_ROUND(t, s, rk + 28);
    KVO_INV_ROUND(v, u, rk + 28);
    KVO_INV_ROUND(s, t, rk + 24);
    KVO_INV_ROUND(u, v, rk + 24);
    KVO_INV_ROUND(t, s, rk + 20);
    KVO_INV_ROUND(v, u, rk + 20);
    KVO_INV_ROUND(s, t, rk + 16);
    KVO_INV_ROUND(u, v, rk + 16);
    KVO_INV_ROUND(t, s, rk + 12);
    KVO_INV_ROUND(v, u, rk + 12);
    KVO_INV_ROUND(s, t, rk + 8);
    KVO_INV_ROUND(u, v, rk + 8);
    KVO_INV_ROUND(t, s, rk + 4);
    KVO_INV_ROUND(v, u, rk + 4);
    const uint8_t* inv = t.invSbox;
    a[0] = LastColumn(inv, t0, t3, t2, t1) ^ rk[0];
    a[1] = LastColumn(inv, t1, t0, t3, t2) ^ rk[1];
    a[2] = LastColumn(inv, t2, t1, t0, t3) ^ rk[2];
    a[3] = LastColumn(inv, t3, t2, t1, t0) ^ rk[3];
    b[0] = LastColumn(inv, v0, v3, v2, v1) ^ rk[0];
    b[1] = LastColumn(inv, v1, v0, v3, v2) ^ rk[1];
    b[2] = LastColumn(inv, v2, v1, v0, v3) ^ rk[2];
    b[3] = LastColumn(inv, v3, v2, v1, v0) ^ rk[3];
}

#undef KVO_INV_ROUND

}  // namespace

AesDecryptor::~AesDecryptor() {
    WipeSecret(this, sizeof *this);
}

void StartDecryption(AesDecryptor& decryptor) {
    const AesTables& t = AesDecryptTables();
    memcpy(decryptor.chain, decryptor.derivedIv, AES_BLOCK_BYTES);
    AesExpandKey(decryptor.derivedKey, decryptor.roundKeys);
    for (int i = 4; i < 4 * AES_ROUNDS; i++)
        decryptor.roundKeys[i] = InvMixColumn(t, decryptor.roundKeys[i]);
    decryptor.decrypting = true;
}

int DecryptBlocks(AesDecryptor& decryptor, uint8_t* data, int length) {
    if (!data || length <= 0 || !decryptor.decrypting) return 0;
    const AesTables& t = AesDecryptTables();
    int blocksBytes = length & ~(AES_BLOCK_BYTES - 1);
    // Keys and chain go to locals: stores through the byte pointer could alias the decryptor's
    // arrays and would otherwise make the compiler reload them for every block.
    uint32_t roundKeys[AES_ROUND_KEY_WORDS];
    memcpy(roundKeys, decryptor.roundKeys, sizeof roundKeys);
    uint32_t chain[4];
    for (int i = 0; i < 4; i++) chain[i] = LoadBe32(decryptor.chain + 4 * i);
    int at = 0;
    for (; at + 2 * AES_BLOCK_BYTES <= blocksBytes; at += 2 * AES_BLOCK_BYTES) {
        uint8_t* bytes = data + at;
        uint32_t first[4], second[4], firstCipher[4], secondCipher[4];
        for (int i = 0; i < 4; i++) {
            first[i] = firstCipher[i] = LoadBe32(bytes + 4 * i);
            second[i] = secondCipher[i] = LoadBe32(bytes + AES_BLOCK_BYTES + 4 * i);
        }
        DecryptPair(t, roundKeys, first, second);
        for (int i = 0; i < 4; i++) {
            StoreBe32(bytes + 4 * i, first[i] ^ chain[i]);
            StoreBe32(bytes + AES_BLOCK_BYTES + 4 * i, second[i] ^ firstCipher[i]);
            chain[i] = secondCipher[i];
        }
    }
    if (at < blocksBytes) {
        uint8_t* bytes = data + at;
        uint32_t cipher[4];
        uint32_t words[4];
        for (int i = 0; i < 4; i++) words[i] = cipher[i] = LoadBe32(bytes + 4 * i);
        DecryptWords(t, roundKeys, words);
        for (int i = 0; i < 4; i++) {
            StoreBe32(bytes + 4 * i, words[i] ^ chain[i]);
            chain[i] = cipher[i];
        }
    }
    for (int i = 0; i < 4; i++) StoreBe32(decryptor.chain + 4 * i, chain[i]);
    WipeSecret(roundKeys, sizeof roundKeys);
    return blocksBytes;
}

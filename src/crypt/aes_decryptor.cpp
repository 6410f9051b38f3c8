// crypt/aes_decryptor.cpp - the AES-128 inverse cipher over table lookups, chained in CBC mode.
#include "crypt/aes_decryptor.h"

#include <cstring>

#include "crypt/wipe.h"

namespace {

inline uint32_t LoadBe32(const uint8_t* p) {
    return uint32_t(p[0]) << 24 | uint32_t(p[1]) << 16 | uint32_t(p[2]) << 8 | uint32_t(p[3]);
}

inline void StoreBe32(uint8_t* p, uint32_t v) {
    p[0] = uint8_t(v >> 24);
    p[1] = uint8_t(v >> 16);
    p[2] = uint8_t(v >> 8);
    p[3] = uint8_t(v);
}

// InvMixColumns of one column, through the inverse round tables: they apply InvSubBytes first,
// so the column's bytes go through the forward S-box to cancel it.
inline uint32_t InvMixColumn(const AesTables& t, uint32_t w) {
    return t.invRound[0][t.sbox[w >> 24]] ^ t.invRound[1][t.sbox[(w >> 16) & 0xFF]] ^
           t.invRound[2][t.sbox[(w >> 8) & 0xFF]] ^ t.invRound[3][t.sbox[w & 0xFF]];
}

void DecryptBlock(const AesTables& t, const uint32_t* rk, const uint8_t in[16], uint8_t out[16]) {
    const uint32_t(*td)[256] = t.invRound;
    uint32_t s0 = LoadBe32(in) ^ rk[40];
    uint32_t s1 = LoadBe32(in + 4) ^ rk[41];
    uint32_t s2 = LoadBe32(in + 8) ^ rk[42];
    uint32_t s3 = LoadBe32(in + 12) ^ rk[43];
    for (int round = AES_ROUNDS - 1; round >= 1; round--) {
        const uint32_t* k = rk + 4 * round;
        uint32_t t0 = td[0][s0 >> 24] ^ td[1][(s3 >> 16) & 0xFF] ^ td[2][(s2 >> 8) & 0xFF] ^
                      td[3][s1 & 0xFF] ^ k[0];
        uint32_t t1 = td[0][s1 >> 24] ^ td[1][(s0 >> 16) & 0xFF] ^ td[2][(s3 >> 8) & 0xFF] ^
                      td[3][s2 & 0xFF] ^ k[1];
        uint32_t t2 = td[0][s2 >> 24] ^ td[1][(s1 >> 16) & 0xFF] ^ td[2][(s0 >> 8) & 0xFF] ^
                      td[3][s3 & 0xFF] ^ k[2];
        uint32_t t3 = td[0][s3 >> 24] ^ td[1][(s2 >> 16) & 0xFF] ^ td[2][(s1 >> 8) & 0xFF] ^
                      td[3][s0 & 0xFF] ^ k[3];
        s0 = t0;
        s1 = t1;
        s2 = t2;
        s3 = t3;
    }
    const uint8_t* inv = t.invSbox;
    auto last = [inv](uint32_t a, uint32_t b, uint32_t c, uint32_t d) {
        return uint32_t(inv[a >> 24]) << 24 | uint32_t(inv[(b >> 16) & 0xFF]) << 16 |
               uint32_t(inv[(c >> 8) & 0xFF]) << 8 | inv[d & 0xFF];
    };
    StoreBe32(out, last(s0, s3, s2, s1) ^ rk[0]);
    StoreBe32(out + 4, last(s1, s0, s3, s2) ^ rk[1]);
    StoreBe32(out + 8, last(s2, s1, s0, s3) ^ rk[2]);
    StoreBe32(out + 12, last(s3, s2, s1, s0) ^ rk[3]);
}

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
    uint8_t cipherBlock[AES_BLOCK_BYTES];
    for (int at = 0; at < blocksBytes; at += AES_BLOCK_BYTES) {
        uint8_t* block = data + at;
        memcpy(cipherBlock, block, AES_BLOCK_BYTES);
        DecryptBlock(t, decryptor.roundKeys, block, block);
        for (int i = 0; i < AES_BLOCK_BYTES; i++) block[i] ^= decryptor.chain[i];
        memcpy(decryptor.chain, cipherBlock, AES_BLOCK_BYTES);
    }
    return blocksBytes;
}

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

// The inverse cipher on one block held as four column words.
inline void DecryptWords(const AesTables& t, const uint32_t* rk, uint32_t block[4]) {
    const uint32_t(*td)[256] = t.invRound;
    uint32_t s0 = block[0] ^ rk[40];
    uint32_t s1 = block[1] ^ rk[41];
    uint32_t s2 = block[2] ^ rk[42];
    uint32_t s3 = block[3] ^ rk[43];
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
    block[0] = last(s0, s3, s2, s1) ^ rk[0];
    block[1] = last(s1, s0, s3, s2) ^ rk[1];
    block[2] = last(s2, s1, s0, s3) ^ rk[2];
    block[3] = last(s3, s2, s1, s0) ^ rk[3];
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
    // Keys and chain go to locals: stores through the byte pointer could alias the decryptor's
    // arrays and would otherwise make the compiler reload them for every block.
    uint32_t roundKeys[AES_ROUND_KEY_WORDS];
    memcpy(roundKeys, decryptor.roundKeys, sizeof roundKeys);
    uint32_t chain[4];
    for (int i = 0; i < 4; i++) chain[i] = LoadBe32(decryptor.chain + 4 * i);
    for (int at = 0; at < blocksBytes; at += AES_BLOCK_BYTES) {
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

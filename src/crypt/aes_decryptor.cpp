// crypt/aes_decryptor.cpp - the AES-128 inverse cipher over table lookups, chained in CBC mode,
// and the choice between it and the AES instructions.
#include "crypt/aes_decryptor.h"

#include <atomic>
#include <cstring>

#include "crypt/aes_cbc.h"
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
// row's share of InvMixColumns. A macro, so that each round keeps its state in named locals the
// compiler can hold in registers.
#define KVO_INV_ROUND(t, s, k)                                                              \
    do {                                                                                    \
        t##0 = td[0][s##0 >> 24] ^ td[1][(s##3 >> 16) & 0xFF] ^ td[2][(s##2 >> 8) & 0xFF] ^ \
               td[3][s##1 & 0xFF] ^ (k)[0];                                                 \
        t##1 = td[0][s##1 >> 24] ^ td[1][(s##0 >> 16) & 0xFF] ^ td[2][(s##3 >> 8) & 0xFF] ^ \
               td[3][s##2 & 0xFF] ^ (k)[1];                                                 \
        t##2 = td[0][s##2 >> 24] ^ td[1][(s##1 >> 16) & 0xFF] ^ td[2][(s##0 >> 8) & 0xFF] ^ \
               td[3][s##3 & 0xFF] ^ (k)[2];                                                 \
        t##3 = td[0][s##3 >> 24] ^ td[1][(s##2 >> 16) & 0xFF] ^ td[2][(s##1 >> 8) & 0xFF] ^ \
               td[3][s##0 & 0xFF] ^ (k)[3];                                                 \
    } while (0)

// One column of the last round, which has no InvMixColumns: InvSubBytes and inverse ShiftRows
// of the bytes that a, b, c and d hold in rows 0..3.
inline uint32_t LastColumn(const uint8_t* inv, uint32_t a, uint32_t b, uint32_t c, uint32_t d) {
    return uint32_t(inv[a >> 24]) << 24 | uint32_t(inv[(b >> 16) & 0xFF]) << 16 |
           uint32_t(inv[(c >> 8) & 0xFF]) << 8 | inv[d & 0xFF];
}

// The inverse cipher on two blocks at once. CBC decryption needs no block's result for the
// next, so the two run interleaved: a round's lookups wait on the previous round's loads, and a
// second independent block gives the processor work to overlap with them (about a third faster
// on x86-64 and i686 alike). The rounds run in a loop of two, not unrolled: processors that take
// this path are old, and the unrolled form cost the module 7 KiB.
inline void DecryptPair(const AesTables& t, const uint32_t* rk, uint32_t a[4], uint32_t b[4]) {
    const uint32_t(*td)[256] = t.invRound;
    uint32_t s0 = a[0] ^ rk[40], s1 = a[1] ^ rk[41], s2 = a[2] ^ rk[42], s3 = a[3] ^ rk[43];
    uint32_t u0 = b[0] ^ rk[40], u1 = b[1] ^ rk[41], u2 = b[2] ^ rk[42], u3 = b[3] ^ rk[43];
    uint32_t t0, t1, t2, t3, v0, v1, v2, v3;
    // Rounds with keys 36, 32, ..., 8 in pairs, then the ninth with key 4.
    for (const uint32_t* k = rk + 36; k != rk + 4; k -= 8) {
        KVO_INV_ROUND(t, s, k);
        KVO_INV_ROUND(v, u, k);
        KVO_INV_ROUND(s, t, k - 4);
        KVO_INV_ROUND(u, v, k - 4);
    }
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

void DecryptCbcWithTables(const uint32_t roundKeys[AES_ROUND_KEY_WORDS],
                          uint8_t chainBytes[AES_BLOCK_BYTES], uint8_t* data, size_t blocks) {
    const AesTables& t = AesDecryptTables();
    // Keys and chain go to locals: stores through the byte pointer could alias the caller's
    // arrays and would otherwise make the compiler reload them for every block.
    uint32_t keys[AES_ROUND_KEY_WORDS];
    memcpy(keys, roundKeys, sizeof keys);
    uint32_t chain[4];
    for (int i = 0; i < 4; i++)
        chain[i] = LoadBe32(chainBytes + 4 * i);
    for (size_t at = 0; at < blocks; at += 2) {
        uint8_t* bytes = data + at * AES_BLOCK_BYTES;
        // A last odd block goes through the pair as both halves; the second result is dropped.
        uint8_t* secondBytes = at + 1 < blocks ? bytes + AES_BLOCK_BYTES : bytes;
        uint32_t first[4], second[4], firstCipher[4], secondCipher[4];
        for (int i = 0; i < 4; i++) {
            first[i] = firstCipher[i] = LoadBe32(bytes + 4 * i);
            second[i] = secondCipher[i] = LoadBe32(secondBytes + 4 * i);
        }
        DecryptPair(t, keys, first, second);
        for (int i = 0; i < 4; i++)
            StoreBe32(bytes + 4 * i, first[i] ^ chain[i]);
        if (secondBytes == bytes) {
            for (int i = 0; i < 4; i++)
                chain[i] = firstCipher[i];
            break;
        }
        for (int i = 0; i < 4; i++) {
            StoreBe32(secondBytes + 4 * i, second[i] ^ firstCipher[i]);
            chain[i] = secondCipher[i];
        }
    }
    for (int i = 0; i < 4; i++)
        StoreBe32(chainBytes + 4 * i, chain[i]);
    WipeSecret(keys, sizeof keys);
}

CbcDecryptLoop ChosenCbcDecryptLoop() {
    // Asked once; a second thread racing the first store would only store the same answer.
    static std::atomic<CbcDecryptLoop> chosen{nullptr};
    CbcDecryptLoop loop = chosen.load(std::memory_order_relaxed);
    if (loop == nullptr) {
        loop = CpuHasAesInstructions() ? DecryptCbcWithAesInstructions : DecryptCbcWithTables;
        chosen.store(loop, std::memory_order_relaxed);
    }
    return loop;
}

int DecryptBlocks(AesDecryptor& decryptor, uint8_t* data, int length) {
    if (!data || length <= 0 || !decryptor.decrypting) return 0;
    int blocksBytes = length & ~(AES_BLOCK_BYTES - 1);
    ChosenCbcDecryptLoop()(decryptor.roundKeys, decryptor.chain, data,
                           size_t(blocksBytes) / AES_BLOCK_BYTES);
    return blocksBytes;
}

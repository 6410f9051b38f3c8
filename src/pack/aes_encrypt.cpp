// pack/aes_encrypt.cpp - the AES-128 forward cipher over table lookups, chained in CBC mode.
#include "pack/aes_encrypt.h"

#include <cstring>
#include <random>

#include "crypt/byte_order.h"
#include "crypt/wipe.h"
#include "platform/base.h"
#include "unpack/lz_format.h"

namespace {

// The forward cipher on one block held as four column words.
inline void EncryptWords(const AesTables& t, const uint32_t* rk, uint32_t block[4]) {
    // Each of the AES_ROUNDS - 1 full rounds takes one byte from each state word, diagonally (word
    // i's high byte, word i+1's second byte, and so on), so the four te tables perform the byte
    // substitution, row shift and column mixing together before the round key is added.
    const uint32_t(*te)[256] = t.fwdRound;
    uint32_t s0 = block[0] ^ rk[0];
    uint32_t s1 = block[1] ^ rk[1];
    uint32_t s2 = block[2] ^ rk[2];
    uint32_t s3 = block[3] ^ rk[3];
    for (int round = 1; round < AES_ROUNDS; round++) {
        const uint32_t* k = rk + 4 * round;
        uint32_t t0 = te[0][s0 >> 24] ^ te[1][(s1 >> 16) & 0xFF] ^ te[2][(s2 >> 8) & 0xFF] ^
                      te[3][s3 & 0xFF] ^ k[0];
        uint32_t t1 = te[0][s1 >> 24] ^ te[1][(s2 >> 16) & 0xFF] ^ te[2][(s3 >> 8) & 0xFF] ^
                      te[3][s0 & 0xFF] ^ k[1];
        uint32_t t2 = te[0][s2 >> 24] ^ te[1][(s3 >> 16) & 0xFF] ^ te[2][(s0 >> 8) & 0xFF] ^
                      te[3][s1 & 0xFF] ^ k[2];
        uint32_t t3 = te[0][s3 >> 24] ^ te[1][(s0 >> 16) & 0xFF] ^ te[2][(s1 >> 8) & 0xFF] ^
                      te[3][s2 & 0xFF] ^ k[3];
        s0 = t0;
        s1 = t1;
        s2 = t2;
        s3 = t3;
    }
    const uint8_t* sbox = t.sbox;
    // The last round has no column mixing, so it takes the same diagonal bytes straight through
    // the S-box.
    auto last = [sbox](uint32_t a, uint32_t b, uint32_t c, uint32_t d) {
        return uint32_t(sbox[a >> 24]) << 24 | uint32_t(sbox[(b >> 16) & 0xFF]) << 16 |
               uint32_t(sbox[(c >> 8) & 0xFF]) << 8 | sbox[d & 0xFF];
    };
    const uint32_t* k = rk + 4 * AES_ROUNDS;
    block[0] = last(s0, s1, s2, s3) ^ k[0];
    block[1] = last(s1, s2, s3, s0) ^ k[1];
    block[2] = last(s2, s3, s0, s1) ^ k[2];
    block[3] = last(s3, s0, s1, s2) ^ k[3];
}

}  // namespace

// Clears the round keys and the chain so no key material stays in the object's memory once it is
// destroyed.
AesEncryptor::~AesEncryptor() {
    WipeSecret(this, sizeof *this);
}

DerivedKey DeriveEncryptionKey(const char* password, const uint8_t* salt, int unpVersion) {
    KVO_ASSERT(password && password[0] != 0);
    KVO_ASSERT(unpVersion >= UNP_VERSION_29);
    DerivedKey derived;
    // Unpack version 36 and later derive with keepInput true, older ones with false, as the reader
    // does.
    FindOrDeriveKey(password, salt, unpVersion >= UNP_VERSION_36, derived);
    return derived;
}

void StartEncryption(AesEncryptor& encryptor, const DerivedKey& derived) {
    AesEncryptTables();
    AesExpandKey(derived.key, encryptor.roundKeys);
    memcpy(encryptor.chain, derived.iv, AES_BLOCK_BYTES);
}

// CBC: each plaintext block is XORed with the previous ciphertext block and then encrypted; the
// result becomes the chain for the next block.
void EncryptBlocks(AesEncryptor& encryptor, uint8_t* data, size_t size) {
    KVO_ASSERT(size % AES_BLOCK_BYTES == 0);
    const AesTables& t = AesEncryptTables();
    // Local keys and chain: stores through the byte pointer could alias the encryptor's arrays.
    uint32_t roundKeys[AES_ROUND_KEY_WORDS];
    memcpy(roundKeys, encryptor.roundKeys, sizeof roundKeys);
    uint32_t chain[4];
    // The chain and the data are read as big-endian words, the column order that EncryptWords
    // expects.
    for (int i = 0; i < 4; i++) chain[i] = LoadBe32(encryptor.chain + 4 * i);
    for (size_t at = 0; at + AES_BLOCK_BYTES <= size; at += AES_BLOCK_BYTES) {
        uint8_t* bytes = data + at;
        for (int i = 0; i < 4; i++) chain[i] ^= LoadBe32(bytes + 4 * i);
        EncryptWords(t, roundKeys, chain);
        for (int i = 0; i < 4; i++) StoreBe32(bytes + 4 * i, chain[i]);
    }
    // Saving the last ciphertext block lets the next call continue the same stream, so the results
    // match one call over all the bytes.
    for (int i = 0; i < 4; i++) StoreBe32(encryptor.chain + 4 * i, chain[i]);
    // Only the local copy is wiped here; the encryptor keeps its own keys for later calls.
    WipeSecret(roundKeys, sizeof roundKeys);
}

void RandomSalt(uint8_t salt[SALT_BYTES]) {
    // The library's default device reads the kernel's random source on Linux (getentropy or
    // /dev/urandom, or the CPU's random instruction) and RtlGenRandom through rand_s with
    // mingw-w64 (libstdc++ 12); both are always present there.
    std::random_device source;
    // Each draw from the device fills four salt bytes, in host byte order.
    for (int i = 0; i < SALT_BYTES; i += 4) {
        uint32_t word = source();
        memcpy(salt + i, &word, 4);
    }
}

std::vector<uint8_t> EncryptHeader(const std::vector<uint8_t>& header, const char* password,
                                   const uint8_t salt[SALT_BYTES], int unpVersion) {
    // For example, a 37-byte header rounds up to (37 + 15) & ~15 = 48 bytes, so its 11 zero bytes
    // of padding are encrypted along with it.
    std::vector<uint8_t> stored(SALT_BYTES + EncryptedSize(header.size()), 0);
    memcpy(stored.data(), salt, SALT_BYTES);
    if (!header.empty()) memcpy(stored.data() + SALT_BYTES, header.data(), header.size());
    DerivedKey derived = DeriveEncryptionKey(password, salt, unpVersion);
    AesEncryptor encryptor;
    StartEncryption(encryptor, derived);
    // The derived key is no longer needed once it has been expanded; the encryptor's destructor
    // clears the round keys when the function returns.
    WipeSecret(&derived, sizeof derived);
    EncryptBlocks(encryptor, stored.data() + SALT_BYTES, stored.size() - SALT_BYTES);
    return stored;
}

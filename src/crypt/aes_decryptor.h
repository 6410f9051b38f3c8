// crypt/aes_decryptor.h - AES-128 decryption in CBC mode, in place, in whole 16-byte blocks.
//
// The decryptor holds the round keys of the equivalent inverse cipher (round keys 1..9 passed
// through InvMixColumns) and the chaining vector, which carries from one DecryptBlocks call to the
// next so that consecutive calls continue one CBC stream. Keys come from SetupKey (key_setup.h).
// The holder's destructor wipes every key byte.
#pragma once

#include <cstdint>

#include "crypt/aes_tables.h"

struct AesDecryptor {
    // True once a key is in place; until then DecryptBlocks leaves data alone.
    bool decrypting = false;
    // The initial vector after key setup, then the last ciphertext block processed.
    uint8_t chain[AES_BLOCK_BYTES] = {};
    // roundKeys[4r..4r+3] is the key used with round r of the inverse cipher.
    uint32_t roundKeys[AES_ROUND_KEY_WORDS] = {};
    // The key and vector the password gave (derived or taken from the key cache).
    uint8_t derivedKey[AES_KEY_BYTES] = {};
    uint8_t derivedIv[AES_BLOCK_BYTES] = {};

    AesDecryptor() = default;
    ~AesDecryptor();
    AesDecryptor(const AesDecryptor&) = delete;
    AesDecryptor& operator=(const AesDecryptor&) = delete;
};

// Installs derivedKey and derivedIv as the cipher: chain = derivedIv, round keys expanded and
// converted for the inverse cipher, decrypting = true.
void StartDecryption(AesDecryptor& decryptor);

// Decrypts the first length / 16 whole blocks of data in place; a shorter remainder is untouched.
// Returns the bytes decrypted: a multiple of 16, 0 when data is null, length <= 0 or no key is set.
int DecryptBlocks(AesDecryptor& decryptor, uint8_t* data, int length);

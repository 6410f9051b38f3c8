// pack/aes_encrypt.h - AES-128 CBC encryption of headers and file data for the archive writer.
//
// The mirror of crypt/aes_decryptor.h: the same key derivation (crypt/key_setup.h, with its cache)
// and the same tables. Data is encrypted in place in whole 16-byte blocks, and the chain carries
// from one EncryptBlocks call to the next, so a writer may encrypt an entry's packed bytes in
// pieces. Unpack version 36 derives with keepInput true, version 29 with keepInput false.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "crypt/aes_tables.h"
#include "crypt/key_setup.h"

struct AesEncryptor {
    uint8_t chain[AES_BLOCK_BYTES] = {};
    // roundKeys[4r..4r+3] is the key of round r.
    uint32_t roundKeys[AES_ROUND_KEY_WORDS] = {};

    AesEncryptor() = default;
    ~AesEncryptor();
    AesEncryptor(const AesEncryptor&) = delete;
    AesEncryptor& operator=(const AesEncryptor&) = delete;
};

// The key and vector for password (narrow, ANSI code page, non-empty) and salt (8 bytes or null)
// as a reader of unpVersion (29 or later) derives them.
DerivedKey DeriveEncryptionKey(const char* password, const uint8_t* salt, int unpVersion);

// Starts a new CBC stream with derived.key at derived.iv.
void StartEncryption(AesEncryptor& encryptor, const DerivedKey& derived);

// Encrypts size bytes in place; size must be a multiple of 16 (round up and pad first).
void EncryptBlocks(AesEncryptor& encryptor, uint8_t* data, size_t size);

// size rounded up to whole cipher blocks: the packed size of an encrypted entry or header.
inline size_t EncryptedSize(size_t size) {
    return (size + AES_BLOCK_BYTES - 1) & ~size_t(AES_BLOCK_BYTES - 1);
}

// Fills salt with bytes from the system's random source.
void RandomSalt(uint8_t salt[SALT_BYTES]);

// One encrypted block header as an archive with encrypted headers stores it: the salt, then the
// header (headCrc and headSize already filled in) padded with zeros to whole blocks and encrypted
// with the key of password and salt.
std::vector<uint8_t> EncryptHeader(const std::vector<uint8_t>& header, const char* password,
                                   const uint8_t salt[SALT_BYTES], int unpVersion);

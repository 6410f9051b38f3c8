// crypt/key_setup.h - turning a password and an optional salt into an AES-128 key and vector.
//
// The derivation hashes the password's UTF-16 bytes (plus the salt) with a 3-byte round counter
// 262,144 times in one SHA-1 stream; byte k of the vector is the low byte of the fifth word of an
// intermediate digest taken at round 16,384 * k, and the key is the first four words of the final
// digest, each low byte first. The SHA-1 mode (keepInput) is part of the key: archives of unpack
// version 29 derived keys with keepInput false, which overwrites parts of the hashed material once
// it is long enough (66 bytes or more), so later rounds hash the changed bytes.
//
// The four keys derived last are kept in a process-wide cache, so that entries and headers sharing
// a password and salt derive once. The cache is unguarded: key setup runs on one thread.
#pragma once

#include <cstdint>

#include "crypt/aes_decryptor.h"
#include "platform/base.h"

// Passwords are narrow text of at most 127 bytes and a terminator; longer ones are cut there.
constexpr int PASSWORD_BYTES = 128;
constexpr int SALT_BYTES = 8;
constexpr int KEY_DERIVATION_ROUNDS = 0x40000;
constexpr int KEY_CACHE_ENTRIES = 4;

struct DerivedKey {
    uint8_t key[AES_KEY_BYTES];
    uint8_t iv[AES_BLOCK_BYTES];
};

struct KeyCacheEntry {
    DerivedKey derived;
    char password[PASSWORD_BYTES];
    bool hasSalt;
    uint8_t salt[SALT_BYTES];
    bool keepInput;
};

struct KeyCache {
    KeyCacheEntry entries[KEY_CACHE_ENTRIES];
    // The slot the next derivation replaces: the oldest entry.
    int nextSlot;

    // The entry for this password, salt (null for none) and mode, or null. An entry never stored
    // has an empty password and matches nothing, since empty passwords never derive.
    const KeyCacheEntry* Find(const char* password, const uint8_t* salt, bool keepInput) const;
    void Store(const char* password, const uint8_t* salt, bool keepInput,
               const DerivedKey& derived);
    // Zeroes every entry (end of the run).
    void Wipe();
};

// The one cache of the process.
KeyCache& ProcessKeyCache();

// The derivation itself, from UTF-16 text (up to the first 0 unit, at most 127 units used).
void DeriveKeyFromWide(const WideChar* password, const uint8_t* salt, bool keepInput,
                       DerivedKey& out);

// The key for a narrow password in the ANSI code page: from the cache, or derived and cached.
void FindOrDeriveKey(const char* password, const uint8_t* salt, bool keepInput, DerivedKey& out);

// Prepares decryptor for one entry or header. Nothing happens when noCipher is set (unpack
// versions below 29, or an entry that is not encrypted) or the password is empty; otherwise the
// decryptor gets the key and starts a new CBC chain at the derived vector.
void SetupKey(AesDecryptor& decryptor, const char* password, const uint8_t* salt, bool keepInput,
              bool noCipher);

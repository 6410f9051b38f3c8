// crypt/key_setup.cpp - the password-to-key derivation, the key cache and decryptor set-up.
#include "crypt/key_setup.h"

#include <cstring>

#include "crypt/sha1.h"
#include "crypt/wipe.h"
#include "platform/text.h"

namespace {

KeyCache keyCache;

// The longest material: 127 UTF-16 units as byte pairs, then the salt.
constexpr int MATERIAL_BYTES = 2 * (PASSWORD_BYTES - 1) + SALT_BYTES;
// An intermediate digest feeds one vector byte every this many rounds.
constexpr int IV_BYTE_INTERVAL = KEY_DERIVATION_ROUNDS / AES_BLOCK_BYTES;
static_assert(IV_BYTE_INTERVAL == 0x4000, "16 vector bytes over the rounds");

// Rounds hashed per batch in the fast derivation: 64 rounds of any length fill whole blocks.
constexpr int ROUNDS_PER_BATCH = 64;
static_assert(IV_BYTE_INTERVAL % ROUNDS_PER_BATCH == 0, "vector bytes come at batch starts");
// The longest round: the material and the 3-byte counter.
constexpr int ROUND_BYTES_LIMIT = MATERIAL_BYTES + 3;
// Material up to one block is never overwritten, in either SHA-1 mode: a call overwrites only
// the full blocks after the first one it completes, so it needs at least 65 bytes.
constexpr int UNTOUCHED_MATERIAL_BYTES = 64;

// The password cut to what the cache and the conversion work with.
void CopyPassword(const char* password, char out[PASSWORD_BYTES]) {
    // Counted here: strnlen is missing from the system C library of older Windows, and the module
    // would link the toolchain's copy for this one use.
    size_t length = 0;
    while (length < PASSWORD_BYTES - 1 && password[length] != '\0')
        length++;
    memcpy(out, password, length);
    memset(out + length, 0, PASSWORD_BYTES - length);
}

}  // namespace

const KeyCacheEntry* KeyCache::Find(const char* password, const uint8_t* salt,
                                    bool keepInput) const {
    char cut[PASSWORD_BYTES];
    CopyPassword(password, cut);
    const KeyCacheEntry* found = nullptr;
    for (const KeyCacheEntry& entry : entries) {
        if (entry.password[0] == 0 || strcmp(entry.password, cut) != 0) continue;
        if (entry.keepInput != keepInput || entry.hasSalt != (salt != nullptr)) continue;
        if (salt && memcmp(entry.salt, salt, SALT_BYTES) != 0) continue;
        found = &entry;
        break;
    }
    WipeSecret(cut, sizeof cut);
    return found;
}

void KeyCache::Store(const char* password, const uint8_t* salt, bool keepInput,
                     const DerivedKey& derived) {
    KeyCacheEntry& entry = entries[nextSlot];
    CopyPassword(password, entry.password);
    entry.hasSalt = salt != nullptr;
    if (salt) {
        memcpy(entry.salt, salt, SALT_BYTES);
    } else {
        memset(entry.salt, 0, SALT_BYTES);
    }
    entry.keepInput = keepInput;
    entry.derived = derived;
    nextSlot = (nextSlot + 1) % KEY_CACHE_ENTRIES;
}

void KeyCache::Wipe() {
    WipeSecret(this, sizeof *this);
}

KeyCache& ProcessKeyCache() {
    return keyCache;
}

namespace {

// The key is the first four words of the final digest, each low byte first.
void KeyFromDigest(const uint32_t digest[5], DerivedKey& out) {
    for (int k = 0; k < 4; k++) {
        for (int j = 0; j < 4; j++)
            out.key[4 * k + j] = uint8_t(digest[k] >> (8 * j));
    }
}

// The derivation as the stream is defined: two updates a round. Needed where the hash overwrites
// parts of the material between rounds.
void DeriveRoundByRound(uint8_t* material, int materialBytes, bool keepInput, DerivedKey& out) {
    Sha1 sha;
    sha.Start();
    uint32_t digest[5];
    for (int round = 0; round < KEY_DERIVATION_ROUNDS; round++) {
        sha.Update(material, size_t(materialBytes), keepInput);
        uint8_t counter[3] = {uint8_t(round), uint8_t(round >> 8), uint8_t(round >> 16)};
        sha.Update(counter, sizeof counter, keepInput);
        if (round % IV_BYTE_INTERVAL == 0) {
            Sha1 intermediate = sha;
            intermediate.Finish(digest);
            out.iv[round / IV_BYTE_INTERVAL] = uint8_t(digest[4]);
        }
    }
    sha.Finish(digest);
    KeyFromDigest(digest, out);
    WipeSecret(digest, sizeof digest);
    WipeSecret(&sha, sizeof sha);
}

// The same stream where the material stays as it is: 64 rounds of material and counter laid out
// once in a buffer and hashed as whole blocks, with only the counters rewritten per batch. This
// takes the two short updates of every round, and their copying, out of the loop.
void DeriveInBatches(const uint8_t* material, int materialBytes, bool keepInput, DerivedKey& out) {
    const int roundBytes = materialBytes + 3;
    uint8_t batch[ROUNDS_PER_BATCH * ROUND_BYTES_LIMIT];
    for (int r = 0; r < ROUNDS_PER_BATCH; r++) {
        memcpy(batch + r * roundBytes, material, size_t(materialBytes));
    }
    Sha1 sha;
    sha.Start();
    uint32_t digest[5];
    for (int round = 0; round < KEY_DERIVATION_ROUNDS; round += ROUNDS_PER_BATCH) {
        for (int r = 0; r < ROUNDS_PER_BATCH; r++) {
            uint8_t* counter = batch + r * roundBytes + materialBytes;
            counter[0] = uint8_t(round + r);
            counter[1] = uint8_t((round + r) >> 8);
            counter[2] = uint8_t((round + r) >> 16);
        }
        if (round % IV_BYTE_INTERVAL == 0) {
            // The digest after the batch's first round.
            Sha1 intermediate = sha;
            intermediate.Update(batch, size_t(roundBytes), keepInput);
            intermediate.Finish(digest);
            out.iv[round / IV_BYTE_INTERVAL] = uint8_t(digest[4]);
        }
        sha.UpdateBlocks(batch, size_t(ROUNDS_PER_BATCH * roundBytes / 64));
    }
    sha.Finish(digest);
    KeyFromDigest(digest, out);
    WipeSecret(batch, size_t(ROUNDS_PER_BATCH * roundBytes));
    WipeSecret(digest, sizeof digest);
    WipeSecret(&sha, sizeof sha);
}

}  // namespace

void DeriveKeyFromWide(const WideChar* password, const uint8_t* salt, bool keepInput,
                       DerivedKey& out) {
    // The material stays in one buffer for all rounds: with keepInput false the hash may overwrite
    // parts of it, and the following rounds must hash the overwritten bytes.
    uint8_t material[MATERIAL_BYTES];
    int materialBytes = 0;
    for (int i = 0; i < PASSWORD_BYTES - 1 && password[i] != 0; i++) {
        material[materialBytes++] = uint8_t(password[i]);
        material[materialBytes++] = uint8_t(password[i] >> 8);
    }
    if (salt) {
        memcpy(material + materialBytes, salt, SALT_BYTES);
        materialBytes += SALT_BYTES;
    }

    if (keepInput || materialBytes <= UNTOUCHED_MATERIAL_BYTES) {
        DeriveInBatches(material, materialBytes, keepInput, out);
    } else {
        DeriveRoundByRound(material, materialBytes, keepInput, out);
    }
    WipeSecret(material, sizeof material);
}

void FindOrDeriveKey(const char* password, const uint8_t* salt, bool keepInput, DerivedKey& out) {
    if (const KeyCacheEntry* cached = keyCache.Find(password, salt, keepInput)) {
        out = cached->derived;
        return;
    }
    char cut[PASSWORD_BYTES];
    CopyPassword(password, cut);
    WideChar wide[PASSWORD_BYTES] = {};
    // A failed conversion leaves what it made, terminated; the last unit is 0 in any case.
    AnsiToWide(cut, wide, PASSWORD_BYTES);
    wide[PASSWORD_BYTES - 1] = 0;
    DeriveKeyFromWide(wide, salt, keepInput, out);
    keyCache.Store(cut, salt, keepInput, out);
    WipeSecret(wide, sizeof wide);
    WipeSecret(cut, sizeof cut);
}

void SetupKey(AesDecryptor& decryptor, const char* password, const uint8_t* salt, bool keepInput,
              bool noCipher) {
    if (noCipher || !password || password[0] == 0) return;
    DerivedKey derived;
    FindOrDeriveKey(password, salt, keepInput, derived);
    memcpy(decryptor.derivedKey, derived.key, AES_KEY_BYTES);
    memcpy(decryptor.derivedIv, derived.iv, AES_BLOCK_BYTES);
    WipeSecret(&derived, sizeof derived);
    StartDecryption(decryptor);
}

// unit/crypt/key_setup_test.cpp - key derivation in both SHA-1 modes, the key cache, SetupKey.
#include "crypt/key_setup.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "pack/aes_encrypt.h"
#include "unit/crypt/test_bytes.h"
#include "unpack/lz_format.h"

namespace {

const uint8_t SALT_A[SALT_BYTES] = {1, 2, 3, 4, 5, 6, 7, 8};
const uint8_t SALT_B[SALT_BYTES] = {1, 2, 3, 4, 5, 6, 7, 9};

std::string KeyHex(const DerivedKey& derived) {
    return ToHex(derived.key, AES_KEY_BYTES);
}
std::string IvHex(const DerivedKey& derived) {
    return ToHex(derived.iv, AES_BLOCK_BYTES);
}

// Reference values from the Python model in key_setup_posix_test.cpp (hashlib over the stream of
// material and round counters; without keepInput the model replaces the material's directly
// hashed blocks by their schedule words). Kept here so that the Windows build checks them too.
TEST(KeyDerivation, MatchesReferenceValuesInBothModes) {
    struct Case {
        std::u16string password;
        const uint8_t* salt;
        bool keepInput;
        const char* key;
        const char* iv;
    };
    const uint8_t saltC[SALT_BYTES] = {0xf0, 0x0d, 0xba, 0xbe, 0x01, 0x02, 0x03, 0x04};
    const Case cases[] = {
        {u"password", nullptr, true, "9bde0a0b8000e732fe25f1ba7e77012c",
         "353b447f82c586792fc594e64c4e67f9"},
        {u"password", SALT_A, true, "413960312dec09cdfb250251fe1be37c",
         "e32ca60bca0ab1c28908804ee237a3a8"},
        {u"Pa\u00dfw\u00f6rt \u20ac", saltC, true, "e8cbf0ba2fb0813c8535ea6ad5808f3d",
         "25e53ffb81ef90b8f4326e263ec1dedd"},
        // Old mode, 66 material bytes: a few rounds overwrite a block of the material.
        {u"abcdefghijklmnopqrstuvwxyzabc", SALT_A, false, "0ee0666d670f9e879af3e2ce61344786",
         "e477b6f5c7589613ef74f61befa1fc6a"},
        // Old mode, 122 material bytes: most rounds overwrite one block.
        {std::u16string(61, u'x'), nullptr, false, "e228f8d0efa3b10422c46875f32aecd0",
         "13a40aa65b76141078c5f9725f46d9cd"},
    };
    for (const Case& c : cases) {
        DerivedKey derived;
        DeriveKeyFromWide(c.password.c_str(), c.salt, c.keepInput, derived);
        EXPECT_EQ(KeyHex(derived), c.key) << "keepInput " << c.keepInput;
        EXPECT_EQ(IvHex(derived), c.iv) << "keepInput " << c.keepInput;
    }
}

// The two SHA-1 modes part exactly where a round first hashes a full block straight out of the
// material: from 66 material bytes on (64 cannot, material is two bytes per unit).
TEST(KeyDerivation, ModesDifferFromSixtySixMaterialBytes) {
    struct Case {
        int units;
        const uint8_t* salt;
        bool modesDiffer;
    };
    const Case cases[] = {
        {28, SALT_A, false},   // 56 + 8 = 64 bytes
        {29, SALT_A, true},    // 58 + 8 = 66 bytes
        {32, nullptr, false},  // 64 bytes
        {33, nullptr, true},   // 66 bytes
    };
    for (const Case& c : cases) {
        std::u16string password;
        for (int i = 0; i < c.units; i++) password += char16_t(u'a' + i % 26);
        DerivedKey keep;
        DerivedKey overwrite;
        DeriveKeyFromWide(password.c_str(), c.salt, true, keep);
        DeriveKeyFromWide(password.c_str(), c.salt, false, overwrite);
        EXPECT_EQ(KeyHex(keep) != KeyHex(overwrite), c.modesDiffer)
            << c.units << " units, salt " << (c.salt != nullptr);
    }
}

TEST(KeyCache, FindsByPasswordSaltAndModeAndEvictsTheOldest) {
    KeyCache cache = {};
    auto store = [&cache](const char* password, const uint8_t* salt, bool keepInput, uint8_t tag) {
        DerivedKey derived = {};
        derived.key[0] = tag;
        cache.Store(password, salt, keepInput, derived);
    };
    auto tagOf = [&cache](const char* password, const uint8_t* salt, bool keepInput) {
        const KeyCacheEntry* entry = cache.Find(password, salt, keepInput);
        return entry ? int(entry->derived.key[0]) : -1;
    };
    EXPECT_EQ(tagOf("", nullptr, true), -1) << "empty slots match nothing";

    // One password in four forms: four separate entries.
    store("secret", nullptr, true, 1);
    store("secret", SALT_A, true, 2);
    store("secret", nullptr, false, 3);
    store("secret", SALT_A, false, 4);
    EXPECT_EQ(tagOf("secret", nullptr, true), 1);
    EXPECT_EQ(tagOf("secret", SALT_A, true), 2);
    EXPECT_EQ(tagOf("secret", nullptr, false), 3);
    EXPECT_EQ(tagOf("secret", SALT_A, false), 4);
    EXPECT_EQ(tagOf("secret", SALT_B, true), -1) << "salts compare in full";
    EXPECT_EQ(tagOf("secreT", nullptr, true), -1);
    EXPECT_EQ(tagOf("secre", nullptr, true), -1);

    // A fifth key replaces the first one stored.
    store("other", nullptr, true, 5);
    EXPECT_EQ(tagOf("secret", nullptr, true), -1);
    EXPECT_EQ(tagOf("other", nullptr, true), 5);
    EXPECT_EQ(tagOf("secret", SALT_A, true), 2);

    cache.Wipe();
    EXPECT_EQ(tagOf("other", nullptr, true), -1);
}

TEST(KeyCache, LongPasswordsAreCutAtTheBufferSize) {
    KeyCache cache = {};
    std::string longer(200, 'x');
    cache.Store(longer.c_str(), nullptr, true, DerivedKey{});
    EXPECT_NE(cache.Find(std::string(127, 'x').c_str(), nullptr, true), nullptr);
    EXPECT_EQ(cache.Find(std::string(126, 'x').c_str(), nullptr, true), nullptr);
}

TEST(SetupKey, SecondSetupWithTheSameInputsComesFromTheCache) {
    AesDecryptor first;
    SetupKey(first, "cache me", SALT_B, true, false);
    ASSERT_TRUE(first.decrypting);

    // Mark the cached key: a setup that derived again would not see the mark.
    KeyCache& cache = ProcessKeyCache();
    KeyCacheEntry* entry = const_cast<KeyCacheEntry*>(cache.Find("cache me", SALT_B, true));
    ASSERT_NE(entry, nullptr);
    entry->derived.key[0] ^= 0xFF;
    AesDecryptor second;
    SetupKey(second, "cache me", SALT_B, true, false);
    EXPECT_EQ(second.derivedKey[0], uint8_t(first.derivedKey[0] ^ 0xFF));
    EXPECT_EQ(memcmp(second.derivedIv, first.derivedIv, AES_BLOCK_BYTES), 0);
    entry->derived.key[0] ^= 0xFF;
}

TEST(SetupKey, EmptyPasswordOrNoCipherLeavesTheDecryptorAlone) {
    AesDecryptor decryptor;
    SetupKey(decryptor, "", SALT_A, true, false);
    SetupKey(decryptor, nullptr, SALT_A, true, false);
    SetupKey(decryptor, "password", SALT_A, true, true);
    AesDecryptor fresh;
    EXPECT_EQ(memcmp(&decryptor, &fresh, sizeof decryptor), 0);
}

// What the writer encrypts, the reader's key setup decrypts: a header of each cipher version.
TEST(SetupKey, DecryptsWhatTheWriterEncrypted) {
    std::vector<uint8_t> header(45);
    for (size_t i = 0; i < header.size(); i++) header[i] = uint8_t(3 * i + 1);
    // 40 characters: long enough for the two modes to give different keys.
    const char* password = "a password that is long enough to differ";
    for (int version : {UNP_VERSION_29, UNP_VERSION_36}) {
        std::vector<uint8_t> stored = EncryptHeader(header, password, SALT_A, version);
        ASSERT_EQ(stored.size(), SALT_BYTES + 48u);
        EXPECT_EQ(memcmp(stored.data(), SALT_A, SALT_BYTES), 0);

        for (bool keepInput : {false, true}) {
            AesDecryptor decryptor;
            SetupKey(decryptor, password, stored.data(), keepInput, false);
            std::vector<uint8_t> plain(stored.begin() + SALT_BYTES, stored.end());
            DecryptBlocks(decryptor, plain.data(), int(plain.size()));
            bool matchesVersion = keepInput == (version >= UNP_VERSION_36);
            EXPECT_EQ(std::vector<uint8_t>(plain.begin(), plain.begin() + 45) == header,
                      matchesVersion)
                << "version " << version << " keepInput " << keepInput;
            if (matchesVersion) {
                EXPECT_EQ(ToHex(plain.data() + 45, 3), "000000") << "zero padding";
            }
        }
    }
}

TEST(RandomSalt, GivesFreshBytes) {
    uint8_t first[SALT_BYTES];
    uint8_t second[SALT_BYTES];
    RandomSalt(first);
    RandomSalt(second);
    EXPECT_NE(memcmp(first, second, SALT_BYTES), 0);
}

}  // namespace

// unit/crypt/aes_test.cpp - AES-128 CBC decryption and encryption against published vectors.
#include <gtest/gtest.h>

#include <cstring>

#include "crypt/aes_cbc.h"
#include "crypt/aes_decryptor.h"
#include "pack/aes_encrypt.h"
#include "unit/crypt/test_bytes.h"

namespace {

// Each hex string must give at least AES_KEY_BYTES or AES_BLOCK_BYTES bytes for the copies below.
DerivedKey MakeKey(const std::string& keyHex, const std::string& ivHex) {
    DerivedKey derived;
    std::vector<uint8_t> key = FromHex(keyHex);
    std::vector<uint8_t> iv = FromHex(ivHex);
    memcpy(derived.key, key.data(), AES_KEY_BYTES);
    memcpy(derived.iv, iv.data(), AES_BLOCK_BYTES);
    return derived;
}

// StartDecryption reads derivedKey and derivedIv, so it must run after both copies. It fills
// roundKeys and chain, which later tests use directly.
void StartWith(AesDecryptor& decryptor, const DerivedKey& key) {
    memcpy(decryptor.derivedKey, key.key, AES_KEY_BYTES);
    memcpy(decryptor.derivedIv, key.iv, AES_BLOCK_BYTES);
    StartDecryption(decryptor);
}

void LoadKey(AesDecryptor& decryptor, const std::string& keyHex, const std::string& ivHex) {
    StartWith(decryptor, MakeKey(keyHex, ivHex));
}

struct CbcVector {
    const char* name;
    const char* key;
    const char* iv;
    const char* plain;
    const char* cipher;
};

// Each entry is checked both ways: decrypting cipher gives plain, and encrypting plain gives
// cipher. The partial-length test takes the four-block entry by its index, 2.
const CbcVector CBC_VECTORS[] = {
    // FIPS-197 appendix C.1: one block; a zero vector makes CBC the bare cipher.
    {"FIPS-197 C.1", "009e604a6e419cd6a010ed980eea3d8a", "00000000000000000000000000000000",
     "00112233445566778899aabbccddeeff", "69c4e0d86a7b0430d8cdb78070b4c55a"},
    // FIPS-197 appendix B, the worked example key.
    {"FIPS-197 B", "2b7e151628aed2a6abf7158809cf4f3c", "00000000000000000000000000000000",
     "3243f6a8885a308d313198a2e0370734", "3925841d02dc09fbdc118597196a0b32"},
    // SP 800-38A F.2.1/F.2.2: four chained blocks.
    {"SP 800-38A CBC-AES128", "2b7e151628aed2a6abf7158809cf4f3c",
     "009e604a6e419cd6a010ed980eea3d8a",
     "6bc1bee22e409f96e93d7e117393172aae2d8a571e03ac9c9eb76fac45af8e51"
     "30c81c46a35ce411e5fbc1191a0a52eff69f2445df4f9b17ad2b417be66c3710",
     "7649abac8119b246cee98e9b12e9197d5086cb9b507219ee95db113a917678b2"
     "73bed6b8e3c1743b7116e69e222295163ff1caa1681fac09120eca307586e1a7"},
};

TEST(Aes, DecryptsPublishedVectors) {
    for (const CbcVector& v : CBC_VECTORS) {
        AesDecryptor decryptor;
        LoadKey(decryptor, v.key, v.iv);
        std::vector<uint8_t> data = FromHex(v.cipher);
        // The return value is the count of bytes decrypted; every vector is whole blocks, so the
        // whole size is expected.
        EXPECT_EQ(DecryptBlocks(decryptor, data.data(), int(data.size())), int(data.size()));
        EXPECT_EQ(ToHex(data), v.plain) << v.name;
    }
}

TEST(Aes, EncryptsPublishedVectors) {
    for (const CbcVector& v : CBC_VECTORS) {
        AesEncryptor encryptor;
        // The encryptor takes the DerivedKey directly, while the decryptor is loaded through its
        // fields.
        StartEncryption(encryptor, MakeKey(v.key, v.iv));
        std::vector<uint8_t> data = FromHex(v.plain);
        EncryptBlocks(encryptor, data.data(), data.size());
        EXPECT_EQ(ToHex(data), v.cipher) << v.name;
    }
}

// A read that is not a multiple of 16 decrypts its whole blocks only, and the next call goes on
// with the chain where the last one stopped.
TEST(Aes, PartialLengthsDecryptWholeBlocksAndKeepTheChain) {
    const CbcVector& v = CBC_VECTORS[2];
    std::vector<uint8_t> cipher = FromHex(v.cipher);
    std::vector<uint8_t> plain = FromHex(v.plain);

    AesDecryptor decryptor;
    LoadKey(decryptor, v.key, v.iv);
    std::vector<uint8_t> data = cipher;
    // 40 bytes hold 40 / 16 = 2 whole blocks, so 32 bytes are decrypted and the last 8 are left
    // alone.
    EXPECT_EQ(DecryptBlocks(decryptor, data.data(), 40), 32);
    EXPECT_EQ(ToHex(data.data(), 32), ToHex(plain.data(), 32));
    EXPECT_EQ(ToHex(data.data() + 32, 8), ToHex(cipher.data() + 32, 8)) << "remainder untouched";
    // Block 3 decrypts correctly only if the chain still holds block 2's ciphertext from the
    // previous call.
    EXPECT_EQ(DecryptBlocks(decryptor, data.data() + 32, 32), 32);
    EXPECT_EQ(ToHex(data), ToHex(plain));

    // Nothing to do: no data, no length, or no key yet.
    EXPECT_EQ(DecryptBlocks(decryptor, nullptr, 16), 0);
    EXPECT_EQ(DecryptBlocks(decryptor, data.data(), 0), 0);
    // A negative length is treated like zero.
    EXPECT_EQ(DecryptBlocks(decryptor, data.data(), -16), 0);
    EXPECT_EQ(DecryptBlocks(decryptor, data.data(), 15), 0);
    // A default-constructed decryptor has no key: it returns 0 and must not change the data.
    AesDecryptor noKey;
    std::vector<uint8_t> untouched = cipher;
    EXPECT_EQ(DecryptBlocks(noKey, untouched.data(), int(untouched.size())), 0);
    EXPECT_EQ(untouched, cipher);
}

TEST(Aes, EncryptionInPiecesContinuesTheChainAndRoundTrips) {
    std::vector<uint8_t> plain(16 * 9);
    for (size_t i = 0; i < plain.size(); i++)
        plain[i] = uint8_t(i * 13 + 7);
    DerivedKey key =
        MakeKey("009e604a6e419cd6a010ed980eea3d8a", "f094df3ececc6422e0769bf7d1c7002e");

    std::vector<uint8_t> whole = plain;
    AesEncryptor one;
    StartEncryption(one, key);
    EncryptBlocks(one, whole.data(), whole.size());

    std::vector<uint8_t> pieces = plain;
    AesEncryptor several;
    StartEncryption(several, key);
    // Pieces of 1, 5 and 3 blocks (16 + 80 + 48 = 144 bytes) must give the same bytes as one call,
    // since the encryptor keeps the chain between calls.
    EncryptBlocks(several, pieces.data(), 16);
    EncryptBlocks(several, pieces.data() + 16, 80);
    EncryptBlocks(several, pieces.data() + 96, 48);
    EXPECT_EQ(pieces, whole);

    AesDecryptor decryptor;
    StartWith(decryptor, key);
    // Decrypting the single-call ciphertext with the same key and vector must give back the
    // original plaintext.
    DecryptBlocks(decryptor, whole.data(), int(whole.size()));
    EXPECT_EQ(whole, plain);
}

struct NamedLoop {
    const char* name;
    CbcDecryptLoop loop;
};

// The table loop always, so that it is checked on processors with the AES instructions too.
std::vector<NamedLoop> AvailableLoops() {
    // The list always has the table loop, and adds the instruction loop only where the processor
    // reports support.
    std::vector<NamedLoop> loops = {{"tables", DecryptCbcWithTables}};
    if (CpuHasAesInstructions()) {
        loops.push_back({"AES instructions", DecryptCbcWithAesInstructions});
    }
    return loops;
}

TEST(Aes, EveryLoopDecryptsPublishedVectorsAndLeavesTheLastBlockAsChain) {
    for (const NamedLoop& loop : AvailableLoops()) {
        for (const CbcVector& v : CBC_VECTORS) {
            AesDecryptor decryptor;
            LoadKey(decryptor, v.key, v.iv);
            std::vector<uint8_t> cipher = FromHex(v.cipher);
            std::vector<uint8_t> data = cipher;
            // The raw loop is called directly, bypassing DecryptBlocks. It takes the round keys,
            // the chain (read and updated), the data and a block count; data.size() / 16 is exact
            // for these vectors.
            loop.loop(decryptor.roundKeys, decryptor.chain, data.data(), data.size() / 16);
            EXPECT_EQ(ToHex(data), v.plain) << loop.name << ", " << v.name;
            // After a run the chain must hold the last ciphertext block, which serves as the
            // vector for the next run.
            EXPECT_EQ(ToHex(decryptor.chain, 16), ToHex(cipher.data() + cipher.size() - 16, 16))
                << loop.name << ", " << v.name;
        }
    }
}

// Runs of 1 to 19 blocks, one after the other in one chain: every remainder after the table
// loop's pairs and the instructions' groups of 4 or 8 blocks, and the chain carried between runs.
TEST(Aes, EveryLoopDecryptsRunsOfAnyLengthInOneChain) {
    // 1 + 2 + … + 19 = 190 blocks, 3,040 bytes, so the runs below cover the buffer exactly.
    std::vector<uint8_t> plain(16 * (19 * 20 / 2));
    for (size_t i = 0; i < plain.size(); i++)
        plain[i] = uint8_t(i * 131 + (i >> 7));
    DerivedKey key =
        MakeKey("8e73b0f7da0e6452c810f32b809079e5", "4f9ecc7ff901574a5c46bfe167c7e11c");
    // The writer's cipher, itself checked against published vectors above.
    std::vector<uint8_t> cipher = plain;
    AesEncryptor encryptor;
    StartEncryption(encryptor, key);
    EncryptBlocks(encryptor, cipher.data(), cipher.size());

    for (const NamedLoop& loop : AvailableLoops()) {
        AesDecryptor decryptor;
        StartWith(decryptor, key);
        std::vector<uint8_t> data = cipher;
        size_t at = 0;
        for (size_t blocks = 1; blocks <= 19; at += 16 * blocks, blocks++) {
            // Each run reuses the same decryptor's chain, so a run decrypts correctly only if the
            // previous run left its last ciphertext block there.
            loop.loop(decryptor.roundKeys, decryptor.chain, data.data() + at, blocks);
        }
        // 16 × 190 = 3,040: every byte was given to some run.
        ASSERT_EQ(at, data.size());
        EXPECT_EQ(data, plain) << loop.name;
    }
}

TEST(Aes, DecryptBlocksUsesTheInstructionsWhereTheProcessorHasThem) {
    // The choice must follow the processor feature test exactly.
    EXPECT_EQ(ChosenCbcDecryptLoop(),
              CpuHasAesInstructions() ? DecryptCbcWithAesInstructions : DecryptCbcWithTables);
}

TEST(Aes, DestructorWipesTheKeys) {
    // Placement new into local storage lets the test read the object's bytes after the destructor
    // has run.
    alignas(AesDecryptor) unsigned char storage[sizeof(AesDecryptor)];
    AesDecryptor* decryptor = new (storage) AesDecryptor;
    LoadKey(*decryptor, "2b7e151628aed2a6abf7158809cf4f3c", "009e604a6e419cd6a010ed980eea3d8a");
    decryptor->~AesDecryptor();
    // Every byte of the object's storage must be zero, not just the key fields.
    for (unsigned char byte : storage)
        ASSERT_EQ(byte, 0);
}

}  // namespace

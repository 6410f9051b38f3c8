// crypt/aes_tables.h - AES-128 lookup tables and key expansion, shared by decryptor and encryptor.
//
// Words follow the byte order of FIPS-197 columns: byte 0 of a column is the most significant
// byte of its word. The tables are computed from GF(2^8) with the polynomial 0x11B the first time
// they are asked for and live for the whole process; the decryption half and the encryption half
// are built separately so that a program that only decrypts never fills the encryption tables.
#pragma once

#include <cstdint>

constexpr int AES_BLOCK_BYTES = 16;
constexpr int AES_KEY_BYTES = 16;
constexpr int AES_ROUNDS = 10;
// Four words per round key, one key before the first round.
constexpr int AES_ROUND_KEY_WORDS = 4 * (AES_ROUNDS + 1);

struct AesTables {
    uint8_t sbox[256];
    uint8_t invSbox[256];
    // Inverse round tables: column word of InvMixColumns(InvSubBytes(x)) placed in row r.
    uint32_t invRound[4][256];
    // Forward round tables (MixColumns(SubBytes(x)) in row r); filled by AesEncryptTables only.
    uint32_t fwdRound[4][256];
};

// The S-boxes and the inverse round tables.
const AesTables& AesDecryptTables();
// The same plus the forward round tables.
const AesTables& AesEncryptTables();

// Standard AES-128 key expansion: roundKeys[4r..4r+3] is the key of round r.
void AesExpandKey(const uint8_t key[AES_KEY_BYTES], uint32_t roundKeys[AES_ROUND_KEY_WORDS]);

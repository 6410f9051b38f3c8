// crypt/aes_cbc.h - the CBC decryption loops behind DecryptBlocks, one per instruction set.
//
// Both take the round keys of the equivalent inverse cipher as AesDecryptor holds them, decrypt
// `blocks` whole blocks of data in place and leave the last ciphertext block in chain.
// DecryptBlocks picks one of them once per process; tests and benchmarks call each directly, so
// that the table loop is checked on processors that have the AES instructions too.
#pragma once

#include <cstddef>
#include <cstdint>

#include "crypt/aes_tables.h"

using CbcDecryptLoop = void (*)(const uint32_t roundKeys[AES_ROUND_KEY_WORDS],
                                uint8_t chain[AES_BLOCK_BYTES], uint8_t* data, size_t blocks);

// Plain C++ over lookup tables: any processor.
void DecryptCbcWithTables(const uint32_t roundKeys[AES_ROUND_KEY_WORDS],
                          uint8_t chain[AES_BLOCK_BYTES], uint8_t* data, size_t blocks);

// True when the processor has the AES instructions (and SSE2, which carries them).
bool CpuHasAesInstructions();
// The AES instructions, several blocks in flight. Only when CpuHasAesInstructions().
void DecryptCbcWithAesInstructions(const uint32_t roundKeys[AES_ROUND_KEY_WORDS],
                                   uint8_t chain[AES_BLOCK_BYTES], uint8_t* data, size_t blocks);

// The loop DecryptBlocks uses: the processor is asked on the first call only.
CbcDecryptLoop ChosenCbcDecryptLoop();

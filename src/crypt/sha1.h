// crypt/sha1.h - SHA-1 for the key derivation, with a switch that lets it work in the caller's
// data.
//
// The digest is the standard one (FIPS 180-1), delivered as the five state words. What is not
// standard is where the transform works: each full 64-byte block is turned into its message
// schedule in place, so that afterwards the block holds W[64]..W[79] as little-endian words.
// With keepInput true that block is a copy in a process-wide work block and the caller's data stays
// as it was. With keepInput false, the full blocks that Update takes straight from the caller's
// data (every completed block of one call except the first, which always passes through the
// context's own block) are overwritten. Keys of the older archive format were derived in that
// mode, so this behaviour is part of the format and must not be "fixed".
//
// The work block is shared and unguarded: hashing with keepInput true runs on one thread at a time.
#pragma once

#include <cstddef>
#include <cstdint>

struct Sha1 {
    uint32_t state[5];
    uint32_t bitCountLow;
    uint32_t bitCountHigh;
    uint8_t block[64];

    void Start();
    // data is writable: with keepInput false, full 64-byte stretches of it may be overwritten.
    void Update(uint8_t* data, size_t length, bool keepInput);
    // Hashes blockCount whole 64-byte blocks as the standard does: the stream must be at a block
    // boundary (nothing waiting in block), data stays as it is and the work block is not used.
    // The same digest as Update in either mode whenever Update would not overwrite data.
    void UpdateBlocks(const uint8_t* data, size_t blockCount);
    // Writes the five state words and clears the context; Start it again before reuse.
    void Finish(uint32_t digest[5], bool keepInput);
};

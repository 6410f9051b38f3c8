// crypt/sha1.h - SHA-1 for the key derivation, with a switch that lets it work in the caller's
// data.
//
// The digest is the standard one (FIPS 180-1), delivered as the five state words. What is not
// standard is the mode without keepInput: every full 64-byte block that Update hashes straight
// from the caller's data (every completed block of one call except the first, which always
// passes through the context's own block) is left holding its message schedule, W[64]..W[79] as
// little-endian words. Keys of the older archive format were derived in that mode, so this
// behaviour is part of the format and must not be "fixed". With keepInput true the caller's data
// stays as it was.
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
    // boundary (nothing waiting in block), and data stays as it is.
    // The same digest as Update in either mode whenever Update would not overwrite data.
    void UpdateBlocks(const uint8_t* data, size_t blockCount);
    // Writes the five state words and clears the context; Start it again before reuse.
    void Finish(uint32_t digest[5]);
};

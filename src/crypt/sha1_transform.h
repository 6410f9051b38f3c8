// crypt/sha1_transform.h - the SHA-1 block transforms behind Sha1, one per instruction set.
//
// Both hash whole 64-byte blocks into the five state words. With scheduleOut not null, block k's
// final message schedule window, W[64]..W[79] as little-endian words, is stored at
// scheduleOut + 64 * k once the block is hashed; scheduleOut may be the data itself (the older
// key derivation leaves it there, see sha1.h). Sha1 takes the one ChosenSha1Transform gives; tests
// and benchmarks call each directly, so that the integer code is checked on processors with the
// SHA instructions too.
#pragma once

#include <cstddef>
#include <cstdint>

using Sha1Transform = void (*)(uint32_t state[5], const uint8_t* data, size_t blocks,
                               uint8_t* scheduleOut);

// Plain integer code: any processor.
void Sha1TransformWithIntegers(uint32_t state[5], const uint8_t* data, size_t blocks,
                               uint8_t* scheduleOut);

// True when the processor has the SHA instructions (and SSSE3, whose byte shuffle they need).
bool CpuHasShaInstructions();
// The SHA instructions. Only when CpuHasShaInstructions().
void Sha1TransformWithShaInstructions(uint32_t state[5], const uint8_t* data, size_t blocks,
                                      uint8_t* scheduleOut);

// The transform Sha1 uses: the processor is asked on the first call only.
Sha1Transform ChosenSha1Transform();
// Makes Sha1 use `transform` from now on, so that a benchmark can time the derivation on each.
void PinSha1Transform(Sha1Transform transform);

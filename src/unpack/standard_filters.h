// unpack/standard_filters.h - the seven standard filters, run natively instead of interpreted.
//
// Each filter is a plain routine over a buffer; RunStandardFilter is the machine's entry, which
// takes the parameters from the registers, applies the length limits and leaves the output address
// and length in the globals as the interpreted program would.
//
// The code filters (x86, IA-64) work in place on data[0..size). The data filters read their input
// from data[0..size) and write their output after it, at data[size..2 * size); their buffer holds
// at least 2 * size bytes (the case filter may look one byte past its input, at data[size]).
#pragma once

#include <cstdint>

#include "unpack/filter_format.h"

// Turns the absolute targets of E8 (call) and, with jumpsToo, E9 (jump) instructions back into
// relative ones. fileOffset is the position of data[0] in the file.
void X86Decode(uint8_t* data, uint32_t size, uint32_t fileOffset, bool jumpsToo);

// The same for the branch slots of IA-64 bundles; bundleIndex is the file position of data[0]
// divided by 16.
void Ia64Decode(uint8_t* data, uint32_t size, uint32_t bundleIndex);

// Bytes interleaved over `channels` channels, each sent as negated differences, channel after
// channel.
void DeltaDecode(uint8_t* data, uint32_t size, uint32_t channels);

// Three-byte pixels predicted from the pixel before and the row above (stride bytes per row),
// then green added back to red and blue from byte colourPos on. A row above that would lie
// outside the output (the first row, or a hostile stride) is taken as absent.
void RgbDecode(uint8_t* data, uint32_t size, uint32_t stride, uint32_t colourPos);

// The adaptive predictor of one audio channel: explicit state, one step per byte.
struct AudioPredictor {
    uint32_t value;      // the last output byte
    int32_t delta;       // signed difference of the last two output bytes
    int32_t d1, d2, d3;  // the last deltas
    int32_t k1, k2, k3;  // their weights, adapted every 32 bytes
    uint32_t errors[7];  // error sums of the weight candidates
    uint32_t count;      // bytes decoded

    uint8_t Decode(uint8_t x);
};

// Bytes interleaved over `channels` channels, each decoded by its own AudioPredictor.
void AudioDecode(uint8_t* data, uint32_t size, uint32_t channels);

// Undoes the case escape (2 c: c - 32 unless c is 2) and returns the output length.
uint32_t UpcaseDecode(uint8_t* data, uint32_t size);

// Runs standard filter `type` over the stretch at memory address 0: R4 is its length, R6 the file
// offset, R0 and R1 the parameters. Unknown types do nothing.
void RunStandardFilter(StandardFilterType type, uint8_t* memory, const uint32_t* registers);

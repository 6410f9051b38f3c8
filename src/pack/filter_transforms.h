// pack/filter_transforms.h - the inverses of the standard filters: what the encoder packs so that
// the decoder's filter turns it back into the original bytes.
//
// Each function takes one stretch as the decoder's filter will see it. The code filters work in
// place; the others write their output to a separate buffer of the same size (the decoder reads
// its input from the stretch and writes the original behind it). Stretch lengths must be below
// the filter's limit (CODE_FILTER_LIMIT, DATA_FILTER_LIMIT), where the decoder's filter works.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "pack/filter_choice.h"

// Makes the operands of relative calls (0xE8), and with `jumps` also of jumps (0xE9), absolute:
// the position after the opcode, outputPosition + offset in the stretch, is added. The decoder
// passes the stretch's output position of the entry; it must stay below 2^31 - size.
void EncodeX86(uint8_t* data, uint32_t size, uint32_t outputPosition, bool jumps);

// Byte-wise differences per channel (every `channels`-th byte), channel after channel.
void EncodeDelta(const uint8_t* data, uint32_t size, uint32_t channels, uint8_t* out);

// Three-byte pixels with `rowBytes` (a multiple of 3, at least 6) per row; green is taken off red
// and blue for the triples from `greenOffset` on, then each byte is predicted from its left, upper
// and upper-right neighbours of the same colour. Colour after colour in the output.
void EncodeRgb(const uint8_t* data, uint32_t size, uint32_t rowBytes, uint32_t greenOffset,
               uint8_t* out);

// Byte channels (every `channels`-th byte) each predicted by an adaptive linear predictor over
// its last values. Channel after channel in the output.
void EncodeAudio(const uint8_t* data, uint32_t size, uint32_t channels, uint8_t* out);

// Transforms every stretch of `data` (the entry) in place, as the encoder packs it.
void ApplyInverseFilters(uint8_t* data, const std::vector<FilterStretch>& stretches);

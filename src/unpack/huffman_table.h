// unpack/huffman_table.h - canonical Huffman decoding tables of the LZ stream.
//
// A table is built from one code length per symbol (taken modulo 16; 0 = absent). Codes are
// canonical: shorter codes first, equal lengths by increasing symbol. Damaged length sets are not
// rejected: every 16-bit look-ahead still decodes to some symbol, and an index past the alphabet
// decodes as the table's first entry, so a bad table yields wrong bytes, never a bad access.
// Codes of up to FAST_BITS bits decode with one lookup; longer ones search `limit`.
#pragma once

#include <cstdint>

#include "unpack/bit_reader.h"
#include "unpack/lz_format.h"

class HuffmanTable {
public:
    // 10 bits cover all but the rarest main-code symbols of text and binaries alike, and the
    // 2 KiB lookup stays in L1 beside the window's working set.
    static constexpr int FAST_BITS = 10;
    // The largest alphabet is the main code.
    static constexpr int MAX_SYMBOLS = MAIN_SYMBOLS;

    // symbolCount is 1..MAX_SYMBOLS.
    void Build(const uint8_t* lengths, int symbolCount);

    // Needs 16 buffered bits (BitReader::Fill guarantees 56).
    uint32_t DecodeFast(BitReader& in) const {
        uint32_t entry = fast[in.PeekFast(FAST_BITS)];
        uint32_t length = entry >> ENTRY_LENGTH_SHIFT;
        if (length != 0) {
            in.SkipFast(static_cast<int>(length));
            return entry & ENTRY_SYMBOL_MASK;
        }
        return DecodeLong(in);
    }
    uint32_t Decode(BitReader& in) const {
        in.Fill();
        return DecodeFast(in);
    }

private:
    // A lookup entry: the symbol in the low 12 bits, the code length above; length 0 means the
    // code is longer than FAST_BITS.
    static constexpr int ENTRY_LENGTH_SHIFT = 12;
    static constexpr uint32_t ENTRY_SYMBOL_MASK = (1u << ENTRY_LENGTH_SHIFT) - 1;
    static_assert(MAX_SYMBOLS <= (1 << ENTRY_LENGTH_SHIFT), "symbols fit an entry");

    uint32_t DecodeLong(BitReader& in) const;

    // limit[k]: left-justified 16-bit bound of the codes of length k or less, capped at 0xFFFF.
    uint32_t limit[MAX_CODE_LENGTH + 1] = {};
    // firstIndex[k]: position in `symbols` of the first code of length k.
    uint32_t firstIndex[MAX_CODE_LENGTH + 1] = {};
    uint32_t symbolCount = 1;
    uint16_t symbols[MAX_SYMBOLS] = {};
    uint16_t fast[1 << FAST_BITS] = {};
};

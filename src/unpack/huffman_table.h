// unpack/huffman_table.h - canonical Huffman decoding tables of the LZ stream.
//
// A table is built from one code length per symbol (taken modulo 16; 0 = absent). Codes are
// canonical: shorter codes first, equal lengths by increasing symbol. Damaged length sets are not
// rejected: every 16-bit look-ahead still decodes to some symbol, and an index past the alphabet
// decodes as the table's first entry, so a bad table yields wrong bytes, never a bad access.
// Codes of up to FAST_BITS bits decode with one lookup; longer ones search `limit`.
//
// A table decodes to a 28-bit word per symbol, its info: the symbol itself, or what the caller
// gave for it at Build (the LZ decoder puts a slot's base and extra-bit count there, so that a
// match needs no second lookup).
#pragma once

#include <cstdint>

#include "unpack/bit_reader.h"
#include "unpack/lz_format.h"

class HuffmanTable {
public:
    // 10 bits cover all but the rarest main-code symbols of text and binaries alike: codes longer
    // than that were 0.5% of the decoding time of kvo t on the corpus at -m3 (perf, 2026-12-13),
    // and the 4 KiB lookup stays in L1 beside the window's working set.
    static constexpr int FAST_BITS = 10;
    // The largest alphabet is the main code.
    static constexpr int MAX_SYMBOLS = MAIN_SYMBOLS;
    static constexpr int INFO_BITS = 28;

    // symbolCount is 1..MAX_SYMBOLS. info: one word below 2^INFO_BITS for each symbol from
    // infoFirst on; the symbols before it (all of them when info is null) are their own info.
    void Build(const uint8_t* lengths, int symbolCount, const uint32_t* info = nullptr,
               int infoFirst = 0);

    // The info of the next symbol, whose code is consumed. Needs 16 buffered bits (BitReader::Fill
    // guarantees 56).
    uint32_t DecodeFast(BitReader& in) const {
        uint32_t entry = fast[in.PeekFast(FAST_BITS)];
        if ((entry & ENTRY_LENGTH_MASK) == 0) entry = LongEntry(in.PeekFast(16));
        in.SkipFast(static_cast<int>(entry & ENTRY_LENGTH_MASK));
        return entry >> ENTRY_INFO_SHIFT;
    }
    uint32_t Decode(BitReader& in) const {
        in.Fill();
        return DecodeFast(in);
    }

private:
    // A lookup entry: the code length in the low bits (0: the code is longer than FAST_BITS), the
    // symbol's info above.
    static constexpr int ENTRY_INFO_SHIFT = 4;
    static constexpr uint32_t ENTRY_LENGTH_MASK = (1u << ENTRY_INFO_SHIFT) - 1;
    static_assert(MAX_CODE_LENGTH <= ENTRY_LENGTH_MASK && INFO_BITS + ENTRY_INFO_SHIFT <= 32,
                  "an entry holds a code length and an info word");

    // The entry of a code longer than FAST_BITS, from the 16-bit look-ahead. It takes the bits by
    // value: a reader whose address went to a call that is not inlined would have to live in
    // memory for the whole decoding loop instead of in registers.
    uint32_t LongEntry(uint32_t look16) const;
    void BuildFastBySearch();

    // limit[k]: left-justified 16-bit bound of the codes of length k or less, capped at 0xFFFF.
    uint32_t limit[MAX_CODE_LENGTH + 1] = {};
    // firstIndex[k]: position in `sorted` of the first code of length k.
    uint32_t firstIndex[MAX_CODE_LENGTH + 1] = {};
    uint32_t symbolCount = 1;
    // The infos of the symbols sorted by code length, then by symbol value.
    uint32_t sorted[MAX_SYMBOLS] = {};
    uint32_t fast[1 << FAST_BITS] = {};
};

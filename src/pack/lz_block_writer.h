// pack/lz_block_writer.h - turns parsed tokens into the LZ stream: table blocks, symbols, extra
// bits, block and entry ends.
//
// The writer mirrors the decoder's table state: the code lengths of the last table block (the
// base of the next delta-coded one), whether they are valid for a solid successor, and the
// low-distance state. Every table it sends gives the end-of-block symbol a code, so a block can
// always be ended with the current tables. An entry always ends with the "go on with the current
// tables" mark; a solid successor that wants new tables starts with an end-of-block symbol
// and a table block.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "pack/bit_output.h"
#include "pack/lz_token.h"

// How often each symbol of the four codes occurs in a block.
struct LzSymbolCounts {
    uint32_t main[MAIN_SYMBOLS];
    uint32_t distance[DISTANCE_SYMBOLS];
    uint32_t low[LOW_DISTANCE_SYMBOLS];
    uint32_t length[LENGTH_SYMBOLS];
};

class LzBlockWriter {
public:
    // A stream that does not continue a solid one: no tables, all previous lengths zero.
    void Reset();

    // Writes the tokens as one block. It goes on with the current tables when they code every
    // symbol the tokens need and that is shorter than a new table block; otherwise a table block
    // comes first, after an end-of-block symbol when the tables are valid (the decoder is then
    // reading symbols: inside an entry, or at the start of a solid entry).
    // Filter tokens take their framed record bytes from `records`.
    void WriteBlock(BitOutput& out, const LzToken* tokens, size_t count,
                    const uint8_t* records = nullptr);
    // Ends the entry with an end-of-block symbol that keeps the tables for a solid successor.
    void EndEntry(BitOutput& out);
    // A block of another kind (PPM) follows in the same stream: when the decoder is reading
    // symbols, an end-of-block symbol announcing a new table block (whose header is the other
    // block's). The tables are no longer valid either way.
    void EndForOtherBlock(BitOutput& out);

    bool TablesValid() const { return tablesValid; }
    // The code lengths of the last table block (CODE_LENGTHS_TOTAL of them).
    const uint8_t* Lengths() const { return lengths; }

private:
    bool CanCode(const LzSymbolCounts& counts) const;
    uint64_t SymbolBits(const LzSymbolCounts& counts, const uint8_t* codeLengths) const;
    void WriteTableBlock(BitOutput& out, const uint8_t* newLengths);
    void WriteTokens(BitOutput& out, const LzToken* tokens, size_t count,
                     const std::vector<uint8_t>& plan, const uint8_t* records);

    uint8_t lengths[CODE_LENGTHS_TOTAL] = {};
    uint16_t codes[CODE_LENGTHS_TOTAL] = {};
    bool tablesValid = false;
    uint32_t lastLowDistance = 0;
    std::vector<uint8_t> planScratch[2];
};

// The code lengths a fresh table block would give these tokens (CODE_LENGTHS_TOTAL of them).
void BuildBlockLengths(const LzToken* tokens, size_t count, uint8_t* lengths);

// Bits a table block takes for `newLengths` after `previousLengths`, with the cheaper of the
// absolute and the delta form; sets *keep to whether the delta form was chosen. Writes the block
// (from its 2-bit header on, the caller aligns) when `out` is given.
uint64_t EncodeTableBlock(const uint8_t* newLengths, const uint8_t* previousLengths, bool* keep,
                          BitOutput* out);

// pack/filter_records.h - filter records as the encoder writes them into the LZ stream.
//
// The writer mirrors the decoder's filter list across the entries of a stream: a filter's code is
// sent once, with the record that first uses it; later records name the filter by number (or not
// at all when it is the last one used) and leave out a block length that repeats the filter's
// last one.
#pragma once

#include <cstdint>
#include <vector>

#include "pack/bit_output.h"
#include "pack/filter_choice.h"

// The filter machine's variable-length number.
void PutFilterNumber(BitOutput& out, uint32_t value);

class FilterRecordWriter {
public:
    // A stream that does not continue a solid one: the decoder knows no filters.
    void Reset();
    // Appends the record for `stretch`, read by the decoder when its write position is
    // `startOffset` bytes before the stretch, as the LZ stream frames it after the filter symbol:
    // the flags byte, the size field, the record's bytes.
    void Append(const FilterStretch& stretch, uint32_t startOffset, std::vector<uint8_t>& out);

private:
    std::vector<StandardFilterType> known;  // by filter number - 1
    std::vector<uint32_t> lastLengths;
    uint32_t lastIndex = 0;
};

// pack/filter_records.cpp - the fields of a filter record and its framing.
#include "pack/filter_records.h"

#include <algorithm>

#include "pack/filter_programs.h"
#include "unpack/lz_format.h"

// Sends a two-bit selector, then the value in 4, 8 or 16 bits, or in two 16-bit halves with the
// high half first. For example, 300 goes as selector 2 and 16 bits, 18 bits in all, and 70000 goes
// as selector 3, then 1, then 4464.
void PutFilterNumber(BitOutput& out, uint32_t value) {
    if (value < 16) {
        out.Put(0, 2);
        out.Put(value, 4);
    } else if (value < 256) {
        out.Put(1, 2);
        out.Put(value, 8);
    } else if (value < 0x10000) {
        out.Put(2, 2);
        out.Put(value, 16);
    } else {
        out.Put(3, 2);
        out.Put(value >> 16, 16);
        out.Put(value & 0xFFFF, 16);
    }
}

void FilterRecordWriter::Reset() {
    known.clear();
    lastLengths.clear();
    lastIndex = 0;
}

void FilterRecordWriter::Append(const FilterStretch& stretch, uint32_t startOffset,
                                std::vector<uint8_t>& out) {
    // A type not known yet gets index known.size() before the push, so indices follow first use.
    // lastLengths grows along with known, so both stay indexed alike.
    const auto found = std::find(known.begin(), known.end(), stretch.type);
    const uint32_t index = uint32_t(found - known.begin());
    const bool isNew = found == known.end();
    if (isNew) {
        known.push_back(stretch.type);
        lastLengths.push_back(0);
    }
    int flags = 0;
    std::vector<uint8_t> record;
    BitOutput bits(record);
    // The number is left out only when the filter repeats the previous record's. After Reset
    // lastIndex is 0, but the first record is always new, so it still sends its number.
    if (isNew || index != lastIndex) {
        flags |= FILTER_FLAG_NUMBER;
        PutFilterNumber(bits, index + 1);
    }
    lastIndex = index;
    PutFilterNumber(bits, startOffset);
    if (isNew || lastLengths[index] != stretch.length) {
        flags |= FILTER_FLAG_LENGTH;
        PutFilterNumber(bits, stretch.length);
        lastLengths[index] = stretch.length;
    }
    if (stretch.parameter != 0) {
        flags |= FILTER_FLAG_REGISTERS;
        bits.Put(1, 7);  // R0 only
        PutFilterNumber(bits, stretch.parameter);
    }
    // The program's code goes out only with the first record of its type: its length, then its
    // bytes.
    if (isNew) {
        const FilterProgramCode* program = nullptr;
        for (const FilterProgramCode& p : FILTER_PROGRAMS) {
            if (p.type == stretch.type) program = &p;
        }
        PutFilterNumber(bits, program->length);
        for (uint32_t i = 0; i < program->length; i++)
            bits.Put(program->code[i], 8);
    }
    bits.Finish();

    // A size of up to FILTER_RECORD_SIZE_BYTE - 1 fits the flags byte's low bits as size - 1.
    // Larger ones put a marker there, followed by one biased byte or two bytes high first.
    const size_t size = record.size();
    if (size <= FILTER_RECORD_SIZE_BYTE - 1) {
        out.push_back(uint8_t(flags | (size - 1)));
    } else if (size < FILTER_RECORD_SIZE_BYTE_BIAS + 256) {
        out.push_back(uint8_t(flags | (FILTER_RECORD_SIZE_BYTE - 1)));
        out.push_back(uint8_t(size - FILTER_RECORD_SIZE_BYTE_BIAS));
    } else {
        out.push_back(uint8_t(flags | (FILTER_RECORD_SIZE_WORD - 1)));
        out.push_back(uint8_t(size >> 8));
        out.push_back(uint8_t(size));
    }
    out.insert(out.end(), record.begin(), record.end());
}

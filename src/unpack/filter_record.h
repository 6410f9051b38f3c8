// unpack/filter_record.h - the contents of a filter record, read from the record's own bytes.
//
// A record names a filter (a new one brings its program code), the window stretch it applies to,
// its initial registers and its user data. Every field is read through a BitReader over the
// record bytes alone; a record whose fields run past its bytes is rejected, as is one that asks
// for a filter number beyond the next free one or for code or user data of 64 KiB or more.
#pragma once

#include <cstdint>

#include "unpack/bit_reader.h"
#include "unpack/filter_vm.h"

struct FilterRecord {
    bool resetFilters;     // filter number 0: every known filter is forgotten first
    uint32_t filterIndex;  // index into the known filters after the reset
    bool isNewFilter;      // the index is the next free one; the record carries code
    uint32_t startOffset;  // start of the stretch, counted from the decoder's write position
    bool hasBlockLength;   // else the filter's last block length applies
    uint32_t blockLength;
    uint8_t registerMask;  // bit i set: registers[i] was sent
    uint32_t registers[7];
    uint32_t codeBitOffset;  // position of the code bytes in the record (new filters only)
    uint32_t codeLength;
    uint32_t userDataBitOffset;  // position of the user data (FILTER_FLAG_USER_DATA only)
    uint32_t userDataLength;
};

// Only this many leading bytes of a record are looked at.
constexpr uint32_t FILTER_RECORD_READ_LIMIT = 0x8000;

// Reads a record given its flags byte and bytes. knownFilterCount and lastFilterIndex are the
// decoder's filter state before the record. False: the record is malformed and decoding stops.
bool ParseFilterRecord(int flags, const uint8_t* bytes, uint32_t sizeBytes,
                       uint32_t knownFilterCount, uint32_t lastFilterIndex, FilterRecord* record);

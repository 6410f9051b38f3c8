// unpack/filter_record.cpp - reading filter records and the filter machine's numbers.
#include "unpack/filter_record.h"

#include <cstring>

#include "unpack/lz_format.h"

namespace {
// Skips byteCount 8-bit fields, if the record holds them.
bool SkipBytes(BitReader& in, uint64_t recordBits, uint32_t byteCount, uint32_t* bitOffset) {
    uint64_t position = in.BitPosition();
    // Fails when the fields already read ran past the record, or when byteCount more bytes would.
    // The product is taken in 64 bits so that a count near 2^32 cannot wrap. Example: a 10-byte
    // record is 80 bits; at bit 40, 5 bytes end exactly at 80 and pass, 6 do not.
    if (position > recordBits || uint64_t{byteCount} * 8 > recordBits - position) return false;
    *bitOffset = static_cast<uint32_t>(position);
    // The bytes are not read here; only their bit offset is kept, and the reader moves past them.
    in.Seek(position + uint64_t{byteCount} * 8);
    return true;
}
}  // namespace

bool ParseFilterRecord(int flags, const uint8_t* bytes, uint32_t sizeBytes,
                       uint32_t knownFilterCount, uint32_t lastFilterIndex, FilterRecord* record) {
    // Fields the record does not send read as 0, such as the registers whose mask bit is clear.
    memset(record, 0, sizeof *record);
    uint32_t lookedAt = sizeBytes < FILTER_RECORD_READ_LIMIT ? sizeBytes : FILTER_RECORD_READ_LIMIT;
    uint64_t recordBits = uint64_t{lookedAt} * 8;
    BitReader in;
    in.Attach(bytes, lookedAt);

    // Without FILTER_FLAG_NUMBER the record reuses the last index. Number 0 resets and names index
    // 0, which is then the next free one; a number n above 0 names index n - 1.
    uint32_t index = lastFilterIndex;
    if (flags & FILTER_FLAG_NUMBER) {
        uint32_t number = ReadFilterNumber(in);
        record->resetFilters = number == 0;
        if (record->resetFilters) knownFilterCount = 0;
        index = number == 0 ? 0 : number - 1;
    }
    if (index > knownFilterCount) return false;
    record->filterIndex = index;
    record->isNewFilter = index == knownFilterCount;

    record->startOffset = ReadFilterNumber(in);
    if (flags & FILTER_FLAG_START_258) record->startOffset += FILTER_START_258;
    record->hasBlockLength = (flags & FILTER_FLAG_LENGTH) != 0;
    if (record->hasBlockLength) record->blockLength = ReadFilterNumber(in);
    if (flags & FILTER_FLAG_REGISTERS) {
        record->registerMask = static_cast<uint8_t>(in.ReadBits(7));
        for (int i = 0; i < 7; i++) {
            if (record->registerMask & (1 << i)) record->registers[i] = ReadFilterNumber(in);
        }
    }
    if (record->isNewFilter) {
        record->codeLength = ReadFilterNumber(in);
        if (record->codeLength == 0 || record->codeLength >= FILTER_FIELD_LIMIT) return false;
        if (!SkipBytes(in, recordBits, record->codeLength, &record->codeBitOffset)) return false;
    }
    if (flags & FILTER_FLAG_USER_DATA) {
        record->userDataLength = ReadFilterNumber(in);
        if (record->userDataLength >= FILTER_FIELD_LIMIT) return false;
        if (!SkipBytes(in, recordBits, record->userDataLength, &record->userDataBitOffset)) {
            return false;
        }
    }
    // The numbers are read without a bound test of their own, so this comparison rejects a record
    // whose last fields ran past the bytes looked at.
    return in.BitPosition() <= recordBits;
}

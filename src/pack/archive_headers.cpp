// pack/archive_headers.cpp - encodes the block headers of an archive, CRC included.
#include "pack/archive_headers.h"

#include <algorithm>

namespace {

// Stores the low 16 bits of `value` little-endian, low byte first; higher bits are dropped, so
// 0x1234 becomes 34 12.
void PutU16(std::vector<uint8_t>& out, uint32_t value) {
    out.push_back(static_cast<uint8_t>(value));
    out.push_back(static_cast<uint8_t>(value >> 8));
}

// Writes the two halves through PutU16, low half first, so 0x12345678 becomes 78 56 34 12.
void PutU32(std::vector<uint8_t>& out, uint32_t value) {
    PutU16(out, value & 0xFFFF);
    PutU16(out, value >> 16);
}

// Starts a header with room for the head; FinishHeader fills in size and CRC.
std::vector<uint8_t> StartHeader(uint8_t type, uint16_t flags) {
    // The head is seven bytes: a zero pair, the type, the flags and another zero pair.
    // FinishHeader later overwrites the zero pairs at HEAD_CRC_OFFSET and HEAD_SIZE_OFFSET.
    std::vector<uint8_t> out;
    PutU16(out, 0);
    out.push_back(type);
    PutU16(out, flags);
    PutU16(out, 0);
    return out;
}

bool FinishHeader(std::vector<uint8_t>& header) {
    // The size field is 16 bits, so a larger header cannot describe itself; it is left unsized and
    // the caller sees false.
    if (header.size() > 0xFFFF) return false;
    // The size is written before HeaderCrc runs, so the checksum covers the header with its final
    // size. The CRC bytes are still zero at that point.
    header[HEAD_SIZE_OFFSET] = static_cast<uint8_t>(header.size());
    header[HEAD_SIZE_OFFSET + 1] = static_cast<uint8_t>(header.size() >> 8);
    const uint16_t crc = HeaderCrc(header.data(), header.size());
    header[HEAD_CRC_OFFSET] = static_cast<uint8_t>(crc);
    header[HEAD_CRC_OFFSET + 1] = static_cast<uint8_t>(crc >> 8);
    return true;
}

// Number of extra bytes that carry `remainder` exactly, aligned to the top of 24 bits.
int RemainderBytes(uint32_t remainder) {
    int bytes = 0;
    // Counts the top bytes of the remainder that must be kept so that everything below them is
    // zero. With the 24 bits named above, 0x120000 needs 1 byte, 0x123400 needs 2, 0x123456 needs
    // 3 and 0 needs none.
    while (bytes < 3 && (remainder & ((1u << (EXT_TIME_REMAINDER_BITS - 8 * bytes)) - 1)) != 0)
        bytes++;
    return bytes;
}

}  // namespace

ArchiveTime MakeArchiveTime(int year, int month, int day, int hour, int minute, int second,
                            uint32_t remainder) {
    ArchiveTime time;
    // The year is stored as an offset from 1980 in the top 7 bits, so only 0..127 fits.
    year = std::clamp(year, 1980, 1980 + 127);
    // The bit layout is year<<25, month<<21, day<<16, hour<<11, minute<<5 and seconds/2. Second 45
    // gives 22 in the low five bits.
    time.dosTime = static_cast<uint32_t>(year - 1980) << 25 | static_cast<uint32_t>(month) << 21 |
                   static_cast<uint32_t>(day) << 16 | static_cast<uint32_t>(hour) << 11 |
                   static_cast<uint32_t>(minute) << 5 | static_cast<uint32_t>(second / 2);
    // The DOS field counts in 2-second steps, so the lost odd second is kept apart for the
    // extended-time field.
    time.oddSecond = (second & 1) != 0;
    // 9,999,999 is the largest count of 100-ns ticks below one second.
    time.remainder = std::min<uint32_t>(remainder, 9999999);
    return time;
}

std::vector<uint8_t> EncodeArchiveHeader(uint16_t flags) {
    std::vector<uint8_t> header = StartHeader(BLOCK_ARCHIVE, flags);
    // Six reserved bytes follow the 7-byte head; at 13 bytes the header always fits, so
    // FinishHeader's result is not checked.
    PutU16(header, 0);  // reserved
    PutU32(header, 0);  // reserved
    FinishHeader(header);
    return header;
}

std::vector<uint8_t> EncodeFileHeader(const FileHeaderFields& fields) {
    // The four flags the encoder derives from the fields are cleared first, so a caller's `flags`
    // cannot contradict the fields.
    uint16_t flags =
        fields.flags & ~(FILE_64BIT_SIZES | FILE_UNICODE_NAME | FILE_HAS_SALT | FILE_EXT_TIMES);
    const bool wide =
        fields.force64BitSizes || fields.packSize > 0xFFFFFFFFu || fields.unpSize > 0xFFFFFFFFu;
    if (wide) flags |= FILE_64BIT_SIZES;
    if (fields.unicodeName) flags |= FILE_UNICODE_NAME;
    if (fields.hasSalt) flags |= FILE_HAS_SALT;
    if (fields.extendedTime) flags |= FILE_EXT_TIMES;

    std::vector<uint8_t> header = StartHeader(fields.type, flags);
    // Only the low 32 bits of each size go here; the high halves follow the attributes when `wide`
    // is set.
    PutU32(header, static_cast<uint32_t>(fields.packSize));
    PutU32(header, static_cast<uint32_t>(fields.unpSize));
    header.push_back(fields.hostOs);
    PutU32(header, fields.fileCrc);
    PutU32(header, fields.modified.dosTime);
    header.push_back(fields.unpVersion);
    header.push_back(fields.method);
    // The length covers the whole name field, including the zero and the compact form of a Unicode
    // name.
    PutU16(header, static_cast<uint32_t>(fields.nameField.size()));
    PutU32(header, fields.attributes);
    if (wide) {
        PutU32(header, static_cast<uint32_t>(fields.packSize >> 32));
        PutU32(header, static_cast<uint32_t>(fields.unpSize >> 32));
    }
    header.insert(header.end(), fields.nameField.begin(), fields.nameField.end());
    if (fields.type == BLOCK_SUB)
        header.insert(header.end(), fields.subData.begin(), fields.subData.end());
    if (fields.hasSalt) header.insert(header.end(), fields.salt, fields.salt + SALT_BYTES);
    if (fields.extendedTime) {
        const int extra = RemainderBytes(fields.modified.remainder);
        // The group packs the presence bit, the byte count from RemainderBytes and the odd-second
        // bit. It is shifted into the modification time's slot of the 16-bit flags word.
        unsigned group = EXT_TIME_PRESENT | static_cast<unsigned>(extra);
        if (fields.modified.oddSecond) group |= EXT_TIME_ODD_SECOND;
        PutU16(header, group << ExtTimeShift(EXT_TIME_MODIFIED));
        // The remainder is shifted down past the dropped zero bytes and written low byte first.
        // For example, 0x123400 with extra 2 stores 0x1234 as 34 12.
        const uint32_t stored = fields.modified.remainder >> (EXT_TIME_REMAINDER_BITS - 8 * extra);
        for (int k = 0; k < extra; k++) header.push_back(static_cast<uint8_t>(stored >> (8 * k)));
    }
    // An empty result is how callers learn that the header overflowed its 16-bit size.
    if (!FinishHeader(header)) header.clear();
    return header;
}

std::vector<uint8_t> EncodeEndHeader(uint16_t flags, uint32_t dataCrc, uint16_t volumeNumber) {
    std::vector<uint8_t> header = StartHeader(BLOCK_END, flags);
    // The optional fields follow the head in this order, each only when its flag is set.
    if (flags & END_HAS_DATA_CRC) PutU32(header, dataCrc);
    if (flags & END_HAS_VOLUME_NUMBER) PutU16(header, volumeNumber);
    FinishHeader(header);
    return header;
}

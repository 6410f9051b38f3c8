// pack/archive_headers.h - encodes the block headers of an archive, CRC included.
//
// Every function returns the complete header bytes with `headCrc` and `headSize` filled in. The
// layouts and flags come from archive/format.h, the same definitions the reader parses with.
#pragma once

#include <cstdint>
#include <vector>

#include "archive/format.h"
#include "crypt/key_setup.h"

// A time as the archive stores it: the MS-DOS date and time (2-second steps), whether the second is
// odd, and the part below one second in 100-ns units (0..9,999,999).
struct ArchiveTime {
    uint32_t dosTime = 0;
    bool oddSecond = false;
    uint32_t remainder = 0;
};

// Builds an ArchiveTime from a local broken-down time; years outside 1980..2107 are clamped.
ArchiveTime MakeArchiveTime(int year, int month, int day, int hour, int minute, int second,
                            uint32_t remainder);

std::vector<uint8_t> EncodeArchiveHeader(uint16_t flags);

// Fields of a file header or sub-block. The encoder sets FILE_64BIT_SIZES when a size needs more
// than 32 bits (or `force64BitSizes`), FILE_UNICODE_NAME from the name field, FILE_HAS_SALT when a
// salt is given and FILE_EXT_TIMES when `extendedTime` is set; other flags come from `flags`.
struct FileHeaderFields {
    uint8_t type = BLOCK_FILE;
    uint16_t flags = 0;
    uint64_t packSize = 0;
    uint64_t unpSize = 0;
    uint8_t hostOs = HOST_WINDOWS;
    uint32_t fileCrc = 0;
    uint8_t unpVersion = UNP_VERSION_29;
    uint8_t method = METHOD_STORE;
    uint32_t attributes = 0;
    std::vector<uint8_t> nameField;
    bool unicodeName = false;
    std::vector<uint8_t> subData;  // sub-blocks only
    bool hasSalt = false;
    uint8_t salt[SALT_BYTES] = {};
    ArchiveTime modified;       // its dosTime is the header's `dosTime`
    bool extendedTime = false;  // write the extended-time field (modification time only)
    bool force64BitSizes = false;
};

// Empty when the header would not fit its u16 size.
std::vector<uint8_t> EncodeFileHeader(const FileHeaderFields& fields);

// The fields after the head are written as `flags` asks for them.
std::vector<uint8_t> EncodeEndHeader(uint16_t flags, uint32_t dataCrc = 0,
                                     uint16_t volumeNumber = 0);

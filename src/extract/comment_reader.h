// extract/comment_reader.h - the archive comment (the installer script) and sub-block data.
//
// A sub-block's data follows its header and is unpacked like a file's: stored or packed, perhaps
// encrypted, checked against the CRC in its header. The comment is the data of a "CMT" sub-block
// among the sub-blocks right after the archive header, narrow text or UTF-16 (attribute bit 0).
#pragma once

#include <cstdint>

#include "platform/base.h"
#include "platform/memory.h"

class ArchiveReader;
class DiskFile;

// Sub-block data unpacked into memory is capped here; larger data is refused (an NTFS stream
// goes to a file instead and has no cap).
constexpr uint32_t SUB_DATA_MEMORY_LIMIT = 16u << 20;

struct LoadedComment {
    char* text = nullptr;  // NUL-terminated, from MemAlloc; null when there is no comment
    int length = 0;        // bytes before the terminator
};

// Opens the module file as an archive and returns a fresh copy of its comment. Resets the error
// report first, as the comment pass starts a run.
LoadedComment LoadComment(const char* modulePath);
// The comment of an identified archive into `text`; the file position is kept.
bool GetComment(ArchiveReader& reader, GrowableArray<uint8_t>& text);
// The text of the "CMT" sub-block just read, as narrow text; its length, 0 on failure.
int ReadCommentData(ArchiveReader& reader, GrowableArray<uint8_t>& text);
// Unpacks the data of the sub-block just read (the reader stands at its data) into `memory` or
// `outputFile` (either may be null). True when it was unpacked and its CRC matched.
bool ReadSubData(ArchiveReader& reader, GrowableArray<uint8_t>* memory, DiskFile* outputFile);

// pack/archive_writer.h - writes an archive: signature, archive header, entries, comment, end.
//
// The writer appends to a DiskFile that the caller has created (and may already hold a module in
// front of the archive). Entries are written one after another; a stored file's data is copied
// through a fixed buffer while its CRC runs, and its header is written again with the CRC once the
// data is in. Everything is laid out by pack/archive_headers from the shared format definitions.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "pack/archive_headers.h"

class DiskFile;

// What the archive records about one file or folder.
struct EntryInfo {
    std::u16string name;  // archived path, components separated by `\`
    bool isFolder = false;
    uint64_t size = 0;  // bytes of a file
    uint8_t hostOs = HOST_WINDOWS;
    uint32_t attributes = 0;  // Windows attribute word, or Unix mode bits for HOST_UNIX
    ArchiveTime modified;
};

class ArchiveWriter {
public:
    explicit ArchiveWriter(DiskFile& archiveFile) : out(archiveFile) {}

    // Writes the signature and the archive header at the current end of the file.
    void Begin(uint16_t archiveFlags);
    // A stored "CMT" sub-block with the narrow text; must come before the first entry.
    bool AddComment(const std::string& text);
    bool AddFolder(const EntryInfo& info);
    // Copies `info.size` bytes of `source` (open, at its start) as a stored entry. False when the
    // name cannot be stored or the file did not hold the size it had when it was listed.
    bool AddStoredFile(const EntryInfo& info, DiskFile& source);
    // An entry whose data is already packed (or stored) in memory.
    bool AddPackedFile(const EntryInfo& info, uint8_t method, uint8_t unpVersion,
                       uint16_t extraFlags, uint32_t fileCrc, const std::vector<uint8_t>& packed);
    void Finish();

    // Why the last Add failed.
    const std::string& LastError() const { return lastError; }

private:
    bool PrepareHeader(const EntryInfo& info, FileHeaderFields& fields);
    void WriteBytes(const std::vector<uint8_t>& bytes);

    DiskFile& out;
    std::string lastError;
};

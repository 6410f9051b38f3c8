// pack/archive_writer.h - writes an archive: signature, archive header, entries, comment, end.
//
// The writer appends to a DiskFile that the caller has created (and may already hold a module in
// front of the archive). Entries are written one after another; a stored file's data is copied
// through a fixed buffer while its CRC runs, and its header is written again with the CRC once the
// data is in. Everything is laid out by pack/archive_headers from the shared format definitions.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "pack/archive_headers.h"

class DiskFile;
class LzEncoder;

// Files above this size are stored even when packing was asked for: the encoder takes an entry
// whole, and the archiver does not hold more than this in memory for one file.
constexpr uint64_t PACK_IN_MEMORY_LIMIT = uint64_t{1} << 30;

// How file data is written: level 0 stores, 1..5 pack with the LZ encoder at that level. A solid
// archive packs its files as one stream (the archive header must then carry ARC_IS_SOLID).
struct PackSettings {
    int level = 0;
    bool solid = false;
};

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
    explicit ArchiveWriter(DiskFile& archiveFile);
    ~ArchiveWriter();

    // Writes the signature and the archive header at the current end of the file.
    void Begin(uint16_t archiveFlags);
    // A stored "CMT" sub-block with the narrow text; must come before the first entry.
    bool AddComment(const std::string& text);
    bool AddFolder(const EntryInfo& info);
    // Copies `info.size` bytes of `source` (open, at its start) as a stored entry. False when the
    // name cannot be stored or the file did not hold the size it had when it was listed.
    bool AddStoredFile(const EntryInfo& info, DiskFile& source);
    // Copies `info.size` bytes of `source` as the settings say: stored, or packed at their level.
    // A packed entry that would come out larger than the file is stored instead (not in a solid
    // archive, where every packed entry must go through the one stream).
    bool AddFile(const EntryInfo& info, DiskFile& source, const PackSettings& settings);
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
    std::unique_ptr<LzEncoder> encoder;
    int encoderLevel = 0;
    bool streamStarted = false;  // a solid stream has its first entry
};

// pack/archive_writer.h - writes an archive: signature, archive header, entries, comment, end.
//
// The writer appends to a DiskFile that the caller has created (and may already hold a module in
// front of the archive). Entries are written one after another; a stored file's data is copied
// through a fixed buffer while its CRC runs, and its header is written again with the CRC once the
// data is in. Everything is laid out by pack/archive_headers from the shared format definitions.
//
// With a password the data of every file entry is AES-encrypted (unpack version 36, a fresh salt
// per entry, packed size padded to whole cipher blocks, CRC of the plain bytes). With encrypted
// headers every block header after the archive header is stored as salt + encrypted header, and
// the comment's data is encrypted too. An entry's header and data share its salt: the key
// derivation (262,144 SHA-1 rounds) then runs once per entry, not twice.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "crypt/key_setup.h"
#include "pack/archive_headers.h"
#include "pack/entry_packer.h"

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

// What the writer encrypts. An empty password encrypts nothing.
struct EncryptionSettings {
    const char* password = "";  // ANSI code page, at most PASSWORD_BYTES - 1 bytes
    bool headers = false;       // encrypt the block headers too
};

// Opens the next volume file of a set (the writer has finished the one before) and returns it,
// or null when it cannot be created.
using NextVolumeFile = std::function<DiskFile*()>;

class ArchiveWriter {
public:
    explicit ArchiveWriter(DiskFile& archiveFile);
    ~ArchiveWriter();

    // Before Begin: the archive is written as a set of volumes of at most `volumeBytes` each
    // (a module in front of the first counts too). Every volume starts with the archive header;
    // an entry that does not fit is cut, each part with its own header and the CRC of its packed
    // bytes, the last part with the CRC of the file; the end block of every volume but the last
    // says that more follow. `newNames` marks the set as numbered name.partN.kvo.
    void SplitIntoVolumes(uint64_t volumeBytes, bool newNames, NextVolumeFile nextVolume);

    // Writes the signature and the archive header at the current end of the file; everything
    // written afterwards is encrypted as `encryption` says.
    void Begin(uint16_t archiveFlags, const EncryptionSettings& encryption = {});
    // A stored "CMT" sub-block with the narrow text; must come before the first entry.
    bool AddComment(const std::string& text);
    bool AddFolder(const EntryInfo& info);
    // Copies `info.size` bytes of `source` (open, at its start) as a stored entry. False when the
    // name cannot be stored or the file did not hold the size it had when it was listed.
    bool AddStoredFile(const EntryInfo& info, DiskFile& source);
    // Copies `info.size` bytes of `source` as the settings say: stored, or packed at their level
    // by the writer's own EntryPacker.
    bool AddFile(const EntryInfo& info, DiskFile& source, const PackSettings& settings);
    // An entry whose data an EntryPacker has made (the writer takes the bytes over).
    bool AddPackedFile(const EntryInfo& info, PackedData& data);
    void Finish();

    // Why the last Add failed.
    const std::string& LastError() const { return lastError; }

private:
    // The packed data of one entry on its way out, cut into parts at volume ends.
    struct DataParts {
        FileHeaderFields fields;  // of the part being written
        uint64_t totalLeft = 0;   // packed bytes of the entry not written yet
        uint64_t partLeft = 0;    // of those, bytes that belong to the current part
        uint32_t partCrc = 0;     // running CRC of the current part's packed bytes
        uint32_t writtenCrc = 0;  // the CRC in the part's header as written
        int64_t headerAt = 0;
    };

    bool PrepareHeader(const EntryInfo& info, FileHeaderFields& fields);
    void WriteArchiveStart();
    // Bytes a header of `plainBytes` takes in the archive (with salt and padding when encrypted).
    uint64_t StoredHeaderSize(size_t plainBytes) const;
    // Bytes left in the current volume before its end block; unlimited without volumes.
    uint64_t RoomLeft();
    // Starts a new volume unless `bytes` fit into this one. False when even an empty volume has
    // no room for them.
    bool MakeRoom(uint64_t bytes);
    bool StartNextVolume();
    // Writes the header of an entry whose `fields.packSize` packed bytes follow through PutData;
    // `fields.fileCrc` may be settled later by EndData.
    bool BeginData(const FileHeaderFields& fields);
    bool BeginPart();
    bool PutData(const uint8_t* data, size_t size);
    // Writes the header of the current part again with its final CRC (and the last part's with
    // `fileCrc`) when that differs from the one written.
    void RewritePartHeader(uint32_t crc);
    void EndData(uint32_t fileCrc);
    void WriteBytes(const std::vector<uint8_t>& bytes);
    // A block header as the archive stores it: plain, or salt and encrypted header, with the
    // entry's data salt when it has one and a fresh one otherwise. False when it is too large.
    bool WriteHeader(const std::vector<uint8_t>& header, const uint8_t* dataSalt);
    // Marks the fields of an entry whose data is encrypted (new salt, version, flags); the
    // packed size is then the padded one.
    void PrepareEncryptedData(FileHeaderFields& fields);
    // Pads data to whole cipher blocks and encrypts it with the key of the fields' salt.
    void EncryptData(const FileHeaderFields& fields, std::vector<uint8_t>& data);
    // Writes one entry whose data is in memory, encrypting it in place when asked.
    bool WriteEntry(const EntryInfo& info, uint8_t method, uint8_t unpVersion, uint16_t extraFlags,
                    uint32_t fileCrc, std::vector<uint8_t>& data);
    bool EncryptsData() const { return password[0] != 0; }
    // An empty entry has nothing to hide and nothing a password could be checked against: its
    // data stays plain, so that it asks no password when it is extracted.
    bool EncryptsEntry(uint64_t unpSize) const { return EncryptsData() && unpSize > 0; }

    DiskFile* out;
    uint16_t archiveFlags = 0;
    uint64_t volumeBytes = 0;  // 0: a single file
    NextVolumeFile nextVolume;
    bool volumeHasBlocks = false;  // a block has been written after the archive header
    DataParts parts;
    char password[PASSWORD_BYTES] = {};
    bool encryptHeaders = false;
    std::string lastError;
    std::unique_ptr<EntryPacker> packer;  // for AddFile
};

// Reads the `size` bytes of `source` (open, at its start) into `data`. False when the file did
// not hold that size any more.
bool ReadWholeSource(DiskFile& source, uint64_t size, std::vector<uint8_t>& data);

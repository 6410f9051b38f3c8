// archive/archive_reader.h - opens an archive, finds its signature and reads its block headers.
//
// The reader is a DiskFile. Once identified it reads one block header at a time into the record of
// the block's type and leaves the file just after that header; it never reads data areas (the
// packed stream does, positioned by the reader). `nextBlock` always lies after `blockStart`: a
// header that would point backwards ends the chain. Every header field is parsed through a
// HeaderBuffer, so nothing past the header bytes actually read is ever looked at.
#pragma once

#include <cstdint>

#include "archive/format.h"
#include "crypt/aes_decryptor.h"
#include "crypt/key_setup.h"
#include "platform/base.h"
#include "platform/disk_file.h"
#include "platform/file_times.h"
#include "platform/memory.h"

class HeaderBuffer;

// The settings a reader takes from its user. The password (for encrypted headers) is filled by
// the header-decryption prompt and read back by the extraction, which hands it to its entries.
struct ArchiveOptions {
    char password[PASSWORD_BYTES] = {};
    bool allowWriteSharing = false;

    ArchiveOptions() = default;
    ~ArchiveOptions();
    ArchiveOptions(const ArchiveOptions&) = delete;
    ArchiveOptions& operator=(const ArchiveOptions&) = delete;
};

struct BlockHeader {
    uint16_t headCrc = 0;
    uint8_t type = 0;
    uint16_t flags = 0;
    uint16_t headSize = 0;
};

struct MainHeader {
    uint16_t headCrc = 0;
    uint8_t type = BLOCK_ARCHIVE;
    uint16_t flags = 0;
    uint16_t headSize = ARCHIVE_HEAD_SIZE;
    uint16_t reserved1 = 0;
    uint32_t reserved2 = 0;
    uint8_t cipherVersion = 0;
};

// A file header or a sub-block.
struct FileEntry {
    uint16_t headCrc = 0;
    uint8_t type = 0;
    uint16_t flags = 0;
    uint16_t headSize = 0;
    int64_t packSize = 0;
    int64_t unpSize = 0;
    uint8_t hostOs = 0;
    uint32_t fileCrc = 0;
    uint32_t dosTime = 0;
    uint8_t unpVersion = 0;
    uint8_t method = 0;
    uint16_t nameSize = 0;
    uint32_t attributes = 0;
    char name[PATH_LIMIT] = {};          // OEM code page
    WideChar wideName[PATH_LIMIT] = {};  // empty without FILE_UNICODE_NAME
    GrowableArray<uint8_t> subData;      // sub-blocks only
    uint8_t salt[SALT_BYTES] = {};
    CalendarTime modified;
    CalendarTime created;
    CalendarTime accessed;
    CalendarTime archived;
};

struct EndHeader {
    uint16_t headCrc = 0;
    uint8_t type = 0;
    uint16_t flags = 0;
    uint32_t dataCrc = 0;
    uint16_t volumeNumber = 0;
};

class ArchiveReader : public DiskFile {
public:
    // Without options the reader uses its own defaults (no password).
    explicit ArchiveReader(ArchiveOptions* readerOptions = nullptr);
    ~ArchiveReader() override;

    // Opens the file ("Cannot open %s" on failure) and identifies it; "The archive is either in
    // unknown format or damaged" and the file closed when it is not an acceptable archive.
    bool OpenAndIdentify(const char* fileName, const WideChar* wideFileName);
    // Finds the signature, reads the archive header and scans for a leading comment sub-block.
    // On success the file stands at the first block after the archive header.
    bool Identify(bool allowBrokenHeader);
    // As Identify; a failure ends the run with exit code 2.
    bool IdentifyOrExit(bool allowBrokenHeader);
    // Reads the header at the current position. The number of header bytes read for a usable
    // block, 0 at the end of the file or on an error.
    int ReadBlock();
    // Moves to the next block.
    void SkipBlock();
    // Reads on until a block of `type`; its header size, or 0 (end, error, or an end block when
    // another type is sought).
    int FindBlock(uint8_t type);
    // Reads on until a sub-block named `subName`; its header size, or 0 at an end block or error.
    int FindSubBlock(const char* subName);
    // Attribute words of hosts that do not write Windows-style ones become folder or file.
    void NormalizeAttributes();
    bool IsDirectoryEntry() const;
    bool IsVolumeLabel() const;

    ArchiveOptions* options;
    uint32_t sfxOffset = 0;
    int64_t blockStart = 0;
    int64_t nextBlock = 0;
    uint8_t currentType = 0;
    uint16_t lastHeaderCrc = 0;
    bool isVolume = false;
    bool isSolid = false;
    bool hasComment = false;
    bool encryptedHeaders = false;
    bool brokenHeader = false;
    uint8_t headerSalt[SALT_BYTES] = {};
    AesDecryptor headerCipher;

    BlockHeader blockHead;
    MainHeader mainHeader;
    FileEntry fileEntry;
    FileEntry subEntry;
    EndHeader endHeader;

private:
    bool SearchSignature();
    bool StartHeaderDecryption();
    void ParseFileHeader(HeaderBuffer& header, FileEntry& entry);
    void ParseName(HeaderBuffer& header, FileEntry& entry);
    void ParseExtendedTimes(HeaderBuffer& header, FileEntry& entry);
    bool FileEndsInZeroTail();
    void ReportBrokenChain();
    void ReportUndecryptableHeader();

    ArchiveOptions ownOptions;
};

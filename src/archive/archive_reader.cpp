// archive/archive_reader.cpp - opens an archive, finds its signature and reads its block headers.
#include "archive/archive_reader.h"

#include "archive/header_buffer.h"
#include "archive/name_decoder.h"
#include "crypt/wipe.h"
#include "interaction/error_report.h"
#include "interaction/string_table.h"
#include "interaction/user_interface.h"
#include "platform/text.h"

namespace {

// Blocks read by FindBlock between two polls for a user break.
constexpr int BLOCKS_PER_POLL = 128;

// Clamps the sum at INT64_MAX instead of overflowing. For example, base INT64_MAX - 10 plus add 20
// exceeds the 10 that are left, so INT64_MAX is returned.
int64_t SaturatingAdd(int64_t base, int64_t add) {
    return add > INT64_MAX - base ? INT64_MAX : base + add;
}

// Turns every '/' and '\' of an OEM name into '\', stepping over two-byte characters.
void UnifyNarrowSlashes(char* name) {
    // In a multibyte code page, NextCharPos steps over a whole two-byte character. A trail byte
    // that has the value of '/' is therefore never rewritten.
    for (char* p = name; *p != 0;) {
        if (*p == '/') *p = '\\';
        p = leadByteTable.isMultiByte ? NextCharPos(p) : p + 1;
    }
}

// Wide names have no lead bytes, so each unit is checked on its own.
void UnifyWideSlashes(WideChar* name) {
    for (WideChar* p = name; *p != 0; p++) {
        if (*p == u'/') *p = u'\\';
    }
}

}  // namespace

// The password is wiped from memory when the options object is destroyed.
ArchiveOptions::~ArchiveOptions() { WipeSecret(password, sizeof(password)); }

// A null argument makes the reader use its own ownOptions member. Any options passed in must
// outlive the reader, which keeps only the pointer.
ArchiveReader::ArchiveReader(ArchiveOptions* readerOptions)
    : options(readerOptions != nullptr ? readerOptions : &ownOptions) {
    allowWriteSharing = options->allowWriteSharing;
}

// The sub-data buffers of both entries are released before the file is closed.
ArchiveReader::~ArchiveReader() {
    fileEntry.subData.Reset();
    subEntry.subData.Reset();
    Close();
}

// When this returns false, the file has been closed again, except when OpenOrReport itself failed.
bool ArchiveReader::OpenAndIdentify(const char* fileName, const WideChar* wideFileName) {
    if (!OpenOrReport(fileName, wideFileName)) return false;
    if (!Identify(false)) {
        LogMessage("%s", LoadText(MSG_UNKNOWN_FORMAT));
        Close();
        return false;
    }
    return true;
}

// When the format is not recognised, the run ends through Terminate with the fatal code instead of
// returning false.
bool ArchiveReader::IdentifyOrExit(bool allowBrokenHeader) {
    if (Identify(allowBrokenHeader)) return true;
    LogMessage("%s", LoadText(MSG_UNKNOWN_FORMAT));
    Terminate(ExitCode::Fatal);
}

// Identify calls this after reading the first SIGNATURE_SIZE bytes, so the scan starts just past
// them. On a hit, sfxOffset becomes the signature's absolute position: a search start of 4 with a
// hit at 100 gives 104. The reader then seeks there and reads the signature again, so the file
// position ends just past it, as in an archive without a prefix.
bool ArchiveReader::SearchSignature() {
    const int64_t searchStart = Tell();
    HeapOwner<uint8_t> window = HeapOwner<uint8_t>::AllocateOrDie(SFX_SEARCH_BUFFER);
    const int got = Read(window.Get(), SFX_SEARCH_READ);
    // The bound keeps every candidate signature wholly inside the bytes actually read.
    for (int at = 0; at + SIGNATURE_SIZE <= got; at++) {
        if (IsSignatureAt(window.Get() + at)) {
            sfxOffset = static_cast<uint32_t>(searchStart + at);
            uint8_t again[SIGNATURE_SIZE];
            return Seek(sfxOffset, SeekOrigin::BEGIN) &&
                   Read(again, SIGNATURE_SIZE) == SIGNATURE_SIZE;
        }
    }
    return false;
}

bool ArchiveReader::Identify(bool allowBrokenHeader) {
    encryptedHeaders = false;
    uint8_t start[SIGNATURE_SIZE];
    if (Read(start, SIGNATURE_SIZE) != SIGNATURE_SIZE) return false;
    // sfxOffset is reset so that a signature at the start counts as offset 0. ReadBlock measures
    // the start of encrypted headers from sfxOffset.
    sfxOffset = 0;
    if (!IsSignatureAt(start) && !SearchSignature()) return false;

    // A header that cannot be read at all leaves nothing to skip to: refused even when a damaged
    // header is tolerated.
    if (ReadBlock() == 0) return false;
    // The block is skipped before the CRC is judged, so the position is past the archive header
    // whichever way the check goes.
    SkipBlock();
    if (lastHeaderCrc != mainHeader.headCrc) {
        LogMessage("%s", LoadText(MSG_ARCHIVE_HEADER_CORRUPT));
        if (!allowBrokenHeader) return false;
    }
    isVolume = (mainHeader.flags & ARC_IS_VOLUME) != 0;
    isSolid = (mainHeader.flags & ARC_IS_SOLID) != 0;
    hasComment = (mainHeader.flags & ARC_OLD_COMMENT) != 0;
    encryptedHeaders = (mainHeader.flags & ARC_HEADERS_ENCRYPTED) != 0;
    // A cipher version this code does not know is refused. Only a non-fatal code is recorded.
    if (mainHeader.cipherVersion >= CIPHER_VERSION_TOO_NEW) {
        g_errorReport.RecordCode(ExitCode::NonFatal);
        return false;
    }

    // The comment is a "CMT" sub-block among the sub-blocks right after the archive header.
    const int64_t savedStart = blockStart;
    const int64_t savedNext = nextBlock;
    {
        // The bookmark puts the file position back when the scope ends. ReadBlock overwrites
        // blockStart and nextBlock during the scan, so those are restored by hand after the scope.
        PositionBookmark bookmark(*this);
        // The scan stops at the first block that is not a sub-block, or at the first read that
        // fails.
        while (ReadBlock() > 0 && currentType == BLOCK_SUB) {
            if (SameText(subEntry.name, SUB_COMMENT) == 0) hasComment = true;
            SkipBlock();
        }
    }
    blockStart = savedStart;
    nextBlock = savedNext;
    return true;
}

// Every encrypted header is preceded by its own salt, so a key is set up for each header. The user
// is asked for a password only while none is set; a refusal closes the archive and ends the run as
// cancelled.
bool ArchiveReader::StartHeaderDecryption() {
    if (Read(headerSalt, SALT_BYTES) != SALT_BYTES) return false;
    if (options->password[0] == 0 && !AskPassword(options->password, Name())) {
        Close();
        Terminate(ExitCode::Cancelled);
    }
    SetupKey(headerCipher, options->password, headerSalt,
             mainHeader.cipherVersion >= UNP_VERSION_36, false);
    return true;
}

void ArchiveReader::ReportBrokenChain() {
    LogMessage(LoadText(MSG_FILE_HEADER_CORRUPT), "???");
    brokenHeader = true;
    g_errorReport.RecordCode(ExitCode::DataDamaged);
}

// Closing the archive makes every later ReadBlock return 0 through its IsOpen check.
void ArchiveReader::ReportUndecryptableHeader() {
    LogMessage(LoadText(MSG_ENCRYPTED_CRC_FAILED), Name());
    Close();
    brokenHeader = true;
    g_errorReport.RecordCode(ExitCode::DataDamaged);
}

// Returns the number of header bytes read, or 0 when there is no further block. It also sets
// blockStart, nextBlock and currentType, which SkipBlock, FindBlock and FindSubBlock rely on.
int ArchiveReader::ReadBlock() {
    // A failed encrypted header closes the archive; nothing is read after that.
    if (!IsOpen()) return 0;
    blockStart = Tell();
    // Decryption starts only ENCRYPTED_HEADERS_FROM bytes past sfxOffset, so the signature and the
    // archive header are read in plain.
    const bool decrypting =
        encryptedHeaders && blockStart >= static_cast<int64_t>(sfxOffset) + ENCRYPTED_HEADERS_FROM;
    if (decrypting && !StartHeaderDecryption()) return 0;
    HeaderBuffer header(*this, decrypting ? &headerCipher : nullptr);

    // A short read means the end of the file. It is reported as an unexpected end only when the
    // block or the next block lies past the file's length, that is, when an earlier header claimed
    // data beyond the end.
    if (header.ReadFromFile(BLOCK_HEAD_SIZE) == 0) {
        const int64_t length = Length();
        if (blockStart > length || nextBlock > length) {
            LogMessage("%s", LoadText(MSG_UNEXPECTED_END));
            g_errorReport.RecordCode(ExitCode::NonFatal);
        }
        return 0;
    }
    blockHead.headCrc = header.GetU16();
    blockHead.type = header.GetU8();
    blockHead.flags = header.GetU16();
    blockHead.headSize = header.GetU16();
    // A size below the fixed part cannot be a header, and the chain could not be followed from it.
    if (blockHead.headSize < BLOCK_HEAD_SIZE) {
        if (decrypting) {
            ReportUndecryptableHeader();
        } else {
            ReportBrokenChain();
        }
        return 0;
    }

    // For these blocks only OLD_COMMENT_CHECKED_SIZE bytes are read and checked. nextBlock still
    // steps over the full headSize.
    const bool oldCommentOnly =
        blockHead.type == BLOCK_OLD_COMMENT ||
        (blockHead.type == BLOCK_ARCHIVE && (blockHead.flags & ARC_OLD_COMMENT) != 0);
    const int headerBytes = oldCommentOnly ? OLD_COMMENT_CHECKED_SIZE : blockHead.headSize;
    header.ReadFromFile(headerBytes - BLOCK_HEAD_SIZE);
    nextBlock = blockStart + blockHead.headSize;
    lastHeaderCrc = HeaderCrc(header.Data(), header.ValidBytes());

    // A wrong password decrypts to noise that may look like any kind of header. The whole
    // header's CRC is checked before its fields are believed, so that noise is reported as the
    // wrong password it is, not as a damaged entry with a made-up name.
    if (decrypting && blockHead.headCrc != lastHeaderCrc) {
        // One case is let through: an end block that claims a zero tail, when the file really ends
        // in one.
        const bool acceptedEnd = blockHead.type == BLOCK_END &&
                                 (blockHead.flags & END_ZERO_TAIL) != 0 && FileEndsInZeroTail();
        if (!acceptedEnd) {
            ReportUndecryptableHeader();
            return 0;
        }
    }

    switch (blockHead.type) {
    case BLOCK_ARCHIVE:
        mainHeader.headCrc = blockHead.headCrc;
        mainHeader.type = blockHead.type;
        mainHeader.flags = blockHead.flags;
        mainHeader.headSize = blockHead.headSize;
        mainHeader.reserved1 = header.GetU16();
        mainHeader.reserved2 = header.GetU32();
        mainHeader.cipherVersion =
            (blockHead.flags & ARC_HAS_CIPHER_VERSION) != 0 ? header.GetU8() : 0;
        break;
    case BLOCK_FILE:
    case BLOCK_SUB: {
        FileEntry& entry = blockHead.type == BLOCK_FILE ? fileEntry : subEntry;
        ParseFileHeader(header, entry);
        // A negative size comes only from a high word of 2^31 or more.
        if (entry.packSize < 0) {
            // A size beyond 2^63 cannot be a data area; the chain cannot go on from here.
            ReportBrokenChain();
            return 0;
        }
        nextBlock = SaturatingAdd(nextBlock, entry.packSize);
        // For entries with a comment, the CRC covers only the bytes parsed so far, capped at the
        // bytes read. For all other entries it covers every byte read.
        const int checkedEnd = (entry.flags & FILE_HAS_COMMENT) != 0
                                   ? (header.Position() < header.ValidBytes() ? header.Position()
                                                                              : header.ValidBytes())
                                   : header.ValidBytes();
        if (HeaderCrc(header.Data(), checkedEnd) != entry.headCrc) {
            if (blockHead.type == BLOCK_SUB) {
                TextAppendBounded(entry.name, "- ???", sizeof(entry.name));
            }
            // Unlike a broken chain, the damaged entry is still returned, with the damage
            // recorded.
            brokenHeader = true;
            g_errorReport.RecordCode(ExitCode::NonFatal);
            LogMessage(LoadText(MSG_FILE_HEADER_CORRUPT), OemToAnsiStatic(entry.name));
        }
        break;
    }
    case BLOCK_END:
        endHeader.headCrc = blockHead.headCrc;
        endHeader.type = blockHead.type;
        endHeader.flags = blockHead.flags;
        endHeader.dataCrc = (blockHead.flags & END_HAS_DATA_CRC) != 0 ? header.GetU32() : 0;
        endHeader.volumeNumber =
            (blockHead.flags & END_HAS_VOLUME_NUMBER) != 0 ? header.GetU16() : 0;
        break;
    default:
        // A block of unknown type may carry a 32-bit data size at HEAD_DATA_SIZE_OFFSET. Adding it
        // to nextBlock skips the block's data along with its header.
        if ((blockHead.flags & HAS_DATA_SIZE) != 0) {
            header.Skip(HEAD_DATA_SIZE_OFFSET - BLOCK_HEAD_SIZE);
            nextBlock = SaturatingAdd(nextBlock, header.GetU32());
        }
        break;
    }

    currentType = blockHead.type;

    // An encrypted header takes its salt plus its size rounded up to whole AES blocks. With
    // headSize 45 and 16-byte blocks, padded is 48, so nextBlock gains 3 + SALT_BYTES.
    if (decrypting) {
        const int padded =
            (blockHead.headSize + AES_BLOCK_BYTES - 1) / AES_BLOCK_BYTES * AES_BLOCK_BYTES;
        nextBlock = SaturatingAdd(nextBlock, padded - blockHead.headSize + SALT_BYTES);
    }
    // FindBlock and FindSubBlock loop until ReadBlock returns 0. A nextBlock not past blockStart
    // would make them read the same block forever, so it is treated as a broken chain.
    if (nextBlock <= blockStart) {
        ReportBrokenChain();
        return 0;
    }
    return header.ValidBytes();
}

// Checks that the last END_ZERO_TAIL_SIZE bytes of the file are all zero. The bookmark puts the
// position back afterwards.
bool ArchiveReader::FileEndsInZeroTail() {
    PositionBookmark bookmark(*this);
    if (Length() < END_ZERO_TAIL_SIZE || !Seek(-END_ZERO_TAIL_SIZE, SeekOrigin::END)) return false;
    for (int k = 0; k < END_ZERO_TAIL_SIZE; k++) {
        if (ReadOneByte() != 0) return false;
    }
    return true;
}

// Reads the fixed fields in stream order. The high words of the sizes are present only with
// FILE_64BIT_SIZES.
void ArchiveReader::ParseFileHeader(HeaderBuffer& header, FileEntry& entry) {
    entry.headCrc = blockHead.headCrc;
    entry.type = blockHead.type;
    entry.flags = blockHead.flags;
    entry.headSize = blockHead.headSize;
    const uint32_t packLow = header.GetU32();
    const uint32_t unpLow = header.GetU32();
    entry.hostOs = header.GetU8();
    entry.fileCrc = header.GetU32();
    entry.dosTime = header.GetU32();
    entry.unpVersion = header.GetU8();
    entry.method = header.GetU8();
    entry.nameSize = header.GetU16();
    entry.attributes = header.GetU32();
    uint32_t packHigh = 0;
    uint32_t unpHigh = 0;
    if ((entry.flags & FILE_64BIT_SIZES) != 0) {
        packHigh = header.GetU32();
        unpHigh = header.GetU32();
    }
    entry.packSize = static_cast<int64_t>(static_cast<uint64_t>(packHigh) << 32 | packLow);
    // The 32-bit marker for an unknown size counts only when there are no high words.
    if ((entry.flags & FILE_64BIT_SIZES) == 0 && unpLow == UNKNOWN_UNP_SIZE32) {
        entry.unpSize = UNKNOWN_UNP_SIZE;
    } else {
        entry.unpSize = static_cast<int64_t>(static_cast<uint64_t>(unpHigh) << 32 | unpLow);
    }

    ParseName(header, entry);

    entry.subData.Clear();
    const bool hasSalt = (entry.flags & FILE_HAS_SALT) != 0;
    if (entry.type == BLOCK_SUB) {
        // The sub-data fills the header up to the salt; counted from where the name ended, it can
        // never reach past headSize.
        const int subSize = entry.headSize - header.Position() - (hasSalt ? SALT_BYTES : 0);
        if (subSize > 0) {
            entry.subData.Resize(subSize);
            header.GetBytes(entry.subData.Data(), subSize);
        }
    }
    if (hasSalt) header.GetBytes(entry.salt, SALT_BYTES);

    // The other three times are cleared, so values from the previous entry never carry over. Only
    // the extended-time field can set them.
    entry.modified.FromDosTime(entry.dosTime);
    entry.created = CalendarTime();
    entry.accessed = CalendarTime();
    entry.archived = CalendarTime();
    if ((entry.flags & FILE_EXT_TIMES) != 0) ParseExtendedTimes(header, entry);

    if (entry.type == BLOCK_FILE) {
        // Older entries mark folders only by their attribute, so the flag is added here to let
        // IsDirectoryEntry see them.
        if (entry.unpVersion < UNP_VERSION_MODERN && (entry.attributes & ATTR_DIRECTORY) != 0)
            entry.flags |= FILE_DICT_FIELD;
        if (entry.hostOs >= HOST_FIRST_UNKNOWN)
            entry.attributes =
                (entry.flags & FILE_DICT_FIELD) == FILE_DICT_FIELD ? ATTR_DIRECTORY : ATTR_ARCHIVE;
        // Only file entries get the unified slashes; sub-block names keep their bytes for lookups
        // by name.
        UnifyNarrowSlashes(entry.name);
        UnifyWideSlashes(entry.wideName);
    }
}

void ArchiveReader::ParseName(HeaderBuffer& header, FileEntry& entry) {
    // Only the first NAME_FIELD_LIMIT bytes of the field are used; parsing goes on after the whole
    // field, where the salt and the times are.
    const int fieldSize = entry.nameSize < NAME_FIELD_LIMIT ? entry.nameSize : NAME_FIELD_LIMIT;
    uint8_t field[NAME_FIELD_LIMIT + 1];
    header.GetBytes(field, fieldSize);
    field[fieldSize] = 0;
    header.Skip(entry.nameSize - fieldSize);

    entry.name[0] = 0;
    entry.wideName[0] = 0;
    int narrowLength = 0;
    while (narrowLength < fieldSize && field[narrowLength] != 0) narrowLength++;

    if ((entry.flags & FILE_UNICODE_NAME) != 0) {
        // A field without a zero is all UTF-8. The narrow name is then made from the wide one,
        // through ANSI to OEM.
        if (narrowLength == fieldSize) {
            Utf8ToWide(reinterpret_cast<const char*>(field), entry.wideName, PATH_LIMIT);
            char ansi[PATH_LIMIT];
            WideToAnsi(entry.wideName, ansi, PATH_LIMIT);
            AnsiToOem(ansi, entry.name);
        } else {
            const int narrowKept = narrowLength < PATH_LIMIT - 1 ? narrowLength : PATH_LIMIT - 1;
            CopyBytes(entry.name, field, narrowKept);
            entry.name[narrowKept] = 0;
            NameDecoder decoder;
            decoder.DecodeName(field, fieldSize, field + narrowLength + 1,
                               fieldSize - narrowLength - 1, entry.wideName, PATH_LIMIT);
        }
        // An empty wide name clears the flag, so the narrow name is used instead.
        if (entry.wideName[0] == 0) entry.flags &= ~FILE_UNICODE_NAME;
    } else {
        const int narrowKept = fieldSize < PATH_LIMIT - 1 ? fieldSize : PATH_LIMIT - 1;
        CopyBytes(entry.name, field, narrowKept);
        entry.name[narrowKept] = 0;
    }
}

// Four bits per time group say whether the time is present, whether a second is added, and how
// many extra bytes follow. The modified time keeps the DOS time of the main header. The extra
// bytes are shifted to the top of the remainder: with 2 bytes, 0x34 and then 0x12, the value is
// 0x1234 shifted left by EXT_TIME_REMAINDER_BITS - 16.
void ArchiveReader::ParseExtendedTimes(HeaderBuffer& header, FileEntry& entry) {
    const unsigned groups = header.GetU16();
    CalendarTime* times[EXT_TIME_GROUPS] = {&entry.modified, &entry.created, &entry.accessed,
                                            &entry.archived};
    for (int group = 0; group < EXT_TIME_GROUPS; group++) {
        const unsigned bits = (groups >> ExtTimeShift(group)) & 0xF;
        if ((bits & EXT_TIME_PRESENT) == 0) continue;
        CalendarTime& time = *times[group];
        if (group != EXT_TIME_MODIFIED) time.FromDosTime(header.GetU32());
        if ((bits & EXT_TIME_ODD_SECOND) != 0) time.second++;
        const int extra = static_cast<int>(bits & EXT_TIME_EXTRA_BYTES);
        uint32_t remainder = 0;
        for (int k = 0; k < extra; k++)
            remainder |= static_cast<uint32_t>(header.GetU8()) << (8 * k);
        time.remainder = static_cast<int32_t>(remainder << (EXT_TIME_REMAINDER_BITS - 8 * extra));
    }
}

void ArchiveReader::SkipBlock() {
    // After an undecryptable header the archive is closed, and there is nothing to skip.
    if (!IsOpen()) return;
    // A size from a damaged header may point far beyond the file, further than the system lets a
    // file position go. Stopping at the end changes nothing for the next ReadBlock, which reports
    // the end of the archive from nextBlock, and keeps the seek from failing.
    const int64_t length = Length();
    Seek(nextBlock < length ? nextBlock : length, SeekOrigin::BEGIN);
}

// Reads forward from the current position and returns the header size of the first block of the
// given type. Because the type is checked first, asking for BLOCK_END finds the end block. Any
// other search stops there and returns 0.
int ArchiveReader::FindBlock(uint8_t type) {
    for (int blocksRead = 1;; blocksRead++) {
        const int size = ReadBlock();
        if (size == 0) return 0;
        if (blocksRead % BLOCKS_PER_POLL == 0) PollUserBreak();
        if (currentType == type) return size;
        if (currentType == BLOCK_END) return 0;
        SkipBlock();
    }
}

// Unlike FindBlock, this never polls for a user break. It stops at the end block, or at any block
// that cannot be read.
int ArchiveReader::FindSubBlock(const char* subName) {
    for (;;) {
        const int size = ReadBlock();
        if (size == 0 || currentType == BLOCK_END) return 0;
        if (currentType == BLOCK_SUB && SameText(subEntry.name, subName) == 0) return size;
        SkipBlock();
    }
}

// Entries from hosts past HOST_LAST_WINDOWS_STYLE keep only the folder-or-file distinction as
// their attributes.
void ArchiveReader::NormalizeAttributes() {
    if (fileEntry.hostOs <= HOST_LAST_WINDOWS_STYLE) return;
    fileEntry.attributes = IsDirectoryEntry() ? ATTR_DIRECTORY : ATTR_ARCHIVE;
}

bool ArchiveReader::IsDirectoryEntry() const {
    // Every bit of FILE_DICT_FIELD must be set; a field with only some of its bits set is not a
    // folder.
    return (fileEntry.flags & FILE_DICT_FIELD) == FILE_DICT_FIELD;
}

bool ArchiveReader::IsVolumeLabel() const {
    // The volume-label attribute counts only for entries from Windows-style hosts.
    return fileEntry.hostOs <= HOST_LAST_WINDOWS_STYLE &&
           (fileEntry.attributes & ATTR_VOLUME_LABEL) != 0;
}

// unit/archive/archive_reader_test.cpp - signature search, block headers and the failure table.
#include <gtest/gtest.h>

#include "archive/archive_reader.h"
#include "unit/archive/archive_bytes.h"

namespace {

// Opens `bytes` as an archive file without identifying it.
struct OpenedArchive {
    // files is declared before reader, so the reader is destroyed before the folder. Constructing
    // files also calls ResetRun, so each OpenedArchive starts with an empty recorder.
    ArchiveFiles files;
    ArchiveReader reader;
    explicit OpenedArchive(const Bytes& bytes) {
        const std::string path = files.Write(bytes);
        // Only Open is done here; each test calls Identify itself with its own tolerance.
        EXPECT_TRUE(reader.Open(path.c_str(), nullptr));
    }
};

// All the bytes are 'M', so filler can never hold a signature, which starts with 'K'.
Bytes Filler(size_t size) { return Bytes(size, 'M'); }

// 7 signature bytes, a 13-byte archive header (7 head bytes plus 2 + 4 reserved), the stored file
// "a.txt" and an end block.
Bytes MinimalArchive() {
    return Archive({ArchiveHead(), StoredFile("a.txt", "alpha"), EndBlock()});
}

}  // namespace

// The test expects a signature to be found at 0, at 7 and up to 524,272, but not at 1, 3 or 6.
// After Identify the position is the offset plus 7 signature bytes plus the 13-byte archive
// header, e.g. 7 + 7 + 13 = 27 for offset 7.
TEST(SignatureSearch, FindsSignaturesOnlyInsideTheWindow) {
    struct Case {
        size_t offset;
        bool found;
    } cases[] = {{0, true}, {1, false},     {3, false},     {6, false},
                 {7, true}, {100864, true}, {524272, true}, {524273, false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.offset);
        Bytes bytes = Filler(c.offset);
        Append(bytes, MinimalArchive());
        OpenedArchive archive(bytes);
        ASSERT_EQ(archive.reader.Identify(false), c.found);
        if (!c.found) continue;
        EXPECT_EQ(archive.reader.sfxOffset, c.offset);
        EXPECT_EQ(archive.reader.Tell(), static_cast<int64_t>(c.offset) + 7 + 13);
        ASSERT_GT(archive.reader.ReadBlock(), 0);
        EXPECT_EQ(archive.reader.currentType, 0x74);
        EXPECT_STREQ(archive.reader.fileEntry.name, "a.txt");
    }
}

TEST(SignatureSearch, ASignatureCutByTheWindowEndIsNotFound) {
    // The window holds bytes 7..524,278: a signature at 524,273 ends one byte past it.
    Bytes bytes = Filler(524273);
    Append(bytes, MinimalArchive());
    OpenedArchive archive(bytes);
    // The tolerant Identify(true) does not widen the window either.
    EXPECT_FALSE(archive.reader.Identify(true));
}

TEST(Identify, ShortOrForeignFilesAreNotArchives) {
    // The three files are the first three signature bytes, 2000 filler bytes and an empty file.
    // Each gives one error line, exit code 0 and a closed reader. A fresh ArchiveFiles per loop
    // resets the recorder, so Errors() holds only this file's line.
    for (const Bytes& bytes : {Bytes{'K', 'v', 'o'}, Filler(2000), Bytes{}}) {
        ArchiveFiles files;
        const std::string path = files.Write(bytes);
        ArchiveReader reader;
        EXPECT_FALSE(reader.OpenAndIdentify(path.c_str(), nullptr));
        EXPECT_FALSE(reader.IsOpen());
        EXPECT_EQ(Errors(),
                  std::vector<std::string>{"The archive is either in unknown format or damaged"});
        EXPECT_EQ(RecordedCode(), 0);
    }
}

// The stored CRC 0x1234 does not match the header. Strict Identify refuses with one error line.
// Tolerant Identify shows the same line but goes on, so the next block reads and the exit code
// stays 0. The second OpenedArchive resets the recorder, so the later error check sees only the
// tolerant run's line.
TEST(Identify, DamagedArchiveHeaderIsRefusedUnlessTolerated) {
    const Bytes bytes =
        Archive({ArchiveHead(0, {}, CrcIs(0x1234)), StoredFile("a", "x"), EndBlock()});
    {
        OpenedArchive archive(bytes);
        EXPECT_FALSE(archive.reader.Identify(false));
        EXPECT_EQ(Errors(), std::vector<std::string>{"The archive header is corrupt"});
    }
    OpenedArchive archive(bytes);
    EXPECT_TRUE(archive.reader.Identify(true));
    EXPECT_EQ(Errors(), std::vector<std::string>{"The archive header is corrupt"});
    EXPECT_GT(archive.reader.ReadBlock(), 0);
    EXPECT_EQ(RecordedCode(), 0);
}

// Flag 0x0200 appends the cipher version byte. Version 36 is accepted, while 37 and 50 are refused
// with exit code 1 and no error line. The version is stored in every case.
TEST(Identify, CipherVersionFrom37IsRefusedWithExitCode1) {
    for (uint8_t version : {36, 37, 50}) {
        SCOPED_TRACE(int(version));
        OpenedArchive archive(Archive({ArchiveHead(0x0200, version), EndBlock()}));
        const bool accepted = archive.reader.Identify(false);
        EXPECT_EQ(accepted, version < 37);
        EXPECT_EQ(archive.reader.mainHeader.cipherVersion, version);
        EXPECT_EQ(RecordedCode(), accepted ? 0 : 1);
        EXPECT_TRUE(Errors().empty());
    }
}

TEST(Identify, TakesTheArchiveFlags) {
    // volume, solid, and the bits without effect
    OpenedArchive archive(Archive({ArchiveHead(0x0001 | 0x0008 | 0x0004 | 0x0100), EndBlock()}));
    ASSERT_TRUE(archive.reader.Identify(false));
    EXPECT_TRUE(archive.reader.isVolume);
    EXPECT_TRUE(archive.reader.isSolid);
    EXPECT_FALSE(archive.reader.hasComment);
    EXPECT_FALSE(archive.reader.encryptedHeaders);
}

// The first archive ends right after its 3 data bytes. The second drops the last data byte, so the
// computed next block starts one byte past the end of the file. That case must report "Unexpected
// end of archive" with code 1.
TEST(ReadBlock, EndOfFileIsQuietOnlyWhereTheChainEnds) {
    {
        // The last block ends exactly at the end of the file: a normal end.
        OpenedArchive archive(Archive({ArchiveHead(), StoredFile("a", "xyz")}));
        ASSERT_TRUE(archive.reader.Identify(false));
        ASSERT_GT(archive.reader.ReadBlock(), 0);
        archive.reader.SkipBlock();
        EXPECT_EQ(archive.reader.ReadBlock(), 0);
        EXPECT_TRUE(Errors().empty());
        EXPECT_EQ(RecordedCode(), 0);
    }
    // The file's data is cut: its next block lies beyond the end of the file.
    Bytes bytes = Archive({ArchiveHead(), StoredFile("a", "xyz")});
    bytes.pop_back();
    OpenedArchive archive(bytes);
    ASSERT_TRUE(archive.reader.Identify(false));
    ASSERT_GT(archive.reader.ReadBlock(), 0);
    archive.reader.SkipBlock();
    EXPECT_EQ(archive.reader.ReadBlock(), 0);
    EXPECT_EQ(Errors(), std::vector<std::string>{"Unexpected end of archive"});
    EXPECT_EQ(RecordedCode(), 1);
}

TEST(ReadBlock, BrokenChainsEndWithExitCode3) {
    FileFields backwards;  // a 64-bit packed size with the top bit set cannot be a data area
    backwards.flags = 0x0100;
    backwards.packHigh = 0x80000000;
    backwards.unpHigh = 0;
    backwards.name = NameBytes("far");
    const Bytes cases[] = {
        Block(0x7B, 0, {}, HeadSizeIs(5)),  // headSize 5
        Block(0x7B, 0, {}, HeadSizeIs(0)),  // headSize 0
        FileBlock(backwards),
    };
    for (const Bytes& broken : cases) {
        ResetRun();
        OpenedArchive archive(Archive({ArchiveHead(), StoredFile("ok", "1"), broken, EndBlock()}));
        ASSERT_TRUE(archive.reader.Identify(false));
        ASSERT_GT(archive.reader.ReadBlock(), 0);
        archive.reader.SkipBlock();
        EXPECT_EQ(archive.reader.ReadBlock(), 0);
        EXPECT_TRUE(archive.reader.brokenHeader);
        EXPECT_EQ(Errors(), std::vector<std::string>{"The file \"???\" header is corrupt"});
        EXPECT_EQ(RecordedCode(), 3);
    }
}

// Only the CRC is bad here, so unlike a broken chain the header is still returned with its name.
// The error line quotes that name and the exit code is 1 rather than 3.
TEST(ReadBlock, DamagedFileHeaderIsStillReturned) {
    FileFields f;
    f.name = NameBytes("docs\\readme.txt");
    f.over = CrcIs(0xBEEF);
    OpenedArchive archive(
        Archive({ArchiveHead(), StoredFile("ok", "1"), FileBlock(f), EndBlock()}));
    ASSERT_TRUE(archive.reader.Identify(false));
    ASSERT_GT(archive.reader.ReadBlock(), 0);
    archive.reader.SkipBlock();
    EXPECT_GT(archive.reader.ReadBlock(), 0);
    EXPECT_EQ(archive.reader.currentType, 0x74);
    EXPECT_STREQ(archive.reader.fileEntry.name, "docs\\readme.txt");
    EXPECT_TRUE(archive.reader.brokenHeader);
    EXPECT_EQ(Errors(),
              std::vector<std::string>{"The file \"docs\\readme.txt\" header is corrupt"});
    EXPECT_EQ(RecordedCode(), 1);
}

TEST(ReadBlock, FileCommentIsOutsideTheHeaderCrc) {
    FileFields f;
    f.flags = 0x0008;  // FILE_HAS_COMMENT
    f.name = NameBytes("a");
    f.tail = NameBytes("a file comment");
    // The CRC covers 7 head bytes, 25 bytes of fixed fields (4 + 4 + 1 + 4 + 4 + 1 + 1 + 2 + 4)
    // and the 1-byte name. The comment bytes after them are left out of the stored CRC.
    f.over = CrcCovers(7 + 25 + 1);  // head, fixed fields, name
    OpenedArchive archive(Archive({ArchiveHead(), FileBlock(f), EndBlock()}));
    ASSERT_TRUE(archive.reader.Identify(false));
    EXPECT_GT(archive.reader.ReadBlock(), 0);
    EXPECT_FALSE(archive.reader.brokenHeader);
    // lastHeaderCrc covers everything that was read.
    EXPECT_NE(archive.reader.lastHeaderCrc, archive.reader.fileEntry.headCrc);
    archive.reader.SkipBlock();
    EXPECT_GT(archive.reader.ReadBlock(), 0);
    EXPECT_EQ(archive.reader.currentType, 0x7B);
}

TEST(ReadBlock, UnknownAndOldBlocksAreSkippedByTheirDataSize) {
    Bytes unknown = {};
    PutU32(unknown, 5);
    // Block 0x77 has flag 0x8000 and a 4-byte body holding 5, followed by the 5 bytes "DATA!".
    // Reaching 0x75 next shows that those 5 bytes were skipped.
    Bytes withData = Block(0x77, 0x8000, unknown);
    PutText(withData, "DATA!");
    Bytes oldComment;  // 13 checked bytes, then more header the reader does not look at
    PutU16(oldComment, 0);
    PutU32(oldComment, 0);
    PutText(oldComment, "old comment text");
    // Block 0x75's stored CRC covers only its first 13 bytes. lastHeaderCrc must equal each stored
    // CRC, so it is taken over the same span.
    OpenedArchive archive(
        Archive({ArchiveHead(), withData, Block(0x75, 0, oldComment, CrcCovers(13)),
                 StoredFile("b", "bee"), EndBlock()}));
    ASSERT_TRUE(archive.reader.Identify(false));
    std::vector<int> types;
    while (archive.reader.ReadBlock() > 0) {
        types.push_back(archive.reader.currentType);
        EXPECT_EQ(archive.reader.lastHeaderCrc, archive.reader.blockHead.headCrc);
        archive.reader.SkipBlock();
    }
    EXPECT_EQ(types, (std::vector<int>{0x77, 0x75, 0x74, 0x7B}));
    EXPECT_TRUE(Errors().empty());
}

// Flags 0x0001 | 0x0002 | 0x0008 make 0x000B. The body holds the 4-byte data CRC, then the 2-byte
// volume number.
TEST(ReadBlock, EndBlockFieldsFollowTheirFlags) {
    Bytes body;
    PutU32(body, 0xCAFEF00D);
    PutU16(body, 7);
    OpenedArchive archive(Archive({ArchiveHead(), Block(0x7B, 0x0001 | 0x0002 | 0x0008, body)}));
    ASSERT_TRUE(archive.reader.Identify(false));
    ASSERT_GT(archive.reader.ReadBlock(), 0);
    EXPECT_EQ(archive.reader.endHeader.flags, 0x000B);
    EXPECT_EQ(archive.reader.endHeader.dataCrc, 0xCAFEF00Du);
    EXPECT_EQ(archive.reader.endHeader.volumeNumber, 7);
}

// Case 2 sets the unpacked low word to 0xFFFFFFFF without flag 0x0100 and expects 0x7FFFFFFF <<
// 32. Case 3 sets flag 0x0100 and expects a packSize of (1 << 32) + 5 = 4,294,967,301.
TEST(FileHeader, SizesAndTheUnknownSize) {
    struct Case {
        uint16_t flags;
        uint32_t packLow, unpLow;
        std::optional<uint32_t> packHigh, unpHigh;
        int64_t packSize, unpSize;
    } cases[] = {
        {0, 10, 20, {}, {}, 10, 20},
        {0, 0, 0xFFFFFFFF, {}, {}, 0, int64_t{0x7FFFFFFF} << 32},
        {0x0100, 5, 0xFFFFFFFF, 1, 2, (int64_t{1} << 32) + 5, (int64_t{2} << 32) + 0xFFFFFFFF},
    };
    for (const Case& c : cases) {
        FileFields f;
        f.flags = c.flags;
        f.packLow = c.packLow;
        f.unpLow = c.unpLow;
        f.packHigh = c.packHigh;
        f.unpHigh = c.unpHigh;
        f.name = NameBytes("big.bin");
        Bytes bytes = Archive({ArchiveHead(), FileBlock(f)});
        // Appends packLow zero bytes as the file's data. In case 3 the data is far shorter than
        // packSize, yet nextBlock is still computed from packSize.
        bytes.resize(bytes.size() + c.packLow);
        OpenedArchive archive(bytes);
        ASSERT_TRUE(archive.reader.Identify(false));
        ASSERT_GT(archive.reader.ReadBlock(), 0);
        EXPECT_EQ(archive.reader.fileEntry.packSize, c.packSize);
        EXPECT_EQ(archive.reader.fileEntry.unpSize, c.unpSize);
        EXPECT_STREQ(archive.reader.fileEntry.name, "big.bin");
        EXPECT_EQ(archive.reader.nextBlock,
                  archive.reader.blockStart + archive.reader.fileEntry.headSize + c.packSize);
    }
}

TEST(FileHeader, ShortHeadersReadAsZerosNeverPastTheBytesHeld) {
    // A file header of 7 bytes, one cut inside the fixed fields, and a sub-block whose 64-bit
    // sizes push the sub-data's end past headSize.
    FileFields shortSub;
    shortSub.type = 0x7A;
    shortSub.flags = 0x0100;
    shortSub.packHigh = 0;
    shortSub.unpHigh = 0;
    shortSub.name = NameBytes("RR");
    shortSub.tail = NameBytes("12345678");
    FileFields cut;
    cut.name = NameBytes("cut");
    Bytes cutBlock = FileBlock(cut);
    // The block is cut to 20 bytes and byte 5, the low byte of headSize, is set to 20. The CRC is
    // then recomputed over bytes 2..19, so the header checks out but ends inside the fixed fields.
    cutBlock.resize(20);
    cutBlock[5] = 20;
    const uint16_t cutCrc = static_cast<uint16_t>(Crc(cutBlock.data() + 2, 18));
    cutBlock[0] = static_cast<uint8_t>(cutCrc);
    cutBlock[1] = static_cast<uint8_t>(cutCrc >> 8);
    const Bytes cases[] = {Block(0x74, 0, {}), cutBlock, FileBlock(shortSub)};
    for (const Bytes& block : cases) {
        ResetRun();
        OpenedArchive archive(Archive({ArchiveHead(), block, EndBlock()}));
        ASSERT_TRUE(archive.reader.Identify(false));
        ASSERT_GT(archive.reader.ReadBlock(), 0);
        // Each short header must read without brokenHeader and leave the chain intact, so the next
        // block is the end block.
        EXPECT_FALSE(archive.reader.brokenHeader);
        archive.reader.SkipBlock();
        ASSERT_GT(archive.reader.ReadBlock(), 0);
        EXPECT_EQ(archive.reader.currentType, 0x7B);
    }
    OpenedArchive archive(Archive({ArchiveHead(), FileBlock(shortSub)}));
    ASSERT_TRUE(archive.reader.Identify(false));
    ASSERT_GT(archive.reader.ReadBlock(), 0);
    // Counted from the end of the name, the sub-data stops at headSize.
    const GrowableArray<uint8_t>& subData = archive.reader.subEntry.subData;
    EXPECT_EQ(std::string(subData.Data(), subData.Data() + subData.Size()), "12345678");
}

// Flag 0x0400 puts 8 salt bytes at the end of the header. Of the 15 bytes after the name, the
// first 7 are sub-data and the last 8 are the salt.
TEST(FileHeader, SubDataAndSaltFollowTheName) {
    FileFields f;
    f.type = 0x7A;
    f.flags = 0x0400;  // FILE_HAS_SALT
    f.name = NameBytes("STM");
    f.tail = NameBytes(":stream");
    Append(f.tail, Bytes{1, 2, 3, 4, 5, 6, 7, 8});
    OpenedArchive archive(Archive({ArchiveHead(), FileBlock(f)}));
    ASSERT_TRUE(archive.reader.Identify(false));
    ASSERT_GT(archive.reader.ReadBlock(), 0);
    const FileEntry& sub = archive.reader.subEntry;
    EXPECT_STREQ(sub.name, "STM");
    ASSERT_EQ(sub.subData.Size(), 7u);
    EXPECT_EQ(std::string(sub.subData.Data(), sub.subData.Data() + 7), ":stream");
    EXPECT_EQ(Bytes(sub.salt, sub.salt + 8), (Bytes{1, 2, 3, 4, 5, 6, 7, 8}));
}

// The modification second is 32 from dosTime plus 1, and its three bytes 67 45 23, read low byte
// first, give 0x234567. The creation time's single byte lands in the top byte, giving 0x4C0000.
// The access time has no remainder, and the absent archiving time leaves year 0.
TEST(FileHeader, ExtendedTimesCarrySecondsAndRemainders) {
    FileFields f;
    f.flags = 0x1000;
    f.dosTime = 0x58B15410;  // 10:32:32
    f.name = NameBytes("t");
    // modification: present, +1 s, 3 bytes; creation: present, 1 byte; access: present, 0 bytes;
    // archiving: absent.
    PutU16(f.tail, 0xF980);
    PutText(f.tail, "\x67\x45\x23");
    PutU32(f.tail, 0x58B15000);  // 10:00:00 for the creation time
    f.tail.push_back(0x4C);
    PutU32(f.tail, 0x58B10000);  // 00:00:00 for the access time
    Bytes bytes = Archive({ArchiveHead(), FileBlock(f)});
    OpenedArchive archive(bytes);
    ASSERT_TRUE(archive.reader.Identify(false));
    ASSERT_GT(archive.reader.ReadBlock(), 0);
    const FileEntry& e = archive.reader.fileEntry;
    EXPECT_EQ(e.modified.second, 33);
    EXPECT_EQ(e.modified.remainder, 0x234567);
    EXPECT_EQ(e.created.hour, 10);
    EXPECT_EQ(e.created.remainder, 0x4C0000);
    EXPECT_EQ(e.accessed.year, 2024);
    EXPECT_EQ(e.accessed.remainder, 0);
    EXPECT_EQ(e.archived.year, 0);
    EXPECT_FALSE(archive.reader.brokenHeader);
}

// oem: '/' becomes '\\' and there is no wide name. utf8: flag 0x0200 keeps a wide name, and the
// narrow name gets '?' for a character it cannot hold. compact: a zero byte after the narrow name,
// then encoded bytes that rebuild the same wide name. empty wide: the encoded part gives no wide
// name, and the test expects flag 0x0200 to be cleared.
TEST(FileHeader, NameForms) {
    struct Case {
        const char* label;
        uint16_t flags;
        Bytes field;
        const char* narrow;
        std::u16string wide;
        bool unicodeKept;
    };
    Bytes compact = NameBytes("ATIFLASH.CFG");
    Append(compact, Bytes{0x00, 0x01, 0xC0, 0x0A});
    Bytes highOnly = NameBytes("x.txt");
    Append(highOnly, Bytes{0x00, 0x04});
    const Case cases[] = {
        {"oem", 0, NameBytes("dir/sub\\f.txt"), "dir\\sub\\f.txt", u"", false},
        {"utf8", 0x0200,
         NameBytes("Gr\xC3\xBC\xC3\x9F"
                   "e/\xD0\x96.txt"),
         "Gr\x81\xE1"
         "e\\?.txt",
         u"Grüße\\Ж.txt", true},
        {"compact", 0x0200, compact, "ATIFLASH.CFG", u"ATIFLASH.CFG", true},
        {"empty wide", 0x0200, highOnly, "x.txt", u"", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        FileFields f;
        f.flags = c.flags;
        f.name = c.field;
        OpenedArchive archive(Archive({ArchiveHead(), FileBlock(f)}));
        ASSERT_TRUE(archive.reader.Identify(false));
        ASSERT_GT(archive.reader.ReadBlock(), 0);
        const FileEntry& e = archive.reader.fileEntry;
        EXPECT_STREQ(e.name, c.narrow);
        EXPECT_EQ(std::u16string(e.wideName), c.wide);
        EXPECT_EQ((e.flags & 0x0200) != 0, c.unicodeKept);
    }
}

// The 5000-byte name field is cut to 1023 characters in name. The salt is still read after the
// whole field (salt[7] is 9), and the next block is the end block, so parsing follows the declared
// name length.
TEST(FileHeader, OverlongNameFieldsAreCutAndParsingGoesOnAfterThem) {
    FileFields f;
    f.flags = 0x0400;
    f.name = Bytes(5000, 'n');
    Append(f.tail, Bytes{9, 9, 9, 9, 9, 9, 9, 9});  // salt after the whole field
    OpenedArchive archive(Archive({ArchiveHead(), FileBlock(f), EndBlock()}));
    ASSERT_TRUE(archive.reader.Identify(false));
    ASSERT_GT(archive.reader.ReadBlock(), 0);
    EXPECT_EQ(strlen(archive.reader.fileEntry.name), 1023u);
    EXPECT_EQ(archive.reader.fileEntry.salt[7], 9);
    archive.reader.SkipBlock();
    ASSERT_GT(archive.reader.ReadBlock(), 0);
    EXPECT_EQ(archive.reader.currentType, 0x7B);
}

// Each row gives host OS, unpacked version, flags and attributes, then the expected folder test,
// normalized attributes and volume-label test. Flags 0x00E0 mark a folder at version 29, while
// version 15 goes by attribute 0x10. Host 3 modes 040755 and 0100644 normalize to 0x10 and 0x20.
// Host 0 with attribute 0x08 is a volume label and keeps 0x08.
TEST(FileHeader, FolderAndAttributeFixUps) {
    struct Case {
        uint8_t hostOs, unpVersion;
        uint16_t flags;
        uint32_t attributes;
        bool folder;
        uint32_t normalized;
        bool label;
    } cases[] = {
        {2, 29, 0x00E0, 0x10, true, 0x10, false},
        {2, 15, 0, 0x10, true, 0x10, false},  // old versions mark folders by attribute
        {2, 29, 0, 0x10, false, 0x10, false},
        {3, 29, 0x00E0, 040755, true, 0x10, false},
        {3, 29, 0, 0100644, false, 0x20, false},
        {7, 29, 0, 0x08, false, 0x20, false},  // unknown host: replaced when read
        {0, 29, 0, 0x08, false, 0x08, true},
    };
    for (const Case& c : cases) {
        FileFields f;
        f.hostOs = c.hostOs;
        f.unpVersion = c.unpVersion;
        f.flags = c.flags;
        f.attributes = c.attributes;
        f.name = NameBytes("x");
        OpenedArchive archive(Archive({ArchiveHead(), FileBlock(f)}));
        ASSERT_TRUE(archive.reader.Identify(false));
        ASSERT_GT(archive.reader.ReadBlock(), 0);
        EXPECT_EQ(archive.reader.IsDirectoryEntry(), c.folder);
        EXPECT_EQ(archive.reader.IsVolumeLabel(), c.label);
        archive.reader.NormalizeAttributes();
        EXPECT_EQ(archive.reader.fileEntry.attributes, c.normalized);
    }
}

TEST(FindBlocks, SubBlockSearchStopsAtTheEndBlock) {
    OpenedArchive archive(Archive({ArchiveHead(), StoredFile("a", "1"), StoredSub("ACL", "acl"),
                                   EndBlock(), StoredSub("CMT", "late")}));
    ASSERT_TRUE(archive.reader.Identify(false));
    // The CMT sub-block lies after the end block, so the later FindSubBlock("CMT") returns 0 and
    // leaves the reader on the 0x7B block.
    EXPECT_GT(archive.reader.FindSubBlock("ACL"), 0);
    archive.reader.SkipBlock();
    EXPECT_EQ(archive.reader.FindSubBlock("CMT"), 0);
    EXPECT_EQ(archive.reader.currentType, 0x7B);

    // 7 + 13 is the first block after the signature and the archive header. FindBlock returns the
    // found block's headSize, passing over the file block to reach the ACL sub-block.
    ASSERT_TRUE(archive.reader.Seek(7 + 13, SeekOrigin::BEGIN));
    EXPECT_EQ(archive.reader.FindBlock(0x7A), archive.reader.blockHead.headSize);
    EXPECT_STREQ(archive.reader.subEntry.name, "ACL");
    ASSERT_TRUE(archive.reader.Seek(7 + 13, SeekOrigin::BEGIN));
    EXPECT_GT(archive.reader.FindBlock(0x7B), 0);
    ASSERT_TRUE(archive.reader.Seek(7 + 13, SeekOrigin::BEGIN));
    EXPECT_EQ(archive.reader.FindBlock(0x79), 0);  // not past the end block
}

// unit/pack/archive_writer_test.cpp - what the writer stores, read back by the archive reader.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <cstring>
#include <string>
#include <vector>

#include "archive/archive_reader.h"
#include "crypt/crc32.h"
#include "extract/comment_reader.h"
#include "extract/packed_stream.h"
#include "pack/archive_writer.h"
#include "platform/disk_file.h"
#include "support/scripted_ui.h"
#include "unit/platform/temp_folder.h"

namespace {

// Deterministic bytes, k*31 mod 251, cycling through 251 values, so a shifted or truncated copy
// fails the comparison.
std::string Pattern(size_t size) {
    std::string text;
    for (size_t k = 0; k < size; k++) text += static_cast<char>(k * 31 % 251);
    return text;
}

}  // namespace

// Writes a comment, a folder and a stored file, then reads each back through the archive reader,
// the comment reader and a packed stream.
TEST(ArchiveWriter, EntriesAndCommentReadBack) {
    ResetRun();
    TempFolder folder;
    const std::string data = Pattern(70000);
    {
        std::ofstream source(std::filesystem::path(folder.Root()) / "source.bin", std::ios::binary);
        source << data;
    }
    // A comment of exactly 65536 bytes, cut in the middle of a line.
    std::string comment;
    for (int line = 0; comment.size() < 65536; line++)
        comment += "Text=line " + std::to_string(line) + "\r\n";
    comment.resize(65536);

    const std::string archiveName = folder.Name("out.kvo");
    {
        DiskFile archive;
        ASSERT_TRUE(archive.Create(archiveName.c_str(), nullptr));
        ArchiveWriter writer(archive);
        writer.Begin(0);
        ASSERT_TRUE(writer.AddComment(comment));
        EntryInfo dir;
        dir.name = u"App";
        dir.isFolder = true;
        // Host OS 3 with octal Unix modes; the reader must return both unchanged.
        dir.hostOs = 3;
        dir.attributes = 040755;
        dir.modified = MakeArchiveTime(2023, 12, 31, 23, 59, 58, 0);
        ASSERT_TRUE(writer.AddFolder(dir));
        EntryInfo file;
        file.name = u"App\\Данные.bin";
        file.size = data.size();
        file.hostOs = 3;
        file.attributes = 0100644;
        // A leap day with fractional remainder 1234567, read back below as the same year, day,
        // second and remainder.
        file.modified = MakeArchiveTime(2024, 2, 29, 12, 0, 7, 1234567);
        const std::string sourceName = folder.Name("source.bin");
        DiskFile source;
        ASSERT_TRUE(source.Open(sourceName.c_str(), nullptr));
        ASSERT_TRUE(writer.AddStoredFile(file, source));
        writer.Finish();
        ASSERT_TRUE(archive.Close());
    }

    ArchiveReader reader;
    ASSERT_TRUE(reader.OpenAndIdentify(archiveName.c_str(), nullptr));
    EXPECT_TRUE(reader.hasComment);
    GrowableArray<uint8_t> text;
    ASSERT_TRUE(GetComment(reader, text));
    EXPECT_EQ(std::string(text.Data(), text.Data() + text.Size()), comment);

    // The first file block found is the folder entry.
    ASSERT_GT(reader.FindBlock(0x74), 0);
    EXPECT_TRUE(reader.IsDirectoryEntry());
    EXPECT_STREQ(reader.fileEntry.name, "App");
    EXPECT_EQ(reader.fileEntry.hostOs, 3);
    EXPECT_EQ(reader.fileEntry.attributes, 040755u);
    EXPECT_EQ(reader.fileEntry.modified.second, 58);
    reader.SkipBlock();

    ASSERT_GT(reader.ReadBlock(), 0);
    const FileEntry& entry = reader.fileEntry;
    EXPECT_FALSE(reader.brokenHeader);
    EXPECT_NE(entry.flags & 0x0200, 0);
    EXPECT_EQ(std::u16string(entry.wideName), u"App\\Данные.bin");
    EXPECT_EQ(entry.packSize, 70000);
    EXPECT_EQ(entry.unpSize, 70000);
    // The recorded CRC is the inverted CRC-32 of the whole content, computed the same way here.
    EXPECT_EQ(entry.fileCrc, ~Crc32Update(CRC32_INIT, data.data(), data.size()));
    EXPECT_EQ(entry.method, 0x30);
    EXPECT_EQ(entry.modified.year, 2024);
    EXPECT_EQ(entry.modified.day, 29);
    EXPECT_EQ(entry.modified.second, 7);
    EXPECT_EQ(entry.modified.remainder, 1234567);
    EXPECT_EQ(entry.attributes, 0100644u);

    // The packed data lies just before the next block, so the copy starts at nextBlock minus
    // packSize. With the memory target and packedLeft set, CopyStored fills copy with the unpacked
    // size.
    PackedStream stream;
    std::string copy(data.size(), 0);
    stream.SetMemoryTarget(reinterpret_cast<uint8_t*>(copy.data()),
                           static_cast<uint32_t>(copy.size()));
    stream.packedLeft = entry.packSize;
    stream.Attach(&reader, nullptr);
    reader.Seek(reader.nextBlock - entry.packSize, SeekOrigin::BEGIN);
    stream.CopyStored(entry.unpSize);
    EXPECT_EQ(copy, data);
    reader.SkipBlock();
    ASSERT_GT(reader.ReadBlock(), 0);
    // The block of type 0x7B follows the file entry.
    EXPECT_EQ(reader.currentType, 0x7B);
}

// The source holds 5 bytes while the entry says 10, so AddStoredFile returns false and LastError
// reports the change.
TEST(ArchiveWriter, AFileThatShrankWhileBeingStoredIsRefused) {
    ResetRun();
    TempFolder folder;
    {
        std::ofstream source(std::filesystem::path(folder.Root()) / "small.bin", std::ios::binary);
        source << "12345";
    }
    const std::string archiveName = folder.Name("out.kvo");
    DiskFile archive;
    ASSERT_TRUE(archive.Create(archiveName.c_str(), nullptr));
    ArchiveWriter writer(archive);
    writer.Begin(0);
    EntryInfo file;
    file.name = u"small.bin";
    file.size = 10;  // what a listing said before the file changed
    const std::string sourceName = folder.Name("small.bin");
    DiskFile source;
    ASSERT_TRUE(source.Open(sourceName.c_str(), nullptr));
    EXPECT_FALSE(writer.AddStoredFile(file, source));
    EXPECT_EQ(writer.LastError(), "the file changed while it was being read");
}

// What an encrypted entry records: its own salt, version 36, the padded size, the plain CRC; and
// with encrypted headers the archive header's flag and cipher version. Empty files stay plain.
TEST(ArchiveWriter, EncryptedEntriesHaveTheirOwnSaltsAndPaddedSizes) {
    // One folder serves both passes, and each pass resets the run and writes under its own archive
    // name.
    TempFolder folder;
    for (bool headers : {false, true}) {
        SCOPED_TRACE(headers ? "headers encrypted" : "data encrypted");
        ResetRun();
        const std::string archiveName = folder.Name(headers ? "hp.kvo" : "p.kvo");
        // Two 33-byte files and an empty one, which must stay unencrypted.
        const std::vector<std::string> contents = {Pattern(33), Pattern(33), ""};
        {
            DiskFile archive;
            ASSERT_TRUE(archive.Create(archiveName.c_str(), nullptr));
            ArchiveWriter writer(archive);
            EncryptionSettings encryption;
            encryption.password = "pw";
            encryption.headers = headers;
            writer.Begin(0, encryption);
            for (size_t k = 0; k < contents.size(); k++) {
                const std::string sourceName = folder.Name("in" + std::to_string(k));
                std::ofstream(std::filesystem::path(folder.Root()) / ("in" + std::to_string(k)),
                              std::ios::binary)
                    << contents[k];
                DiskFile source;
                ASSERT_TRUE(source.Open(sourceName.c_str(), nullptr));
                EntryInfo file;
                file.name = u"f" + std::u16string(1, char16_t(u'0' + k));
                file.size = contents[k].size();
                PackSettings settings;
                settings.level = k == 0 ? 0 : 3;  // one stored, one packed
                ASSERT_TRUE(writer.AddFile(file, source, settings));
            }
            writer.Finish();
            ASSERT_TRUE(archive.Close());
        }
        ArchiveOptions options;
        strcpy(options.password, "pw");
        // The reader needs the same password to read the encrypted entries and, in the second
        // pass, the encrypted headers.
        ArchiveReader reader(&options);
        ASSERT_TRUE(reader.OpenAndIdentify(archiveName.c_str(), nullptr));
        EXPECT_EQ(reader.encryptedHeaders, headers);
        EXPECT_EQ(reader.mainHeader.cipherVersion, headers ? UNP_VERSION_36 : 0);
        std::vector<std::string> salts;
        for (size_t k = 0; k < contents.size(); k++) {
            ASSERT_GT(reader.FindBlock(BLOCK_FILE), 0);
            const FileEntry& entry = reader.fileEntry;
            // The header CRC the reader checked matches the one recorded in the entry.
            EXPECT_EQ(reader.lastHeaderCrc, entry.headCrc);
            EXPECT_EQ(entry.fileCrc, ~Crc32Update(CRC32_INIT, contents[k].data(), contents[k].size()));
            if (contents[k].empty()) {
                EXPECT_EQ(entry.flags & (FILE_ENCRYPTED | FILE_HAS_SALT), 0);
                EXPECT_EQ(entry.packSize, 0);
            } else {
                // Each non-empty entry is marked encrypted with a salt and recorded as version 36.
                EXPECT_EQ(entry.flags & (FILE_ENCRYPTED | FILE_HAS_SALT), FILE_ENCRYPTED | FILE_HAS_SALT);
                EXPECT_EQ(entry.unpVersion, UNP_VERSION_36);
                // Encrypted data fills whole 16-byte blocks: the 33 stored bytes take three
                // blocks, 48 bytes.
                EXPECT_EQ(entry.packSize % 16, 0);
                if (k == 0) {
                    EXPECT_EQ(entry.packSize, 48);  // 33 stored bytes, padded
                }
                salts.emplace_back(reinterpret_cast<const char*>(entry.salt), 8);
            }
            reader.SkipBlock();
        }
        // Only the two non-empty entries contribute salts, and they must differ.
        ASSERT_EQ(salts.size(), 2u);
        EXPECT_NE(salts[0], salts[1]);
    }
}

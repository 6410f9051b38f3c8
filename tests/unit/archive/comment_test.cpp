// unit/archive/comment_test.cpp - finding and reading the archive comment.
#include <gtest/gtest.h>

#include <string>

#include "extract/comment_reader.h"
#include "platform/memory.h"
#include "platform/text.h"
#include "unit/archive/archive_bytes.h"

namespace {

// Copies exactly Size() bytes into a std::string, so embedded zero bytes survive and EXPECT_EQ can
// compare against a literal.
std::string Text(const GrowableArray<uint8_t>& array) {
    return std::string(array.Data(), array.Data() + array.Size());
}

// The comment LoadComment finds in `bytes`, or nullopt.
std::optional<std::string> LoadedText(const Bytes& bytes) {
    ArchiveFiles files;
    // The file is named "setup.exe" because LoadComment is given a path and must find the archive
    // inside whatever program file it is handed.
    const std::string path = files.Write(bytes, "setup.exe");
    LoadedComment comment = LoadComment(path.c_str());
    // A null text pointer is how LoadComment reports "no comment", whatever the reason. The helper
    // turns that into nullopt so the cases can compare against std::optional.
    if (comment.text == nullptr) return std::nullopt;
    std::string text(comment.text, comment.length);
    // The loaded buffer must carry a zero byte one past its length, so callers may also use it as
    // a C string.
    EXPECT_EQ(comment.text[comment.length], 0);
    // The text belongs to the caller and is released with MemFree, after it has been copied into
    // the returned string.
    MemFree(comment.text);
    return text;
}

}  // namespace

TEST(Comment, StoredNarrowCommentInASetupProgram) {
    const std::string script(300, 'c');
    // The archive starts 4096 bytes into the file, so LoadComment has to search past a leading
    // module instead of expecting the archive at offset 0.
    Bytes bytes(4096, 'M');  // the module in front of the archive
    Append(bytes,
           Archive({ArchiveHead(), StoredSub("CMT", script), StoredFile("a", "x"), EndBlock()}));
    EXPECT_EQ(LoadedText(bytes), script);
}

TEST(Comment, Utf16CommentBecomesAnsiText) {
    const std::u16string units = u"Path=Программа\r\n";
    std::string data;
    // Splits each unit into little-endian bytes, low byte first; for example u'П' (0x041F) becomes
    // 0x1F, 0x04.
    for (char16_t unit : units) {
        data += static_cast<char>(unit & 0xFF);
        data += static_cast<char>(unit >> 8);
    }
    char expected[64];
    // The expected result is whatever WideToAnsi makes of the same units. The test therefore holds
    // under any ANSI code page, not only one that has the Cyrillic letters.
    ASSERT_TRUE(WideToAnsi(units.c_str(), expected, sizeof expected));
    EXPECT_EQ(LoadedText(Archive({ArchiveHead(), StoredSub("CMT", data, 0x1), EndBlock()})),
              std::string(expected));
}

TEST(Comment, OnlyLeadingCommentSubBlocksCount) {
    struct Case {
        const char* label;
        Bytes bytes;
        std::optional<std::string> comment;
        int exitCode;
    };
    // Flipping the lowest bit of the block's first byte damages this sub-block's header; that case
    // expects exit code 1 rather than a comment.
    Bytes damaged = StoredSub("CMT", "text");
    damaged[0] ^= 1;
    // A comment sub-block is still found after another sub-block, but not after the first file.
    // The CRC-mismatch case records code 3 and returns no text, and input that is no archive
    // records nothing.
    const Case cases[] = {
        {"after another sub-block",
         Archive({ArchiveHead(), StoredSub("ACL", "a"), StoredSub("CMT", "late ok"), EndBlock()}),
         std::string("late ok"), 0},
        {"after the first file",
         Archive({ArchiveHead(), StoredFile("a", "x"), StoredSub("CMT", "no"), EndBlock()}),
         std::nullopt, 0},
        {"old-layout comment", Archive({ArchiveHead(0x0002, {}, CrcCovers(13)), EndBlock()}),
         std::nullopt, 0},
        {"damaged header", Archive({ArchiveHead(), damaged, EndBlock()}), std::nullopt, 1},
        {"data CRC mismatch",
         Archive({ArchiveHead(), StoredSub("CMT", "text", 0, 0x12345678), EndBlock()}),
         std::nullopt, 3},
        {"not an archive", Bytes(100, 'x'), std::nullopt, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        EXPECT_EQ(LoadedText(c.bytes), c.comment);
        // Each case checks the exit code recorded by its own load, next to the comment it
        // returned.
        EXPECT_EQ(RecordedCode(), c.exitCode);
    }
}

TEST(Comment, GetCommentKeepsThePosition) {
    ArchiveFiles files;
    const std::string path = files.Write(
        Archive({ArchiveHead(), StoredSub("CMT", "hello"), StoredFile("a", "x"), EndBlock()}));
    ArchiveReader reader;
    // OpenAndIdentify is what sets hasComment; GetComment is called only after it.
    ASSERT_TRUE(reader.OpenAndIdentify(path.c_str(), nullptr));
    ASSERT_TRUE(reader.hasComment);
    const int64_t before = reader.Tell();
    GrowableArray<uint8_t> text;
    ASSERT_TRUE(GetComment(reader, text));
    EXPECT_EQ(Text(text), "hello");
    // GetComment must put the reader back where it was. The following ReadBlock then still returns
    // the CMT sub-block, so the normal block walk is unaffected.
    EXPECT_EQ(reader.Tell(), before);
    ASSERT_GT(reader.ReadBlock(), 0);
    EXPECT_STREQ(reader.subEntry.name, "CMT");
}

TEST(SubData, EmptyAndUnsupportedSubBlocks) {
    FileFields wrongMethod;
    wrongMethod.type = 0x7A;
    wrongMethod.method = 0x36;
    wrongMethod.name = NameBytes("ACL");
    FileFields encrypted = wrongMethod;
    encrypted.method = 0x30;
    encrypted.flags = 0x0004;
    // The encrypted block declares 16 packed bytes, and 16 zero bytes are appended. Its failure
    // therefore comes from the missing password, not from short data.
    encrypted.packLow = encrypted.unpLow = 16;
    Bytes encryptedBlock = FileBlock(encrypted);
    encryptedBlock.resize(encryptedBlock.size() + 16);
    struct Case {
        const char* label;
        Bytes block;
        bool result;
    } cases[] = {
        {"empty data", StoredSub("ACL", ""), true},
        {"method 0x36", FileBlock(wrongMethod), false},
        {"encrypted without a password", encryptedBlock, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        ArchiveFiles files;
        const std::string path = files.Write(Archive({ArchiveHead(), c.block, EndBlock()}));
        ArchiveReader reader;
        ASSERT_TRUE(reader.OpenAndIdentify(path.c_str(), nullptr));
        ASSERT_GT(reader.ReadBlock(), 0);
        GrowableArray<uint8_t> data;
        EXPECT_EQ(ReadSubData(reader, &data, nullptr), c.result);
        // Whether ReadSubData succeeds or refuses, it leaves `data` empty and records no exit
        // code.
        EXPECT_EQ(data.Size(), 0u);
        EXPECT_EQ(RecordedCode(), 0);
    }
}

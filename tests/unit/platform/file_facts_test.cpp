// unit/platform/file_facts_test.cpp - describing a file or folder for the archiver, listing
// folders, names from UTF-8, the system's name order and renaming over an existing file.
#include <gtest/gtest.h>

#include <string>

#include "platform/dir_scan.h"
#include "platform/disk_file.h"
#include "platform/file_moves.h"
#include "platform/file_system.h"
#include "platform/paths.h"
#include "platform/text.h"
#include "platform/unix_mode.h"
#include "temp_folder.h"

namespace {

// Fatal asserts here return only from the helper; the calling test goes on, marked failed.
void MakeFile(const std::string& name, const std::string& data) {
    DiskFile file;
    ASSERT_TRUE(file.Create(name.c_str(), nullptr));
    file.Write(data.data(), static_cast<int>(data.size()));
    ASSERT_TRUE(file.Close());
}

std::string ReadAll(const std::string& name) {
    DiskFile file;
    if (!file.Open(name.c_str(), nullptr)) return "<missing>";
    char buffer[256];
    // A single read of up to 256 bytes, enough for the short files here; a negative count becomes
    // an empty string.
    const int read = file.Read(buffer, sizeof buffer);
    return std::string(buffer, read > 0 ? read : 0);
}

}  // namespace

TEST(FileFacts, DescribeFilesAndFolders) {
    TempFolder folder;
    MakeFile(folder.Name("data.bin"), "12345");
    ASSERT_EQ(CreateFolder(folder.Name("sub").c_str(), nullptr, 0), FOLDER_CREATED);
    CalendarTime stamp;
    stamp.FromFileTime(133000000001234567ull);  // 2022, with a sub-second part
    // The stamp carries a sub-second part, and facts.modified must return it exactly, so neither
    // setting nor reading the time may round to whole seconds.
    SetTimesByName(folder.Name("data.bin").c_str(), &stamp, nullptr, nullptr);

    FileFacts facts;
    ASSERT_TRUE(ReadFileFacts(folder.Name("data.bin").c_str(), nullptr, facts));
    EXPECT_EQ(facts.size, 5u);
    EXPECT_FALSE(facts.isFolder);
    EXPECT_TRUE(facts.isPlain);
    EXPECT_FALSE(facts.isLink);
    EXPECT_EQ(facts.modified, 133000000001234567ull);
    EXPECT_EQ(facts.attributes & ATTRIBUTE_DIRECTORY, 0u);
    EXPECT_EQ(facts.unixMode != 0, SystemHasUnixModes());

    ASSERT_TRUE(ReadFileFacts(folder.Name("sub").c_str(), nullptr, facts));
    EXPECT_TRUE(facts.isFolder);
    // A folder counts as plain too, and its size reads as 0.
    EXPECT_TRUE(facts.isPlain);
    EXPECT_EQ(facts.size, 0u);
    EXPECT_NE(facts.attributes & ATTRIBUTE_DIRECTORY, 0u);

    EXPECT_FALSE(ReadFileFacts(folder.Name("missing").c_str(), nullptr, facts));
    // A name below a missing folder fails the same way as a missing name.
    EXPECT_FALSE(ReadFileFacts(folder.Name("missing\\below").c_str(), nullptr, facts));
}

TEST(FileFacts, CanListFolderOnlyForAFolder) {
    TempFolder folder;
    MakeFile(folder.Name("file.txt"), "x");
    ASSERT_EQ(CreateFolder(folder.Name("empty").c_str(), nullptr, 0), FOLDER_CREATED);
    EXPECT_TRUE(CanListFolder(folder.Name("empty").c_str(), nullptr));
    EXPECT_TRUE(CanListFolder(folder.Root().c_str(), nullptr));
    // A file and a missing name both give false, so a true answer also tells that the name is a
    // folder.
    EXPECT_FALSE(CanListFolder(folder.Name("file.txt").c_str(), nullptr));
    EXPECT_FALSE(CanListFolder(folder.Name("missing").c_str(), nullptr));
}

TEST(FileFacts, Utf8NamesInBothForms) {
    char narrow[PATH_LIMIT];
    WideChar wide[PATH_LIMIT];
    ASSERT_TRUE(Utf8ToFileNames("dir/plain.txt", narrow, wide));
    EXPECT_STREQ(narrow, "dir/plain.txt");
    EXPECT_EQ(std::u16string(wide), u"dir/plain.txt");

    ASSERT_TRUE(Utf8ToFileNames("caf\xC3\xA9", narrow, wide));
    EXPECT_EQ(std::u16string(wide), u"caf\u00E9");

    // Not UTF-8, or one unit too long for a name buffer: refused rather than cut.
    EXPECT_FALSE(Utf8ToFileNames("bad\xC3(", narrow, wide));
    EXPECT_FALSE(Utf8ToFileNames("bad\xFF", narrow, wide));
    // PATH_LIMIT - 1 characters and the terminator fill a buffer exactly.
    EXPECT_TRUE(Utf8ToFileNames(std::string(PATH_LIMIT - 1, 'a').c_str(), narrow, wide));
    EXPECT_FALSE(Utf8ToFileNames(std::string(PATH_LIMIT, 'a').c_str(), narrow, wide));
}

TEST(FileFacts, NameOrderIsTheSystemsOwn) {
    struct Case {
        const char16_t* a;
        const char16_t* b;
        int sign;
    } cases[] = {
        {u"a", u"b", -1}, {u"B", u"a", -1},  // by value, not by letter
        {u"ab", u"a", 1}, {u"same", u"same", 0}, {u"\u00E9", u"z", 1},
    };
    for (const Case& c : cases) {
        // Code units are compared by value: "B" (0x42) comes before "a" (0x61), and U+00E9 after
        // "z".
        const int order = CompareFileNames(c.a, c.b);
        // (order > 0) - (order < 0) turns any result into -1, 0 or 1, so only the sign of
        // CompareFileNames is checked.
        EXPECT_EQ((order > 0) - (order < 0), c.sign);
    }
    // A character beyond 16 bits against one from U+E000 up: UTF-8 (Linux) puts the first after,
    // UTF-16 (Windows) before.
    const int order = CompareFileNames(u"\U0001F600", u"\uFF21");
    // SystemHasUnixModes stands for the Linux build here, where the character beyond 16 bits sorts
    // after U+FF21.
    EXPECT_EQ(order > 0, SystemHasUnixModes());
}

TEST(FileFacts, MoveReplacingTakesTheNewNameOverAnExistingFile) {
    TempFolder folder;
    MakeFile(folder.Name("new.tmp"), "new");
    MakeFile(folder.Name("target"), "old");
    WideChar from[PATH_LIMIT];
    WideChar to[PATH_LIMIT];
    char narrowFrom[PATH_LIMIT];
    char narrowTo[PATH_LIMIT];
    ASSERT_TRUE(Utf8ToFileNames(folder.Name("new.tmp").c_str(), narrowFrom, from));
    ASSERT_TRUE(Utf8ToFileNames(folder.Name("target").c_str(), narrowTo, to));
    // The move succeeds though the target exists, and the target's contents become the source's.
    EXPECT_TRUE(MoveReplacingByName(narrowFrom, from, narrowTo, to));
    EXPECT_EQ(ReadAll(folder.Name("target")), "new");
    EXPECT_FALSE(FileExists(narrowFrom, from));
    // With the source gone, a second move fails.
    EXPECT_FALSE(MoveReplacingByName(narrowFrom, from, narrowTo, to));
}

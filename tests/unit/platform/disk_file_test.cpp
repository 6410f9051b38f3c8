// unit/platform/disk_file_test.cpp - the file object: names, positions, incomplete output, the
// table of open files and its reports.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "platform/dir_scan.h"
#include "platform/disk_file.h"
#include "platform/file_system.h"
#include "platform/text.h"
#include "support/scripted_ui.h"
#include "temp_folder.h"

namespace {

class DiskFileTest : public ::testing::Test {
protected:
    void SetUp() override { ResetRun(); }

    std::string Name(const std::string& leaf) const { return folder.Name(leaf); }

    // A file holding count bytes 0, 1, 2, ...
    void MakeFile(const std::string& leaf, int count) {
        DiskFile file;
        // A fatal ASSERT in this void helper returns only from the helper, so a failed Create
        // skips the write while the calling test is marked failed and goes on.
        ASSERT_TRUE(file.Create(Name(leaf).c_str(), nullptr));
        std::vector<uint8_t> bytes(count);
        // Byte i holds i, cut to eight bits, so a test can tell its position from the byte it
        // reads: after Seek(-10, END) on 100 bytes the next byte is 90.
        for (int i = 0; i < count; i++) bytes[i] = static_cast<uint8_t>(i);
        file.Write(bytes.data(), count);
        // The Close matters: a created file whose object is destroyed while still open is deleted
        // as incomplete output, as IncompleteOutputIsDeletedUnlessKept shows.
        ASSERT_TRUE(file.Close());
    }

    std::string Contents(const std::string& leaf) {
        DiskFile file;
        // A file that cannot be opened gives "<missing>", which none of the expected contents
        // equal, so a missing file and an empty one ("") stay apart.
        if (!file.Open(Name(leaf).c_str(), nullptr)) return "<missing>";
        std::string text;
        char buffer[256];
        int got;
        while ((got = file.Read(buffer, sizeof buffer)) > 0) text.append(buffer, got);
        return text;
    }

    bool Exists(const std::string& leaf) const { return FileExists(Name(leaf).c_str(), nullptr); }

    TempFolder folder;
};

}  // namespace

TEST_F(DiskFileTest, ReadsToTheEndAndSeeksFromEveryOrigin) {
    MakeFile("data", 100);
    DiskFile file;
    ASSERT_TRUE(file.Open(Name("data").c_str(), nullptr));
    EXPECT_EQ(file.Length(), 100);
    EXPECT_EQ(file.Tell(), 0);  // Length keeps the position

    EXPECT_TRUE(file.Seek(-10, SeekOrigin::END));
    EXPECT_EQ(file.Tell(), 90);
    uint8_t buffer[64];
    // Ten bytes remain at position 90, so the 64-byte read gives 10, and the following read at the
    // end gives 0.
    EXPECT_EQ(file.Read(buffer, 64), 10);  // straddles the end
    EXPECT_EQ(buffer[0], 90);
    EXPECT_EQ(file.Read(buffer, 64), 0);
    EXPECT_EQ(file.ReadOneByte(), 0);

    // From 5, back 2 is 3; reading that byte moves to 4, and 4 more lands on 8.
    EXPECT_TRUE(file.Seek(5, SeekOrigin::BEGIN));
    EXPECT_TRUE(file.Seek(-2, SeekOrigin::CURRENT));
    EXPECT_EQ(file.ReadOneByte(), 3);
    EXPECT_TRUE(file.Seek(4, SeekOrigin::CURRENT));
    EXPECT_EQ(file.ReadOneByte(), 8);
}

TEST_F(DiskFileTest, ClosedObjectsSeekAndCloseHarmlessly) {
    DiskFile file;
    // A closed object accepts Seek and repeated Close as success, and TimesClosed counts each
    // Close call, here 2.
    EXPECT_TRUE(file.Seek(10, SeekOrigin::BEGIN));
    EXPECT_TRUE(file.Close());
    EXPECT_TRUE(file.Close());
    EXPECT_EQ(file.TimesClosed(), 2u);
    EXPECT_FALSE(file.IsCharDeviceOrPipe());
}

TEST_F(DiskFileTest, FailedOpenKeepsTheOpenFileAndItsNames) {
    MakeFile("first", 3);
    DiskFile file;
    ASSERT_TRUE(file.Open(Name("first").c_str(), nullptr));
    // The failed Open leaves the first file open and both names unchanged; the wide name is empty
    // as the first Open passed nullptr for it.
    EXPECT_FALSE(file.Open(Name("missing").c_str(), u"missing-wide"));
    EXPECT_EQ(std::string(file.Name()), Name("first"));
    EXPECT_EQ(std::u16string(file.WideName()), u"");
    EXPECT_EQ(file.ReadOneByte(), 0);  // still reading the first file
    EXPECT_EQ(file.ReadOneByte(), 1);
    EXPECT_TRUE(TheUi().lines.empty());  // Open reports nothing

    DiskFile other;
    EXPECT_FALSE(other.OpenOrReport(Name("missing").c_str(), nullptr));
    ASSERT_EQ(TheUi().lines.size(), 1u);
    EXPECT_NE(TheUi().lines[0].text.find("Cannot open"), std::string::npos);
    EXPECT_NE(TheUi().lines[0].text.find("missing"), std::string::npos);
}

TEST_F(DiskFileTest, TheWideNameIsUsedWhenGivenAndNotEmpty) {
    // Both systems the tests run on are of the NT family, where the wide name wins.
    WideChar wide[PATH_LIMIT];
    Utf8ToWide(Name("w\xC3\xA9").c_str(), wide, PATH_LIMIT);
    {
        DiskFile file;
        ASSERT_TRUE(file.Create(Name("narrow").c_str(), wide));
        file.Write("x", 1);
        EXPECT_TRUE(file.Close());
    }
    // A non-empty wide name wins: nothing was made under the narrow name, and the file exists
    // under the wide one.
    EXPECT_FALSE(Exists("narrow"));
    EXPECT_TRUE(FileExists(nullptr, wide));
    {
        DiskFile file;
        ASSERT_TRUE(file.Create(Name("narrow").c_str(), u""));  // an empty wide name: the narrow one
        EXPECT_TRUE(file.Close());
    }
    EXPECT_TRUE(Exists("narrow"));
    // Only a wide name: the narrow one is made from it for the messages.
    DiskFile file;
    ASSERT_TRUE(file.Open(nullptr, wide));
    char expected[PATH_LIMIT];
    WideToAnsi(wide, expected, PATH_LIMIT);
    EXPECT_STREQ(file.Name(), expected);
    EXPECT_TRUE(DeleteByName(nullptr, wide) || file.IsOpen());  // Windows refuses while open
}

TEST_F(DiskFileTest, IncompleteOutputIsDeletedUnlessKept) {
    {
        DiskFile file;
        ASSERT_TRUE(file.Create(Name("broken").c_str(), nullptr));
        file.Write("abc", 3);
    }
    EXPECT_FALSE(Exists("broken"));
    {
        DiskFile file;
        ASSERT_TRUE(file.Create(Name("kept").c_str(), nullptr));
        // Clearing removeIfIncomplete before the object is destroyed keeps the unclosed output
        // with its three bytes.
        file.removeIfIncomplete = false;
        file.Write("abc", 3);
    }
    EXPECT_EQ(Contents("kept"), "abc");
    {
        // A file opened for reading is only closed.
        DiskFile file;
        ASSERT_TRUE(file.Open(Name("kept").c_str(), nullptr, true));
    }
    EXPECT_TRUE(Exists("kept"));
}

TEST_F(DiskFileTest, CloseAllOpenFilesDeletesOutputAndClosesInput) {
    MakeFile("input", 4);
    DiskFile input;
    ASSERT_TRUE(input.Open(Name("input").c_str(), nullptr));
    DiskFile output;
    ASSERT_TRUE(output.Create(Name("output").c_str(), nullptr));
    DiskFile keptOutput;
    ASSERT_TRUE(keptOutput.Create(Name("kept").c_str(), nullptr));
    keptOutput.removeIfIncomplete = false;

    // One pass handles every entry: input is closed with reportErrors cleared, the plain output is
    // closed and deleted, and the kept output stays open, which alone makes the result false.
    EXPECT_FALSE(CloseAllOpenFiles());  // the kept output could be neither closed nor deleted
    EXPECT_FALSE(input.IsOpen());
    EXPECT_FALSE(input.reportErrors);
    EXPECT_TRUE(Exists("input"));
    EXPECT_FALSE(output.IsOpen());
    EXPECT_FALSE(Exists("output"));
    EXPECT_TRUE(keptOutput.IsOpen());
    EXPECT_TRUE(keptOutput.Close());
    EXPECT_TRUE(Exists("kept"));
    EXPECT_TRUE(CloseAllOpenFiles());  // nothing left
}

TEST_F(DiskFileTest, FilesBeyondTheTableWorkButAreNotClosedByCloseAll) {
    MakeFile("input", 1);
    std::vector<std::unique_ptr<DiskFile>> files;
    // Opening OPEN_FILE_SLOTS files fills the table of open files, so the object created next is
    // not recorded in it.
    for (int i = 0; i < OPEN_FILE_SLOTS; i++) {
        files.push_back(std::make_unique<DiskFile>());
        ASSERT_TRUE(files.back()->Open(Name("input").c_str(), nullptr)) << i;
    }
    DiskFile extra;
    ASSERT_TRUE(extra.Create(Name("extra").c_str(), nullptr));
    extra.Write("x", 1);
    // CloseAllOpenFiles touches only recorded files: the unrecorded extra output stays open and on
    // disk, and the result is still true.
    EXPECT_TRUE(CloseAllOpenFiles());
    EXPECT_TRUE(extra.IsOpen());
    EXPECT_TRUE(Exists("extra"));
    for (auto& file : files) EXPECT_FALSE(file->IsOpen());
}

TEST_F(DiskFileTest, BookmarkReturnsUnlessTheFileWasClosedMeanwhile) {
    MakeFile("data", 50);
    DiskFile file;
    ASSERT_TRUE(file.Open(Name("data").c_str(), nullptr));
    file.Seek(20, SeekOrigin::BEGIN);
    {
        // The bookmark notes position 20 and restores it when it leaves scope, undoing the seek to
        // 40.
        PositionBookmark bookmark(file);
        file.Seek(40, SeekOrigin::BEGIN);
    }
    EXPECT_EQ(file.Tell(), 20);
    {
        PositionBookmark bookmark(file);
        // Closing and reopening inside the bookmark's scope makes it leave the position alone, so
        // the new file keeps 7 rather than going back to 20.
        file.Close();
        ASSERT_TRUE(file.Open(Name("data").c_str(), nullptr));
        file.Seek(7, SeekOrigin::BEGIN);
    }
    EXPECT_EQ(file.Tell(), 7);
}

TEST_F(DiskFileTest, ReserveAndCutSetTheLength) {
    DiskFile file;
    ASSERT_TRUE(file.Create(Name("sized").c_str(), nullptr));
    // ReserveLength sets the length to 1000 but leaves the position at 0, so the write lands at
    // the start and CutAtPosition then drops the reserved rest.
    file.ReserveLength(1000);
    EXPECT_EQ(file.Tell(), 0);
    EXPECT_EQ(file.Length(), 1000);
    file.Write("abcdef", 6);
    EXPECT_TRUE(file.CutAtPosition());
    EXPECT_EQ(file.Length(), 6);
    EXPECT_TRUE(file.Close());
    EXPECT_EQ(Contents("sized"), "abcdef");
}

TEST_F(DiskFileTest, PresentTimesAreSetAndAbsentOnesKept) {
    CalendarTime modified;
    modified.FromDosTime(0x4A2E6000);  // 2017-01-14 12:00:00
    CalendarTime accessed;
    accessed.FromDosTime(0x50210000);  // 2020-01-01 00:00:00
    // A default CalendarTime is not set; passing it, like passing nullptr, leaves that time as it
    // was.
    CalendarTime unset;
    {
        DiskFile file;
        ASSERT_TRUE(file.Create(Name("timed").c_str(), nullptr));
        file.Write("x", 1);
        // Only the modification time is given here; the second call then sets the access time and,
        // passing nullptr for the modification time, must keep the value set first.
        EXPECT_TRUE(file.SetTimes(&modified, &unset, nullptr));
        EXPECT_TRUE(file.Close());
    }
    {
        DiskFile file;
        ASSERT_TRUE(file.Open(Name("timed").c_str(), nullptr, true));
        EXPECT_TRUE(file.SetTimes(nullptr, &unset, &accessed));
        EXPECT_TRUE(file.Close());
    }
    FoundFile found;
    ASSERT_TRUE(FindOneFile(Name("timed").c_str(), nullptr, found));
    EXPECT_EQ(found.rawModified, modified.ToFileTime());
    EXPECT_EQ(found.rawAccessed, accessed.ToFileTime());
}

TEST_F(DiskFileTest, AttributesAreSetByName) {
    DiskFile file;
    ASSERT_TRUE(file.Create(Name("flagged").c_str(), nullptr));
    EXPECT_TRUE(file.Close());
    EXPECT_TRUE(file.SetAttributes(ATTRIBUTE_READONLY));
    uint32_t attributes = GetAttributesByName(Name("flagged").c_str(), nullptr);
    EXPECT_NE(attributes & ATTRIBUTE_READONLY, 0u);
    EXPECT_FALSE(IsFolderAttr(attributes));
    // ClearAttributes drops read-only, which the Create below needs to rewrite the same file.
    EXPECT_TRUE(ClearAttributes(Name("flagged").c_str(), nullptr));
    EXPECT_EQ(GetAttributesByName(Name("flagged").c_str(), nullptr) & ATTRIBUTE_READONLY, 0u);
    EXPECT_TRUE(file.Create(Name("flagged").c_str(), nullptr));  // writable again
    EXPECT_TRUE(file.Close());
}

TEST_F(DiskFileTest, ClosingWithTimeAndAttributesLeavesBothOnTheClosedFile) {
    CalendarTime modified;
    modified.FromDosTime(0x4A2E6000);  // 2017-01-14 12:00:00
    CalendarTime unset;
    struct Case {
        const char* leaf;
        const CalendarTime* time;
        uint32_t attributes;
    };
    // Read-only with a time, no attributes with a time, and read-only with an unset time cover
    // each half of the call alone and both together.
    const Case cases[] = {
        {"read-only", &modified, ATTRIBUTE_READONLY},
        {"plain", &modified, 0},
        {"untimed", &unset, ATTRIBUTE_READONLY},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.leaf);
        DiskFile file;
        ASSERT_TRUE(file.Create(Name(c.leaf).c_str(), nullptr));
        file.Write("abc", 3);
        EXPECT_TRUE(file.CloseWithTimeAndAttributes(c.time, c.attributes));
        EXPECT_FALSE(file.IsOpen());
        EXPECT_EQ(Contents(c.leaf), "abc");
        FoundFile found;
        ASSERT_TRUE(FindOneFile(Name(c.leaf).c_str(), nullptr, found));
        // An unset time leaves the modification time at when the file was written, which differs
        // from the fixed stamp.
        if (IsTimePresent(c.time)) {
            EXPECT_EQ(found.rawModified, modified.ToFileTime());
        } else {
            EXPECT_NE(found.rawModified, modified.ToFileTime());
        }
        EXPECT_EQ(GetAttributesByName(Name(c.leaf).c_str(), nullptr) & ATTRIBUTE_READONLY,
                  c.attributes & ATTRIBUTE_READONLY);
    }
}

TEST_F(DiskFileTest, FailedWriteEndsTheRunUnlessSilent) {
    MakeFile("input", 2);
    DiskFile reader;
    ASSERT_TRUE(reader.Open(Name("input").c_str(), nullptr));
    // A default Open gives a file for reading, so this Write fails; with reportErrors off the
    // failure is swallowed and the two bytes 0 and 1 stay.
    reader.reportErrors = false;
    reader.Write("zz", 2);  // a silent failure loses the data without a prompt
    EXPECT_TRUE(TheUi().retryPrompts.empty());
    EXPECT_EQ(Contents("input"), std::string("\0\1", 2));

    // With reports on, Cancel at the retry prompt ends the run with the write error's code.
    EXPECT_EXIT(
        {
            ResetRun();
            TheUi().echoErrors = true;
            DiskFile target;
            target.Open(Name("input").c_str(), nullptr);
            target.Write("zz", 2);
        },
        ::testing::ExitedWithCode(5), "Write error in the file");
}

// A fatal error ends the run through the error report, which deletes every incomplete output
// file and closes the others. The folder has a fixed name: on Windows the death test runs in a
// fresh process that must find the same files.
TEST(DiskFileDeathTest, ReadErrorEndsTheRunAndDeletesIncompleteOutput) {
    std::filesystem::path base = std::filesystem::temp_directory_path() / "kvo-platform-read-error";
    std::filesystem::create_directories(base);
    // The names are built once here and captured by the EXPECT_EXIT block, so child and parent
    // look at the same two files.
    std::string partial = base.string() + "\\partial";
    std::string closed = base.string() + "\\closed";
    // In the child, the read on the already closed object fails and ends the run with code 2 while
    // the first output is still open; the empty pattern accepts any error text.
    EXPECT_EXIT(
        {
            ResetRun();
            DiskFile output;
            output.Create(partial.c_str(), nullptr);
            output.Write("abc", 3);
            DiskFile done;
            done.Create(closed.c_str(), nullptr);
            done.Close();
            uint8_t byte;
            done.Read(&byte, 1);  // no handle: the read fails
        },
        ::testing::ExitedWithCode(2), "");
    // The unclosed output was deleted on the way out, while the file closed before the error
    // survives.
    EXPECT_FALSE(FileExists(partial.c_str(), nullptr));
    EXPECT_TRUE(FileExists(closed.c_str(), nullptr));
    std::error_code ignored;
    std::filesystem::remove_all(base, ignored);
}

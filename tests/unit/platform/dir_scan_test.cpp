// unit/platform/dir_scan_test.cpp - scans, single lookups, folder creation and folder times.
#include <gtest/gtest.h>

#include <set>
#include <string>

#include "platform/dir_scan.h"
#include "platform/disk_file.h"
#include "platform/file_system.h"
#include "platform/text.h"
#include "temp_folder.h"

namespace {

// Each test gets a fresh TempFolder; Name joins a leaf onto its root, so every path stays inside
// it.
class DirScanTest : public ::testing::Test {
protected:
    std::string Name(const std::string& leaf) const { return folder.Name(leaf); }

    // Writes five bytes, which the size check in the lookup test relies on. With a wideLeafUtf8,
    // the full wide path under the folder goes to Create beside the narrow name.
    void MakeFile(const std::string& leaf, const char* wideLeafUtf8 = nullptr) {
        DiskFile file;
        // Stays all zero when no wide leaf is given.
        WideChar wide[PATH_LIMIT] = {0};
        if (wideLeafUtf8 != nullptr) Utf8ToWide(Name(wideLeafUtf8).c_str(), wide, PATH_LIMIT);
        ASSERT_TRUE(file.Create(Name(leaf).c_str(), wide));
        file.Write("12345", 5);
        ASSERT_TRUE(file.Close());
    }

    // The name parts of everything the mask yields.
    std::set<std::string> Scan(const std::string& mask) {
        DirScanner scanner;
        scanner.SetMask(mask.c_str());
        std::set<std::string> names;
        FoundFile found;
        while (scanner.Next(found)) {
            std::string name = found.name;
            // rfind with position 0 only matches at the start, so this is a starts-with check.
            EXPECT_EQ(name.rfind(folder.Root(), 0), 0u) << name;  // the mask's folder part comes first
            // Cuts at the last separator of either kind; with none, npos + 1 wraps to 0 and the
            // whole name is kept.
            names.insert(name.substr(name.find_last_of("\\/") + 1));
        }
        // Once Next has returned false, it must keep doing so.
        EXPECT_FALSE(scanner.Next(found));  // stays ended
        return names;
    }

    TempFolder folder;
};

}  // namespace

TEST_F(DirScanTest, YieldsMatchingEntriesButNeverDotEntries) {
    ASSERT_EQ(CreateFolder(Name("empty").c_str(), nullptr, 0), FOLDER_CREATED);
    EXPECT_TRUE(Scan(Name("empty\\*")).empty());

    MakeFile("a.txt");
    MakeFile("b.dat");
    ASSERT_EQ(CreateFolder(Name("sub").c_str(), nullptr, 0), FOLDER_CREATED);
    // Compared as sets, so the scan order does not matter; folders are yielded along with files.
    EXPECT_EQ(Scan(Name("*")), (std::set<std::string>{"a.txt", "b.dat", "empty", "sub"}));
    EXPECT_EQ(Scan(Name("*.txt")), (std::set<std::string>{"a.txt"}));
    EXPECT_TRUE(Scan(Name("missing\\*")).empty());
    // An empty mask yields nothing rather than failing.
    EXPECT_TRUE(Scan("").empty());
}

TEST_F(DirScanTest, FoundRecordsCarrySizeKindAndWideNameOnlyWhenNeeded) {
    MakeFile("plain.txt");
    // The narrow leaf is paired with a wide name holding a non-ASCII character; the wide lookup
    // below finds the file by that name.
    MakeFile("unused", "caf\xC3\xA9.txt");
    FoundFile found;
    ASSERT_TRUE(FindOneFile(Name("plain.txt").c_str(), nullptr, found));
    EXPECT_EQ(found.size, 5u);
    EXPECT_FALSE(found.isFolder);
    EXPECT_STREQ(found.name, Name("plain.txt").c_str());
    EXPECT_EQ(found.wideName[0], 0);  // plain ASCII: callers use the narrow name
    EXPECT_NE(found.modified.year, 0);

    WideChar wide[PATH_LIMIT];
    Utf8ToWide(Name("caf\xC3\xA9.txt").c_str(), wide, PATH_LIMIT);
    // Looked up by the wide name alone, with the narrow name null.
    ASSERT_TRUE(FindOneFile(nullptr, wide, found));
    EXPECT_EQ(std::u16string(found.wideName), std::u16string(wide));

    ASSERT_TRUE(FindOneFile(folder.Root().c_str(), nullptr, found));
    EXPECT_TRUE(found.isFolder);
    EXPECT_FALSE(FindOneFile(Name("missing").c_str(), nullptr, found));
    // A wildcard is never looked up, even when a matching file exists.
    EXPECT_FALSE(FindOneFile(Name("plain.tx?").c_str(), nullptr, found));
}

TEST_F(DirScanTest, CreateFolderTellsAMissingParentApart) {
    EXPECT_EQ(CreateFolder(Name("one").c_str(), nullptr, 0), FOLDER_CREATED);
    // A folder that already exists counts as a failure, not as created.
    EXPECT_EQ(CreateFolder(Name("one").c_str(), nullptr, 0), FOLDER_FAILED);
    // A missing parent is reported apart from other failures, so callers can create the parent
    // first and try again.
    EXPECT_EQ(CreateFolder(Name("none\\two").c_str(), nullptr, 0), FOLDER_PARENT_MISSING);
    EXPECT_TRUE(IsFolderAttr(GetAttributesByName(Name("one").c_str(), nullptr)));
    // A failed attribute lookup must not read as a folder.
    EXPECT_FALSE(IsFolderAttr(INVALID_ATTRIBUTES));
}

TEST_F(DirScanTest, CreateFolderPathMakesEveryLevel) {
    CreateFolderPath(Name("a\\b\\c").c_str(), nullptr, false);
    EXPECT_TRUE(IsFolderAttr(GetAttributesByName(Name("a\\b\\c").c_str(), nullptr)));

    // True marks the last part as a file name: only the folders above it are made.
    CreateFolderPath(Name("d\\e\\file.txt").c_str(), nullptr, true);
    EXPECT_TRUE(IsFolderAttr(GetAttributesByName(Name("d\\e").c_str(), nullptr)));
    EXPECT_FALSE(FileExists(Name("d\\e\\file.txt").c_str(), nullptr));

    // A trailing separator still creates the last folder.
    CreateFolderPath(Name("f\\g\\").c_str(), nullptr, false);
    EXPECT_TRUE(IsFolderAttr(GetAttributesByName(Name("f\\g").c_str(), nullptr)));

    WideChar wide[PATH_LIMIT];
    Utf8ToWide(Name("\xC3\xA9t\xC3\xA9\\x").c_str(), wide, PATH_LIMIT);
    // When a wide name is given it is the one used; the check below confirms nothing was made
    // under the narrow name.
    CreateFolderPath("ignored", wide, false);
    EXPECT_TRUE(IsFolderAttr(GetAttributesByName(nullptr, wide)));
    EXPECT_FALSE(FileExists("ignored", nullptr));
}

TEST_F(DirScanTest, SetTimesByNameOnAReadOnlyFolderKeepsItReadOnly) {
    ASSERT_EQ(CreateFolder(Name("locked").c_str(), nullptr, ATTRIBUTE_READONLY), FOLDER_CREATED);
    // Wine keeps no read-only flag on folders; the attributes must come back as they were.
    uint32_t before = GetAttributesByName(Name("locked").c_str(), nullptr);
    CalendarTime modified;
    modified.FromDosTime(0x4A2E6000);  // 2017-01-14 12:00:00
    SetTimesByName(Name("locked").c_str(), &modified, nullptr, nullptr);
    FoundFile found;
    ASSERT_TRUE(FindOneFile(Name("locked").c_str(), nullptr, found));
    // Compared in file-time form, so the time must survive the round trip exactly.
    EXPECT_EQ(found.rawModified, modified.ToFileTime());
    // The attributes are unchanged, so setting the times kept the read-only flag.
    EXPECT_EQ(found.attributes, before);
    EXPECT_TRUE(found.isFolder);

    // The same for a read-only file, which Windows cannot open for writing its times.
    DiskFile file;
    ASSERT_TRUE(file.Create(Name("locked\\file").c_str(), nullptr));
    ASSERT_TRUE(file.Close());
    // Made read-only only after closing, since the file is created and closed first.
    ASSERT_TRUE(SetAttributesByName(Name("locked\\file").c_str(), nullptr, ATTRIBUTE_READONLY));
    before = GetAttributesByName(Name("locked\\file").c_str(), nullptr);
    ASSERT_NE(before & ATTRIBUTE_READONLY, 0u);
    SetTimesByName(Name("locked\\file").c_str(), &modified, nullptr, nullptr);
    ASSERT_TRUE(FindOneFile(Name("locked\\file").c_str(), nullptr, found));
    EXPECT_EQ(found.rawModified, modified.ToFileTime());
    EXPECT_EQ(found.attributes, before);
}

TEST_F(DirScanTest, FullPathOfARelativeName) {
    char full[PATH_LIMIT];
    // A relative name is resolved against the current folder, so the result is longer than the
    // name and still ends with it.
    FullPathOf("x", full);
    EXPECT_GT(TextLength(full), 1u);
    std::string path = full;
    EXPECT_EQ(path.substr(path.find_last_of("\\/") + 1), "x");
}

// unit/extract/extraction_posix_test.cpp - what extraction does with Linux file systems: times,
// permission bits of Unix entries, and symbolic links that would lead out of the destination.
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

#include <ctime>

#include "extraction_fixture.h"

namespace {

using Names = std::vector<std::string>;

TEST_F(ExtractionTest, ModificationTimeAndPermissionsAreRestored) {
    auto archive = ArchiveBuilder()
                       .File("locked.txt", "x", [](FileHeaderFields& f) { f.attributes = 0x21; })
                       .File("tool.sh", "#!/bin/sh\n", [](FileHeaderFields& f) {
                           f.hostOs = HOST_UNIX;
                           f.attributes = 0100750;
                       })
                       .File("shared", "", [](FileHeaderFields& f) {
                           f.flags |= FILE_DICT_FIELD;
                           f.hostOs = HOST_UNIX;
                           f.attributes = 040555;  // no write bit: set after its file is in
                       })
                       .File("shared\\inside.txt", "in")
                       .Finish();
    EXPECT_EQ(Extract(archive), 0);
    struct stat info;
    ASSERT_EQ(stat((root / "dest/locked.txt").c_str(), &info), 0);
    EXPECT_EQ(info.st_mode & 0222, 0u);  // read-only
    std::tm local = *std::localtime(&info.st_mtime);
    EXPECT_EQ(local.tm_year + 1900, 2024);
    EXPECT_EQ(local.tm_mon + 1, 5);
    EXPECT_EQ(local.tm_mday, 17);
    EXPECT_EQ(local.tm_hour, 10);
    EXPECT_EQ(local.tm_min, 30);
    EXPECT_EQ(local.tm_sec, 20);
    ASSERT_EQ(stat((root / "dest/tool.sh").c_str(), &info), 0);
    EXPECT_EQ(info.st_mode & 07777, 0750u);
    ASSERT_EQ(stat((root / "dest/shared").c_str(), &info), 0);
    EXPECT_EQ(info.st_mode & 07777, 0555u);
    EXPECT_EQ(Read("shared/inside.txt"), "in");
}

// A link in the destination, whether it was there before or made by someone between entries,
// never carries a write outside: the entry is refused with "Cannot create".
struct LinkCase {
    const char* title;
    const char* linkName;  // below dest/, pointing at root/outside
    const char* entry;     // archived name
    bool folder;
};

class LinkTest : public ExtractionTest, public ::testing::WithParamInterface<LinkCase> {};

TEST_P(LinkTest, LinksInTheDestinationAreNotFollowed) {
    const LinkCase& c = GetParam();
    fs::create_directories(root / "outside");
    fs::create_directories((root / "dest" / c.linkName).parent_path());
    fs::create_directory_symlink(root / "outside", root / "dest" / c.linkName);
    TheUi().replaceAnswers.push_back(ReplaceChoice::Yes);
    auto builder = ArchiveBuilder();
    if (c.folder) {
        builder.Folder(c.entry);
    } else {
        builder.File(c.entry, "payload");
    }
    EXPECT_EQ(Extract(builder.Finish()), 9);
    EXPECT_TRUE(fs::is_empty(root / "outside"));
    ASSERT_EQ(Errors().size(), 1u);
    EXPECT_NE(Errors()[0].find("Cannot create"), std::string::npos);
}

INSTANTIATE_TEST_SUITE_P(
    Links, LinkTest,
    ::testing::Values(LinkCase{"FileBelowLink", "link", "link\\x.txt", false},
                      LinkCase{"FileDeepBelowLink", "a/link", "a\\link\\b\\x.txt", false},
                      LinkCase{"FileIsLink", "x.txt", "x.txt", false},
                      LinkCase{"FolderBelowLink", "link", "link\\sub", true}),
    [](const ::testing::TestParamInfo<LinkCase>& param) { return std::string(param.param.title); });

// A new name is created exclusively before anything else is asked about it: a dangling link
// where a file goes must make that create fail, not be followed to make the missing target.
TEST_F(ExtractionTest, DanglingLinkWhereAFileGoesIsNotFollowed) {
    fs::create_directories(root / "outside");
    fs::create_directories(root / "dest");
    fs::create_symlink(root / "outside" / "made.txt", root / "dest" / "x.txt");
    TheUi().replaceAnswers.push_back(ReplaceChoice::Yes);
    EXPECT_EQ(Extract(ArchiveBuilder().File("x.txt", "payload").Finish()), 9);
    EXPECT_TRUE(fs::is_empty(root / "outside"));
}

TEST_F(ExtractionTest, DeviceOutputEndsTheRunWithAWriteError) {
    // A character device inside the destination, where the entry's file should go.
    fs::create_directory(root / "dest/dev");
    if (mknod((root / "dest/dev/null").c_str(), S_IFCHR | 0666, makedev(1, 3)) != 0) {
        GTEST_SKIP() << "cannot make a device node here";
    }
    TheUi().replaceAnswers.push_back(ReplaceChoice::Yes);
    auto archive = ArchiveBuilder().File("dev\\null", "x").Finish();
    EXPECT_EXIT(Extract(archive), ::testing::ExitedWithCode(5), "");
}

}  // namespace

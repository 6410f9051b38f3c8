// unit/platform/file_facts_posix_test.cpp - links and unreadable folders as the archiver meets
// them on Linux.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <string>

#include "platform/dir_scan.h"
#include "platform/disk_file.h"
#include "platform/file_system.h"
#include "temp_folder.h"

namespace {

// Builds the POSIX form of a name, root plus slash plus leaf, for direct system calls such as
// mkdir, symlink and chmod.
std::string Native(const TempFolder& folder, const std::string& leaf) {
    return folder.Root() + "/" + leaf;
}

}  // namespace

TEST(FileFactsOnLinux, LinksAreFollowedAndMarked) {
    TempFolder folder;
    DiskFile file;
    ASSERT_TRUE(file.Create(folder.Name("target.txt").c_str(), nullptr));
    file.Write("1234567", 7);
    ASSERT_TRUE(file.Close());
    ASSERT_EQ(mkdir(Native(folder, "dir").c_str(), 0755), 0);
    // The link targets are relative, so they resolve against the folder that holds the links.
    ASSERT_EQ(symlink("target.txt", Native(folder, "to-file").c_str()), 0);
    ASSERT_EQ(symlink("dir", Native(folder, "to-dir").c_str()), 0);
    ASSERT_EQ(symlink("nowhere", Native(folder, "dangling").c_str()), 0);
    ASSERT_EQ(chmod(Native(folder, "target.txt").c_str(), 0640), 0);

    FileFacts facts;
    ASSERT_TRUE(ReadFileFacts(folder.Name("to-file").c_str(), nullptr, facts));
    EXPECT_TRUE(facts.isLink);
    EXPECT_FALSE(facts.isFolder);
    EXPECT_EQ(facts.size, 7u);
    EXPECT_EQ(facts.unixMode & 07777, 0640u);  // the target's, not the link's
    ASSERT_TRUE(ReadFileFacts(folder.Name("to-dir").c_str(), nullptr, facts));
    EXPECT_TRUE(facts.isLink);
    EXPECT_TRUE(facts.isFolder);
    // A link whose target does not exist gives no facts at all.
    EXPECT_FALSE(ReadFileFacts(folder.Name("dangling").c_str(), nullptr, facts));
}

TEST(FileFactsOnLinux, DevicesArePlainNeitherFileNorFolder) {
    FileFacts facts;
    // A character device is still described, only marked as not plain.
    ASSERT_TRUE(ReadFileFacts("/dev/null", nullptr, facts));
    EXPECT_FALSE(facts.isPlain);
}

TEST(FileFactsOnLinux, AFolderThatCannotBeReadCannotBeListed) {
    if (geteuid() == 0) GTEST_SKIP() << "root reads every folder";
    TempFolder folder;
    // Mode 0300 gives the owner write and search but not read, so the folder cannot be listed; the
    // chmod back to 0700 lets TempFolder remove it.
    ASSERT_EQ(mkdir(Native(folder, "locked").c_str(), 0300), 0);
    EXPECT_FALSE(CanListFolder(folder.Name("locked").c_str(), nullptr));
    chmod(Native(folder, "locked").c_str(), 0700);
}

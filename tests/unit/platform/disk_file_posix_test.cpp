// unit/platform/disk_file_posix_test.cpp - a write that stops part way and is retried, and links
// planted where output files go. Linux only: the file size limit makes a real partial write.
#include <gtest/gtest.h>

#include <signal.h>
#include <sys/resource.h>
#include <unistd.h>

#include <string>

#include "platform/disk_file.h"
#include "platform/file_system.h"
#include "support/scripted_ui.h"
#include "temp_folder.h"

namespace {

rlimit savedLimit;

// The first write past the limit raises SIGXFSZ: lift the limit there, so the retry succeeds.
void LiftLimit(int) { setrlimit(RLIMIT_FSIZE, &savedLimit); }

}  // namespace

TEST(DiskFileOnLinux, RetriedPartialWriteLeavesTheBufferOnceInPlace) {
    ResetRun();
    TempFolder folder;
    DiskFile file;
    ASSERT_TRUE(file.Create(folder.Name("out").c_str(), nullptr));
    file.Write("HEAD", 4);

    ASSERT_EQ(getrlimit(RLIMIT_FSIZE, &savedLimit), 0);
    struct sigaction action = {}, oldAction;
    action.sa_handler = LiftLimit;
    sigaction(SIGXFSZ, &action, &oldAction);
    rlimit tight = savedLimit;
    tight.rlim_cur = 4 + 100;  // 100 of the 150 bytes fit, then the write fails
    ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &tight), 0);

    std::string payload(150, 'p');
    for (int i = 0; i < 150; i++) payload[i] = static_cast<char>('a' + i % 26);
    TheUi().retryAnswers.push_back(true);
    file.Write(payload.data(), 150);

    setrlimit(RLIMIT_FSIZE, &savedLimit);
    sigaction(SIGXFSZ, &oldAction, nullptr);
    EXPECT_EQ(TheUi().retryPrompts.size(), 1u);
    EXPECT_EQ(file.Tell(), 154);
    EXPECT_EQ(file.Length(), 154);
    file.Seek(0, SeekOrigin::BEGIN);
    char back[200];
    ASSERT_EQ(file.Read(back, sizeof back), 154);
    EXPECT_EQ(std::string(back, 154), "HEAD" + payload);
    EXPECT_TRUE(file.Close());
}

TEST(DiskFileOnLinux, CreateNeverFollowsALinkInTheLastComponent) {
    TempFolder folder;
    {
        DiskFile outside;
        ASSERT_TRUE(outside.Create(folder.Name("outside").c_str(), nullptr));
        outside.Write("keep", 4);
        ASSERT_TRUE(outside.Close());
    }
    std::string link = folder.Root() + "/link";
    ASSERT_EQ(symlink((folder.Root() + "/outside").c_str(), link.c_str()), 0);
    DiskFile file;
    EXPECT_FALSE(file.Create(folder.Name("link").c_str(), nullptr));
    EXPECT_FALSE(file.Open(folder.Name("link").c_str(), nullptr, true));
    EXPECT_EQ(GetAttributesByName(folder.Name("link").c_str(), nullptr), ATTRIBUTE_REPARSE_POINT);
    EXPECT_FALSE(SetAttributesByName(folder.Name("link").c_str(), nullptr, ATTRIBUTE_READONLY));
    DiskFile check;
    ASSERT_TRUE(check.Open(folder.Name("outside").c_str(), nullptr));
    EXPECT_EQ(check.Length(), 4);
    EXPECT_EQ(GetAttributesByName(folder.Name("outside").c_str(), nullptr) & ATTRIBUTE_READONLY, 0u);
}

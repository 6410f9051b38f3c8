// unit/cli/kvo_add_inputs_posix_test.cpp - symbolic links and names that are not UTF-8 among the
// inputs of kvo a on Linux.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <string>

#include "support/scripted_ui.h"
#include "unit/cli/kvo_run.h"
#include "unit/platform/temp_folder.h"

namespace fs = std::filesystem;

// A link to a file is stored as a plain file with the target's data. A link to a folder is left
// out with a note on stderr, and the run still exits 0.
TEST(KvoAddInputsOnLinux, LinksToFilesAreStoredAsTheFileLinksToFoldersPassedOver) {
    TempFolder temp;
    const fs::path root = fs::path(temp.Root());
    WriteFile(root / "tree" / "real.txt", "real data");
    WriteFile(root / "elsewhere" / "inside.txt", "x");
    // The link target is relative, so it resolves against the link's own folder, `tree`.
    fs::create_symlink("real.txt", root / "tree" / "to-file");
    // Points out of the tree to `elsewhere`, which must not be walked into.
    fs::create_symlink("../elsewhere", root / "tree" / "to-folder");
    const std::string archive = (root / "links.kvo").u8string();
    // Captured before the run, since the note about the folder link goes to stderr while `a` runs.
    testing::internal::CaptureStderr();
    ASSERT_EQ(Kvo({"a", "-m0", archive, (root / "tree").u8string()}), 0);
    EXPECT_NE(
        testing::internal::GetCapturedStderr().find((root / "tree" / "to-folder").u8string() +
                                                    ": symbolic link to a folder, not stored"),
        std::string::npos);
    // Extracting is how the test sees what was stored: the link's name with the target's bytes.
    ASSERT_EQ(Kvo({"x", archive, (root / "out").u8string()}), 0);
    EXPECT_EQ(ReadFile(root / "out" / "tree" / "to-file"), "real data");
    // The extracted entry must be a regular file, not a recreated link.
    EXPECT_FALSE(fs::is_symlink(root / "out" / "tree" / "to-file"));
    EXPECT_FALSE(fs::exists(root / "out" / "tree" / "to-folder"));
}

// Each case plants one unusable entry beside a good file. `a` must exit 6, name the entry on
// stderr, and leave no archive, even though `ok.txt` alone could have been stored.
TEST(KvoAddInputsOnLinux, UnusableInputsStopTheRunWithTheirName) {
    struct Case {
        const char* title;
        // A captureless lambda converts to this plain function pointer, so the table can hold each
        // case's setup step.
        void (*plant)(const fs::path& tree);
        const char* message;
    } cases[] = {
        {"dangling link",
         [](const fs::path& tree) { fs::create_symlink("nowhere", tree / "gone"); },
         "gone: no such file or folder"},
        {"name not UTF-8", [](const fs::path& tree) { WriteFile(tree / "bad\xFF", "x"); },
         ": name is not valid text"},
        {"pipe", [](const fs::path& tree) { ASSERT_EQ(mkfifo((tree / "pipe").c_str(), 0600), 0); },
         "pipe: not a regular file or folder"},
    };
    // Each case has its own temporary folder, so a planted entry never reaches the next case.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.title);
        TempFolder temp;
        const fs::path tree = fs::path(temp.Root()) / "tree";
        WriteFile(tree / "ok.txt", "ok");
        c.plant(tree);
        const fs::path archive = fs::path(temp.Root()) / "a.kvo";
        testing::internal::CaptureStderr();
        // The run stops with 6 at the first unusable input instead of storing the rest.
        EXPECT_EQ(Kvo({"a", "-m0", archive.u8string(), tree.u8string()}), 6);
        EXPECT_NE(testing::internal::GetCapturedStderr().find(c.message), std::string::npos);
        // No archive may be left behind by a failed run.
        EXPECT_FALSE(fs::exists(archive));
    }
}

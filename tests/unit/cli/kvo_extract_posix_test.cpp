// unit/cli/kvo_extract_posix_test.cpp - kvo a and x on Linux keep the permission bits of files.
#include <gtest/gtest.h>

#include <filesystem>

#include "unit/cli/kvo_run.h"
#include "unit/platform/temp_folder.h"

namespace fs = std::filesystem;

// Both a file at the top and one in a subfolder are given modes, and both are compared after
// extraction.
TEST(KvoExtractPosix, PermissionBitsComeBack) {
    TempFolder folder;
    const fs::path root = folder.Root();
    const fs::path app = root / "app";
    WriteFile(app / "run.sh", "#!/bin/sh\n");
    WriteFile(app / "private" / "key.txt", "k");
    // 0750 and 0600 differ from the 0644 that a 022 umask gives new files, so the check fails if
    // extraction leaves default modes.
    fs::permissions(app / "run.sh", fs::perms(0750));
    fs::permissions(app / "private" / "key.txt", fs::perms(0600));
    const std::string archive = (root / "app.kvo").u8string();
    ASSERT_EQ(Kvo({"a", "-m1", archive, app.u8string()}), 0);
    ASSERT_EQ(Kvo({"x", archive, (root / "out").u8string()}), 0);
    for (const char* name : {"run.sh", "private/key.txt"}) {
        SCOPED_TRACE(name);
        // perms::mask keeps the 07777 bits, so the permission, set-id and sticky bits are compared
        // and perms::unknown is dropped.
        EXPECT_EQ(fs::status(root / "out" / "app" / name).permissions() & fs::perms::mask,
                  fs::status(app / name).permissions() & fs::perms::mask);
    }
}

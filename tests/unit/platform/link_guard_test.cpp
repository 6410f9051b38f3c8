// unit/platform/link_guard_test.cpp - the link walk's answer for the whole name, which replaces a
// separate lookup when an output file is created.
#include <gtest/gtest.h>

#include <string>

#include "platform/disk_file.h"
#include "platform/file_system.h"
#include "platform/link_guard.h"
#include "temp_folder.h"

namespace {

TEST(LinkGuardTest, TheWalkGivesTheWholeNamesAttributesAsALookupWould) {
    TempFolder folder;
    ASSERT_EQ(CreateFolder(folder.Name("dir").c_str(), nullptr, 0), FOLDER_CREATED);
    DiskFile file;
    ASSERT_TRUE(file.Create(folder.Name("dir\\file").c_str(), nullptr));
    ASSERT_TRUE(file.Close());
    const char* const names[] = {"dir", "dir\\", "dir\\file", "dir\\missing", "missing\\file"};
    for (const char* leaf : names) {
        SCOPED_TRACE(leaf);
        const std::string name = folder.Name(leaf);
        uint32_t attributes = 0;
        EXPECT_FALSE(PathCrossesLink(name.c_str(), nullptr, &attributes));
        EXPECT_EQ(attributes, GetAttributesByName(name.c_str(), nullptr));
    }
    EXPECT_NE(GetAttributesByName(folder.Name("dir\\file").c_str(), nullptr), INVALID_ATTRIBUTES);
}

}  // namespace

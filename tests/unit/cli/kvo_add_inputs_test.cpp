// unit/cli/kvo_add_inputs_test.cpp - what kvo a takes from the paths it is given: the name each
// is stored under, the order of a folder's entries, and inputs it refuses.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "archive/archive_reader.h"
#include "cli/commands/listing_json.h"
#include "platform/unix_mode.h"
#include "support/scripted_ui.h"
#include "unit/cli/kvo_run.h"
#include "unit/platform/temp_folder.h"

namespace fs = std::filesystem;

namespace {

// The names of the archive's entries in archive order (UTF-8, `/` between folders).
std::vector<std::string> StoredNames(const fs::path& archive) {
    std::vector<std::string> names;
    ArchiveReader reader;
    EXPECT_TRUE(reader.OpenAndIdentify(archive.u8string().c_str(), nullptr));
    while (reader.ReadBlock() > 0 && reader.currentType != BLOCK_END) {
        if (reader.currentType == BLOCK_FILE) names.push_back(Utf8EntryName(reader.fileEntry));
        reader.SkipBlock();
    }
    return names;
}

// Runs kvo a from inside `folder`, as a person in a shell there would.
int AddFrom(const fs::path& folder, const std::vector<std::string>& args) {
    const fs::path previous = fs::current_path();
    fs::current_path(folder);
    const int code = Kvo(args);
    fs::current_path(previous);
    return code;
}

}  // namespace

TEST(KvoAddInputs, EachPathIsStoredUnderItsOwnLastName) {
    TempFolder temp;
    const fs::path root = fs::path(temp.Root());
    WriteFile(root / "work" / "proj" / "a.txt", "a");
    WriteFile(root / "work" / "proj" / "sub" / "b.txt", "b");
    const std::vector<std::string> tree = {"proj", "proj/a.txt", "proj/sub", "proj/sub/b.txt"};
    const std::string archive = (root / "out.kvo").u8string();
    struct Case {
        const char* from;  // below root
        const char* path;
        std::vector<std::string> names;
    } cases[] = {
        {"work", "proj", tree},
        {"work", "proj/", tree},
        {"work", "proj//", tree},
        {"work", "proj/.", tree},
        {"work", "./proj/sub/..", tree},
        {"work/proj", ".", tree},
        {"work/proj/sub", "..", tree},
        {"work", "proj/sub/../a.txt", {"a.txt"}},
        {"work/proj/sub", "../../proj/sub", {"sub", "sub/b.txt"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.from) + ": " + c.path);
        ASSERT_EQ(AddFrom(root / c.from, {"a", "-y", "-m0", archive, c.path}), 0);
        EXPECT_EQ(StoredNames(archive), c.names);
    }
    testing::internal::CaptureStderr();
    EXPECT_EQ(AddFrom(root / "work", {"a", "-y", "-m0", archive, "proj/missing"}), 6);
    EXPECT_NE(testing::internal::GetCapturedStderr().find("proj/missing: no such file or folder"),
              std::string::npos);
}

TEST(KvoAddInputs, AFoldersEntriesComeInTheSystemsNameOrder) {
    TempFolder temp;
    const fs::path folder = fs::path(temp.Root()) / "f";
    for (const char* name : {"b", "a", "Z", "\xF0\x9F\x98\x80", "\xEF\xBC\xA1"})  // U+1F600, U+FF21
        WriteFile(folder / fs::u8path(name), name);
    const fs::path archive = fs::path(temp.Root()) / "order.kvo";
    ASSERT_EQ(Kvo({"a", "-m0", archive.u8string(), folder.u8string()}), 0);
    // By value, not by letter. UTF-8 names (Linux) sort by code point; UTF-16 names (Windows)
    // put a surrogate pair before U+FF21.
    const std::vector<std::string> expected =
        SystemHasUnixModes()
            ? std::vector<std::string>{"f",
                                       "f/Z",
                                       "f/a",
                                       "f/b",
                                       "f/\xEF\xBC\xA1",
                                       "f/\xF0\x9F\x98\x80"}
            : std::vector<std::string>{
                  "f", "f/Z", "f/a", "f/b", "f/\xF0\x9F\x98\x80", "f/\xEF\xBC\xA1"};
    EXPECT_EQ(StoredNames(archive), expected);
}

// A folder's entry whose path does not fit a stored name must stop kvo a, not vanish from the
// archive.
TEST(KvoAddInputs, AnEntryWithAPathTooLongToStoreFailsTheRun) {
    if (!SystemHasUnixModes()) GTEST_SKIP() << "paths this long need Linux";
    TempFolder temp;
    fs::path deep = fs::path(temp.Root()) / "tree";
    for (int level = 0; level < 5; level++)
        deep /= std::string(200, static_cast<char>('a' + level));
    WriteFile(deep / "fits.txt", "short enough");
    WriteFile(deep / std::string(120, 'x'), "one byte over the limit and more");
    const fs::path archive = fs::path(temp.Root()) / "long.kvo";
    testing::internal::CaptureStderr();
    EXPECT_NE(Kvo({"a", "-m0", archive.u8string(), (fs::path(temp.Root()) / "tree").u8string()}), 0);
    EXPECT_NE(testing::internal::GetCapturedStderr().find(
                  "holds a name whose path is too long to store"),
              std::string::npos);
}

// unit/cli/kvo_reproducible_posix_test.cpp - the same inputs give the same archive: across runs at
// different times, whatever the number of packing threads, and with SOURCE_DATE_EPOCH clamping
// the stored times.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <thread>

#include "archive/archive_reader.h"
#include "unit/cli/kvo_run.h"
#include "unit/platform/temp_folder.h"

namespace fs = std::filesystem;

namespace {

// Sets an environment variable for the life of the object.
class ScopedEnvironment {
public:
    ScopedEnvironment(const char* variable, const char* value) : name(variable) {
        setenv(variable, value, 1);
    }
    ~ScopedEnvironment() { unsetenv(name); }

private:
    const char* name;
};

void MakeTree(const fs::path& tree) {
    WriteFile(tree / "notes.txt", "notes of the release\n");
    WriteFile(tree / "sub" / "table.bin", std::string(5000, '\x07'));
}

// The modification time of every file (not folder) entry, in order.
std::vector<CalendarTime> StoredTimes(const std::string& archive) {
    std::vector<CalendarTime> times;
    ArchiveReader reader;
    EXPECT_TRUE(reader.OpenAndIdentify(archive.c_str(), nullptr));
    while (reader.FindBlock(BLOCK_FILE) > 0) {
        if (!reader.IsDirectoryEntry()) times.push_back(reader.fileEntry.modified);
        reader.SkipBlock();
    }
    return times;
}

}  // namespace

TEST(KvoReproducible, SameInputsGiveTheSameBytesWhenRunLater) {
    TempFolder folder;
    const fs::path tree = fs::path(folder.Root()) / "tree";
    MakeTree(tree);
    const std::string first = (fs::path(folder.Root()) / "first.kvo").string();
    const std::string second = (fs::path(folder.Root()) / "second.kvo").string();
    for (const char* method : {"-m0", "-m3", "-m5"}) {
        SCOPED_TRACE(method);
        ASSERT_EQ(Kvo({"a", "-y", method, "-s", first, tree.string()}), 0);
        // A later second: a run that stored the time of packing would differ now.
        std::this_thread::sleep_for(std::chrono::milliseconds(1100));
        ASSERT_EQ(Kvo({"a", "-y", method, "-s", second, tree.string()}), 0);
        EXPECT_EQ(ReadFile(first), ReadFile(second));
    }
}

// Files of a non-solid archive are packed on several threads, each from a fresh start, and
// written in archive order; a solid one is one stream. Either way the thread count changes
// nothing. The tree has text (PPM at -m5), copies of one file (which a packer that kept its
// history would match), an empty file and folders between the files.
TEST(KvoReproducible, SameBytesWhateverTheThreadCount) {
    TempFolder folder;
    const fs::path tree = fs::path(folder.Root()) / "tree";
    std::string words;
    for (int i = 0; words.size() < 60000; i++)
        words += "entry " + std::to_string(i * 7919 % 1000) + (i % 9 ? " " : "\n");
    std::string binary;
    for (int i = 0; binary.size() < 50000; i++)
        binary += std::string(1 + i % 7, char(i * 31 % 251)) + std::to_string(i % 300);
    WriteFile(tree / "a" / "words.txt", words);
    WriteFile(tree / "a" / "table.bin", binary);
    WriteFile(tree / "b" / "copy1.bin", binary);
    WriteFile(tree / "b" / "empty", "");
    WriteFile(tree / "c" / "copy2.bin", binary);
    WriteFile(tree / "c" / "more.txt", words.substr(1000, 20000));
    const std::string one = (fs::path(folder.Root()) / "one.kvo").string();
    const std::string many = (fs::path(folder.Root()) / "many.kvo").string();
    for (const char* method : {"-m3", "-m5"}) {
        for (const char* solid : {"-s", "--"}) {
            SCOPED_TRACE(std::string(method) + " " + solid);
            ASSERT_EQ(Kvo({"a", "-y", "-mt1", method, solid, one, tree.string()}), 0);
            for (const char* threads : {"-mt2", "-mt3"}) {
                ASSERT_EQ(Kvo({"a", "-y", threads, method, solid, many, tree.string()}), 0);
                EXPECT_EQ(ReadFile(one), ReadFile(many)) << threads;
            }
            EXPECT_EQ(Kvo({"t", "-q", many}), 0);
        }
    }
}

TEST(KvoReproducible, SourceDateEpochIsTheLatestStoredTime) {
    TempFolder folder;
    const fs::path tree = fs::path(folder.Root()) / "tree";
    MakeTree(tree);
    // One file older than the epoch keeps its own time.
    const auto old = fs::last_write_time(tree / "notes.txt") - std::chrono::hours(24 * 365 * 30);
    fs::last_write_time(tree / "notes.txt", old);
    const std::string archive = (fs::path(folder.Root()) / "epoch.kvo").string();
    const int64_t epochSeconds = 1500000000;  // July 2017
    {
        ScopedEnvironment epoch("SOURCE_DATE_EPOCH", std::to_string(epochSeconds).c_str());
        ASSERT_EQ(Kvo({"a", "-y", archive, tree.string()}), 0);
    }
    std::vector<CalendarTime> times = StoredTimes(archive);
    ASSERT_EQ(times.size(), 2u);
    CalendarTime expected;
    expected.FromFileTime(static_cast<FileTime>((epochSeconds + 11644473600) * 10000000));
    EXPECT_LT(times[0].year, 2000);  // notes.txt, older than the epoch
    EXPECT_EQ(times[1].year, expected.year);
    EXPECT_EQ(times[1].month, expected.month);
    EXPECT_EQ(times[1].day, expected.day);
    EXPECT_EQ(times[1].hour, expected.hour);
    EXPECT_EQ(times[1].minute, expected.minute);
    EXPECT_EQ(times[1].second, expected.second);
    EXPECT_EQ(times[1].remainder, 0);

    // Not a number: ignored, the file's own time is stored.
    ScopedEnvironment junk("SOURCE_DATE_EPOCH", "tomorrow");
    ASSERT_EQ(Kvo({"a", "-y", archive, tree.string()}), 0);
    EXPECT_GT(StoredTimes(archive)[1].year, 2020);
}

// unit/cli/kvo_volumes_test.cpp - kvo a -v: sets of volumes in both numberings, stored and
// packed, solid or not, encrypted or not, read back whole by kvo t, l and x.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "archive/archive_reader.h"
#include "cli/commands/cli_options.h"
#include "crypt/crc32.h"
#include "support/scripted_ui.h"
#include "unit/cli/kvo_run.h"
#include "unit/platform/temp_folder.h"

namespace fs = std::filesystem;

namespace {

// Uses KVO_SOURCE_DIR, or the current folder when it is unset, then goes up one level into
// shared/corpus/payload/SampleApp; the payload test is skipped when the folder is absent.
fs::path PayloadFolder() {
    const char* source = std::getenv("KVO_SOURCE_DIR");
    return fs::path(source != nullptr ? source : ".") / ".." / "shared" / "corpus" / "payload" /
           "SampleApp";
}

// Every file below `expected` has its bytes at the same place below `actual`, and nothing more
// is there.
void ExpectSameFiles(const fs::path& actual, const fs::path& expected) {
    // Compares the content of every file below `expected`, then counts the files below `actual`;
    // equal counts mean no extra files are there. Folders are counted on neither side, so an extra
    // empty folder goes unnoticed.
    size_t files = 0;
    for (const fs::directory_entry& item : fs::recursive_directory_iterator(expected)) {
        if (item.is_directory()) continue;
        files++;
        const fs::path relative = fs::relative(item.path(), expected);
        EXPECT_TRUE(ReadFile(actual / relative) == ReadFile(item.path())) << relative;
    }
    size_t found = 0;
    for (const fs::directory_entry& item : fs::recursive_directory_iterator(actual))
        found += item.is_directory() ? 0 : 1;
    EXPECT_EQ(found, files);
}

// `head` is taken by value, so the caller's vector is left alone and the joined copy is returned.
std::vector<std::string> Join(std::vector<std::string> head, const std::vector<std::string>& tail) {
    head.insert(head.end(), tail.begin(), tail.end());
    return head;
}

}  // namespace

TEST(KvoVolumeOptions, SizesAndNumbering) {
    struct Accepted {
        std::vector<std::string> args;
        uint64_t bytes;
        bool oldNames;
    } accepted[] = {
        {{"a", "-v", "1000", "o.kvo", "f"}, 1000, false},
        {{"a", "-v64k", "o.kvo", "f"}, 64 << 10, false},
        {{"a", "o.kvo", "-v", "700M", "--old-names", "f"}, uint64_t{700} << 20, true},
        {{"a", "-v4g", "o.kvo", "f"}, uint64_t{4} << 30, false},
        {{"a", "o.kvo", "f"}, 0, false},
    };
    // The trace shows the third argument, which is the size or the archive name depending on where
    // -v stands.
    for (const Accepted& c : accepted) {
        SCOPED_TRACE(c.args[2]);
        CliRequest request;
        std::string error;
        ASSERT_TRUE(ParseCommandLine(c.args, request, error)) << error;
        // A k suffix shifts by 10, m or M by 20 and g by 30, so "700M" is 700 × 1048576 =
        // 734003200 bytes; without -v the size is 0.
        EXPECT_EQ(request.volumeBytes, c.bytes);
        EXPECT_EQ(request.oldVolumeNames, c.oldNames);
        // -v and --old-names may come before or after the archive name, and "f" is still the only
        // file left over.
        EXPECT_EQ(request.files, std::vector<std::string>{"f"});
    }
    // Every malformed size gets this same message: a missing value, zero, an unknown or doubled
    // suffix, a suffix alone, a negative number, or a value that overflows 64 bits before or after
    // scaling.
    const std::string sizeError = "option -v needs a volume size such as 700m, 64k or 1000000";
    struct Refused {
        std::vector<std::string> args;
        std::string error;
    } refused[] = {
        {{"a", "o.kvo", "f", "-v"}, sizeError},
        {{"a", "-v0", "o.kvo", "f"}, sizeError},
        {{"a", "-v", "12x", "o.kvo", "f"}, sizeError},
        {{"a", "-v", "1kk", "o.kvo", "f"}, sizeError},
        {{"a", "-v", "k", "o.kvo", "f"}, sizeError},
        {{"a", "-v", "-5", "o.kvo", "f"}, sizeError},
        {{"a", "-v", "99999999999999999999", "o.kvo", "f"}, sizeError},
        {{"a", "-v", "17179869184g", "o.kvo", "f"}, sizeError},  // 2^64 bytes
        {{"a", "--old-names", "o.kvo", "f"}, "option --old-names needs -v"},
        {{"x", "-v1m", "o.kvo"}, "unknown option -v1m"},
    };
    for (const Refused& c : refused) {
        CliRequest request;
        std::string error;
        // Parsing fails with the exact message; -v is accepted only with the a command, so x
        // reports it as an unknown option.
        EXPECT_FALSE(ParseCommandLine(c.args, request, error));
        EXPECT_EQ(error, c.error);
    }
}

// A slice of the payload: small text files that pack well, and a picture that does not and is
// cut over more than two volumes.
TEST(KvoVolumes, PayloadRoundTripsThroughSetsOfVolumes) {
    const fs::path app = PayloadFolder();
    if (!fs::exists(app)) GTEST_SKIP() << "no corpus at " << app;
    TempFolder folder;
    const fs::path root = folder.Root();
    const fs::path tree = root / "tree";
    fs::create_directories(tree);
    fs::copy(app / "config", tree / "config", fs::copy_options::recursive);
    fs::copy(app / "doc" / "html" / "images" / "dh-tree.png", tree / "dh-tree.png");
    // The corpus is read-only; so would the extracted copies be, and Windows removes no
    // read-only file when the next case clears its output.
    for (const fs::directory_entry& item : fs::recursive_directory_iterator(tree))
        fs::permissions(item.path(), fs::perms::owner_write, fs::perm_options::add);
    // The picture must exceed 2 × 49152 = 98304 bytes, so that it is cut over at least three
    // volumes.
    const uint64_t pictureBytes = fs::file_size(tree / "dh-tree.png");
    constexpr uint64_t VOLUME_BYTES = 48 << 10;
    ASSERT_GT(pictureBytes, 2 * VOLUME_BYTES);

    struct Case {
        std::vector<std::string> options;
        std::vector<std::string> names;  // the first three volumes
        std::string password;
    } cases[] = {
        {{"-m0"}, {"set.part1.kvo", "set.part2.kvo", "set.part3.kvo"}, ""},
        {{"-m3", "-s", "--old-names"}, {"set.kvo", "set.k00", "set.k01"}, ""},
        {{"-m3", "-psecret"}, {"set.part1.kvo", "set.part2.kvo", "set.part3.kvo"}, "secret"},
        {{"-m2", "-s", "-hpsecret", "--old-names"}, {"set.kvo", "set.k00", "set.k01"}, "secret"},
        {{"-m0", "-s", "-hpsecret"}, {"set.part1.kvo", "set.part2.kvo", "set.part3.kvo"}, "secret"},
    };
    // Each case first clears the output folder and every set.* file, so the volume count and the
    // extracted tree belong to this case only.
    for (const Case& c : cases) {
        std::string line;
        for (const std::string& option : c.options)
            line += option + " ";
        SCOPED_TRACE(line);
        fs::remove_all(root / "out");
        for (const fs::directory_entry& item : fs::directory_iterator(root)) {
            // rfind with position 0 is a starts-with test: only names beginning with "set." are
            // removed.
            if (item.path().filename().u8string().rfind("set.", 0) == 0) fs::remove(item.path());
        }
        // Builds "a -v 49152 <case options> set.kvo tree"; the first volume's name depends on the
        // numbering, as c.names shows.
        ASSERT_EQ(Kvo(Join(Join({"a", "-v", std::to_string(VOLUME_BYTES)}, c.options),
                           {(root / "set.kvo").u8string(), tree.u8string()})),
                  0);
        // Every volume must stay within 49152 bytes, and there must be at least four of them.
        size_t volumes = 0;
        for (const fs::directory_entry& item : fs::directory_iterator(root)) {
            if (item.path().filename().u8string().rfind("set.", 0) != 0) continue;
            volumes++;
            EXPECT_LE(fs::file_size(item.path()), VOLUME_BYTES) << item.path();
        }
        EXPECT_GE(volumes, 4u);
        // The default numbering gives set.partN.kvo; with --old-names the set is set.kvo, then
        // set.k00, set.k01.
        for (const std::string& name : c.names)
            EXPECT_TRUE(fs::exists(root / name)) << name;

        const std::string first = (root / c.names[0]).u8string();
        const std::vector<std::string> withPassword =
            c.password.empty() ? std::vector<std::string>{}
                               : std::vector<std::string>{"-p" + c.password};
        // Testing starts from the first volume; its last normal line counts all 15 files of the
        // slice.
        EXPECT_EQ(Kvo(Join(Join({"t"}, withPassword), {first})), 0);
        EXPECT_EQ(TheUi().Texts(LineKind::Normal).back(), "All OK (15 files)");

        // The cut picture is listed once, with its whole size and the packed bytes of all parts.
        testing::internal::CaptureStdout();
        EXPECT_EQ(Kvo(Join(Join({"l"}, withPassword), {first})), 0);
        const std::string listing = testing::internal::GetCapturedStdout();
        // Counts every occurrence of the picture's name; a cut file listed once per part would
        // give more than one.
        size_t pictureLines = 0;
        for (size_t at = listing.find("dh-tree.png"); at != std::string::npos;
             at = listing.find("dh-tree.png", at + 1))
            pictureLines++;
        EXPECT_EQ(pictureLines, 1u) << listing;
        // The whole size followed by a space must appear somewhere, not just the size of one part.
        EXPECT_NE(listing.find(std::to_string(pictureBytes) + " "), std::string::npos) << listing;
        EXPECT_NE(listing.find(" 15 files"), std::string::npos) << listing;

        EXPECT_EQ(Kvo(Join(Join({"x"}, withPassword), {first, (root / "out").u8string()})), 0);
        // The archive stores the folder "tree", so the extracted copy lies at out/tree.
        ExpectSameFiles(root / "out" / "tree", tree);
    }
}

// Each part of a cut entry has a header of its own; the first part's packed bytes are checked
// against its CRC at the switch, and the last part carries the file's CRC.
TEST(KvoVolumes, CutEntryHeadersCarryThePartsAndTheirCrcs) {
    TempFolder folder;
    const fs::path root = folder.Root();
    std::string data;
    // Numbers k × 7919 with commas until at least 5000 bytes; stored with -m0 in 2000-byte
    // volumes, this gives exactly three volumes.
    for (int k = 0; data.size() < 5000; k++)
        data += std::to_string(k * 7919) + ",";
    WriteFile(root / "data.txt", data);
    ASSERT_EQ(Kvo({"a", "-m0", "-v", "2000", (root / "cut.kvo").u8string(),
                   (root / "data.txt").u8string()}),
              0);
    std::string joined;
    std::vector<std::string> volumes = {"cut.part1.kvo", "cut.part2.kvo", "cut.part3.kvo"};
    for (size_t k = 0; k < volumes.size(); k++) {
        SCOPED_TRACE(volumes[k]);
        ArchiveReader reader;
        ASSERT_TRUE(reader.OpenAndIdentify((root / volumes[k]).u8string().c_str(), nullptr));
        // Each volume's main header must mark it as a volume with the partN numbering.
        EXPECT_EQ(reader.mainHeader.flags & (ARC_IS_VOLUME | ARC_NEW_NAMES),
                  ARC_IS_VOLUME | ARC_NEW_NAMES);
        ASSERT_GT(reader.FindBlock(BLOCK_FILE), 0);
        const FileEntry& entry = reader.fileEntry;
        // Every part's header carries the whole file size, not the size of that part.
        EXPECT_EQ(entry.unpSize, static_cast<int64_t>(data.size()));
        // The continued-from-previous flag is set on all but the first part, and continued-in-next
        // on all but the last.
        EXPECT_EQ((entry.flags & FILE_CONT_PREV) != 0, k > 0);
        const bool last = k + 1 == volumes.size();
        EXPECT_EQ((entry.flags & FILE_CONT_NEXT) != 0, !last);
        // The packed bytes of this part are the packSize bytes just before nextBlock; with -m0
        // they are the raw file bytes, so joining the parts must give back the data.
        const std::string part = ReadFile(root / volumes[k])
                                     .substr(static_cast<size_t>(reader.nextBlock - entry.packSize),
                                             static_cast<size_t>(entry.packSize));
        joined += part;
        // A middle part's CRC covers only its own packed bytes, the last part's covers the whole
        // file; the stored value is the complement of the running CRC started at CRC32_INIT.
        const std::string checked = last ? data : part;
        EXPECT_EQ(entry.fileCrc, ~Crc32Update(CRC32_INIT, checked.data(), checked.size()));
        const bool cutAgain = (entry.flags & FILE_CONT_NEXT) != 0;
        reader.SkipBlock();
        // The single entry is followed directly by the end block, whose more-volumes flag must
        // match whether the entry continues.
        ASSERT_GT(reader.ReadBlock(), 0);
        ASSERT_EQ(reader.currentType, BLOCK_END);
        EXPECT_EQ((reader.endHeader.flags & END_MORE_VOLUMES) != 0, cutAgain);
    }
    EXPECT_TRUE(joined == data);
    // Three volumes are enough, and no fourth one may exist.
    EXPECT_FALSE(fs::exists(root / "cut.part4.kvo"));
}

TEST(KvoVolumes, SetupProgramCountsTheModuleInItsFirstVolume) {
    TempFolder folder;
    const fs::path root = folder.Root();
    std::string module = "MZ";
    // A 3000-byte module: "MZ" followed by 'm' filler.
    module.resize(3000, 'm');
    WriteFile(root / "module.exe", module);
    std::string data;
    for (int k = 0; data.size() < 9000; k++)
        data += std::to_string(k * 31) + ";";
    WriteFile(root / "app" / "data.txt", data);
    const std::string sfx = "--sfx=" + (root / "module.exe").u8string();
    const std::string app = (root / "app").u8string();

    // The first volume counts the module: setup.part1.exe is exactly 4000 bytes, so it holds at
    // most 1000 bytes of archive, and the later volumes take the .kvo extension.
    ASSERT_EQ(Kvo({"a", "-m0", "-v", "4000", sfx, (root / "setup.exe").u8string(), app}), 0);
    EXPECT_EQ(fs::file_size(root / "setup.part1.exe"), 4000u);
    EXPECT_EQ(ReadFile(root / "setup.part1.exe").compare(0, module.size(), module), 0);
    EXPECT_TRUE(fs::exists(root / "setup.part2.kvo"));
    EXPECT_EQ(Kvo({"x", (root / "setup.part1.exe").u8string(), (root / "out").u8string()}), 0);
    EXPECT_TRUE(ReadFile(root / "out" / "app" / "data.txt") == data);

    ASSERT_EQ(
        Kvo({"a", "-m0", "-v", "4000", "--old-names", sfx, (root / "old.exe").u8string(), app}), 0);
    // With --old-names the first volume keeps the name old.exe and the next one is old.k00;
    // testing starts from old.exe.
    EXPECT_TRUE(fs::exists(root / "old.k00"));
    EXPECT_EQ(Kvo({"t", (root / "old.exe").u8string()}), 0);

    // A volume that cannot hold the module and the first headers is refused, and nothing stays.
    EXPECT_EQ(Kvo({"a", "-m0", "-v", "3010", sfx, (root / "small.exe").u8string(), app}), 1);
    // At 3010 bytes a volume has only 10 bytes past the module, too few for the first headers; the
    // add fails with exit code 1 and no file whose name begins with "small" may remain.
    for (const fs::directory_entry& item : fs::directory_iterator(root))
        EXPECT_EQ(item.path().filename().u8string().rfind("small", 0), std::string::npos)
            << item.path();
}

// A missing volume on the command line: without a terminal the question counts as cancelled.
TEST(KvoVolumes, MissingVolumeEndsTestingWithTheVolumeAndCrcMessages) {
    TempFolder folder;
    const fs::path root = folder.Root();
    WriteFile(root / "data.txt", std::string(6000, 'd'));
    ASSERT_EQ(Kvo({"a", "-m0", "-v", "2500", (root / "m.kvo").u8string(),
                   (root / "data.txt").u8string()}),
              0);
    fs::remove(root / "m.part2.kvo");
    // Testing ends with exit code 3 after exactly these two error lines, in this order.
    EXPECT_EQ(Kvo({"t", (root / "m.part1.kvo").u8string()}), 3);
    EXPECT_EQ(
        TheUi().Texts(LineKind::Error),
        (std::vector<std::string>{"The required volume is absent", "CRC failed in data.txt"}));
    // The scripted UI records one request for the next volume, naming m.part2.kvo; its answer
    // counts as cancelled and testing stops there.
    ASSERT_EQ(TheUi().volumePrompts.size(), 1u);
    EXPECT_EQ(fs::path(TheUi().volumePrompts[0]).filename(), "m.part2.kvo");
}

// unit/cli/kvo_commands_test.cpp - kvo a, l and t end to end, through the same entry as the
// program.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <string>
#include <vector>

#include "archive/archive_reader.h"
#include "cli/commands/commands.h"
#include "extract/packed_stream.h"
#include "support/scripted_ui.h"
#include "unit/cli/kvo_run.h"
#include "unit/platform/temp_folder.h"
#include "unpack/lz_decoder.h"

namespace fs = std::filesystem;

namespace {

// Converts UTF-16 to UTF-8. A high surrogate followed by another unit is joined with it: U+D83D
// U+DE00 gives 0x10000 + (0x3D << 10) + 0x200 = 0x1F600, written as F0 9F 98 80. A high surrogate
// in the last position is written alone as three bytes.
std::string Utf8(const std::u16string& text) {
    std::string out;
    for (size_t k = 0; k < text.size(); k++) {
        uint32_t c = text[k];
        if (c >= 0xD800 && c < 0xDC00 && k + 1 < text.size())
            c = 0x10000 + ((c - 0xD800) << 10) + (text[++k] - 0xDC00);
        if (c < 0x80) {
            out += static_cast<char>(c);
        } else if (c < 0x800) {
            out += static_cast<char>(0xC0 | c >> 6);
            out += static_cast<char>(0x80 | (c & 0x3F));
        } else if (c < 0x10000) {
            out += static_cast<char>(0xE0 | c >> 12);
            out += static_cast<char>(0x80 | (c >> 6 & 0x3F));
            out += static_cast<char>(0x80 | (c & 0x3F));
        } else {
            out += static_cast<char>(0xF0 | c >> 18);
            out += static_cast<char>(0x80 | (c >> 12 & 0x3F));
            out += static_cast<char>(0x80 | (c >> 6 & 0x3F));
            out += static_cast<char>(0x80 | (c & 0x3F));
        }
    }
    return out;
}

// One stored entry as read back: whether it is a folder, and its unpacked bytes (empty for
// folders).
struct StoredEntry {
    bool folder;
    std::string data;
};

// Every entry of the archive by its name (UTF-8, `/` separators), with its stored bytes.
std::map<std::string, StoredEntry> ReadBack(const std::string& archiveName) {
    // Reading stops at block type 0x7B or when ReadBlock returns 0 or less. Only blocks of type
    // 0x74 carry the fileEntry used below.
    std::map<std::string, StoredEntry> entries;
    ArchiveReader reader;
    EXPECT_TRUE(reader.OpenAndIdentify(archiveName.c_str(), nullptr));
    PackedStream stream;
    LzDecoder decoder;
    // One decoder over one stream serves every entry; each entry re-targets and re-attaches the
    // stream before decoding.
    decoder.Create(stream.Io());
    decoder.SetWindow(nullptr);
    while (reader.ReadBlock() > 0 && reader.currentType != 0x7B) {
        if (reader.currentType == 0x74) {
            const FileEntry& e = reader.fileEntry;
            std::string name;
            // With flag bit 0x0200 the name comes from the UTF-16 wideName, otherwise from the
            // narrow name as stored.
            if (e.flags & 0x0200) {
                name = Utf8(e.wideName);
            } else {
                name = e.name;
            }
            // Backslashes become slashes so the names match the generic form built by Expected.
            for (char& c : name)
                c = c == '\\' ? '/' : c;
            // The buffer is sized to unpSize up front, because the stream writes straight into it
            // and never grows it.
            StoredEntry stored{reader.IsDirectoryEntry(),
                               std::string(static_cast<size_t>(e.unpSize), 0)};
            stream.Reset();
            stream.SetMemoryTarget(reinterpret_cast<uint8_t*>(stored.data.data()),
                                   static_cast<uint32_t>(e.unpSize));
            // Limits reading to this entry's packed bytes, so decoding cannot run into the next
            // block.
            stream.packedLeft = e.packSize;
            stream.Attach(&reader, nullptr);
            // The packed data ends where the next block starts, so it begins packSize bytes before
            // nextBlock.
            reader.Seek(reader.nextBlock - e.packSize, SeekOrigin::BEGIN);
            // Method 0x30 is copied byte for byte; every other method goes through the decoder,
            // with flag bit 0x0010 passed on to Decode.
            if (e.method == 0x30) {
                stream.CopyStored(e.unpSize);
            } else {
                decoder.SetUnpackedSize(e.unpSize);
                decoder.Decode(e.unpVersion, (e.flags & 0x0010) != 0);
            }
            // The stream keeps its running CRC complemented, so it is inverted before comparing
            // with the stored one.
            EXPECT_EQ(~stream.plainCrc, e.fileCrc) << name;
            entries[name] = std::move(stored);
        }
        // Every block is skipped afterwards, whatever its type, so ReadBlock always starts at the
        // next header.
        reader.SkipBlock();
    }
    return entries;
}

// What a folder tree looks like in an archive that stored it under its own name.
std::map<std::string, StoredEntry> Expected(const fs::path& root) {
    // The tree's root is a folder entry under its own name, matching how `a` stores each path
    // under its last name.
    std::map<std::string, StoredEntry> entries;
    const std::string base = root.filename().u8string();
    entries[base] = {true, ""};
    for (const fs::directory_entry& item : fs::recursive_directory_iterator(root)) {
        // With root /t/proj, the file /t/proj/sub/b.txt becomes "proj/sub/b.txt", always with `/`.
        const std::string name = base + "/" + fs::relative(item.path(), root).generic_u8string();
        entries[name] = {item.is_directory(), item.is_directory() ? "" : ReadFile(item.path())};
    }
    return entries;
}

void ExpectSameTree(const std::map<std::string, StoredEntry>& actual,
                    const std::map<std::string, StoredEntry>& expected) {
    // The size check is the only thing that catches extra entries in the archive, since the loop
    // walks the expected names.
    EXPECT_EQ(actual.size(), expected.size());
    for (const auto& [name, entry] : expected) {
        auto found = actual.find(name);
        ASSERT_NE(found, actual.end()) << name;
        EXPECT_EQ(found->second.folder, entry.folder) << name;
        // EXPECT_TRUE on `==` reports only the name on a mismatch, not the full contents of both
        // files.
        EXPECT_TRUE(found->second.data == entry.data) << name;
    }
}

fs::path CorpusFolder() {
    const char* source = std::getenv("KVO_SOURCE_DIR");
    // KVO_SOURCE_DIR names the base folder; without it the current directory is used. Either way
    // the corpus is looked for at ../shared/corpus from there.
    return fs::path(source != nullptr ? source : ".") / ".." / "shared" / "corpus";
}

}  // namespace

TEST(KvoCommands, CorpusRoundTrip) {
    const fs::path corpus = CorpusFolder();
    // The test is skipped, not failed, when the corpus folder is absent.
    if (!fs::exists(corpus / "payload" / "SampleApp")) GTEST_SKIP() << "no corpus at " << corpus;
    TempFolder folder;
    const fs::path root = folder.Root();
    // 16 bytes for the first line plus 10 for the second give the 26-byte comment the listing must
    // report.
    WriteFile(root / "script.txt", "Path=SampleApp\r\nSilent=1\r\n");
    const std::string archive = (root / "sample.kvo").u8string();
    // Folders named plainly and with a trailing separator; each is stored under its own name.
    const std::vector<fs::path> trees = {corpus / "payload" / "SampleApp", corpus / "text",
                                         corpus / "x86", corpus / "image", corpus / "audio"};
    // `-z` and its file are separate arguments here, and options come before the archive.
    std::vector<std::string> args = {"a", "-m0", "-z", (root / "script.txt").u8string(), archive};
    for (const fs::path& tree : trees)
        args.push_back(tree.u8string() + (tree.filename() == "text" ? "/" : ""));
    ASSERT_EQ(Kvo(args), 0);
    EXPECT_EQ(Kvo({"t", archive}), 0);
    // The count must equal the number of files in all five trees together.
    EXPECT_EQ(TheUi().Texts(LineKind::Normal).back(), "All OK (373 files)");
    testing::internal::CaptureStdout();
    EXPECT_EQ(Kvo({"l", archive}), 0);
    const std::string listing = testing::internal::GetCapturedStdout();
    EXPECT_NE(listing.find("Comment: 26 bytes"), std::string::npos);
    EXPECT_NE(listing.find(Shown("SampleApp\\bin\\wordpad.exe")), std::string::npos);
    EXPECT_NE(listing.find(Shown("x86\\whole\\cmd.exe")), std::string::npos);
    // Unpacked and packed totals match because `-m0` stores every file unpacked.
    EXPECT_NE(listing.find("57076603       57076603  373 files"), std::string::npos);

    std::map<std::string, StoredEntry> expected;
    // The trees have different root names, so merging their expectations cannot overwrite entries.
    for (const fs::path& tree : trees) {
        for (auto& [name, entry] : Expected(tree))
            expected[name] = std::move(entry);
    }
    ExpectSameTree(ReadBack(archive), expected);
}

TEST(KvoCommands, PackedRoundTripsAtEveryLevel) {
    const fs::path app = CorpusFolder() / "payload" / "SampleApp";
    if (!fs::exists(app)) GTEST_SKIP() << "no corpus at " << app;
    TempFolder folder;
    // Small text files for the solid stream, and one larger binary.
    fs::create_directories(fs::path(folder.Root()) / "tree");
    // The small text files of config and de plus one DLL give both solid-friendly data and a
    // binary for the x86 filter.
    fs::copy(app / "config", fs::path(folder.Root()) / "tree" / "config",
             fs::copy_options::recursive);
    fs::copy(app / "locale" / "de", fs::path(folder.Root()) / "tree" / "de",
             fs::copy_options::recursive);
    fs::copy(app / "bin" / "plugins" / "cabinet.dll",
             fs::path(folder.Root()) / "tree" / "cabinet.dll");
    const fs::path tree = fs::path(folder.Root()) / "tree";
    // The binary goes through the x86 filter by default from -m3 on, and forced at -m2.
    struct Case {
        std::vector<std::string> options;
        uint8_t method;
        bool solid;
    } cases[] = {{{"-m1"}, 0x31, false},
                 {{}, 0x33, false},
                 {{"-m5", "-s"}, 0x35, true},
                 {{"-m2", "-s"}, 0x32, true},
                 {{"-m2", "--filter=x86"}, 0x32, false},
                 {{"-s", "--filter=none"}, 0x33, true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.method);
        // Each case writes the same archive name again, which is why every run passes `-y`.
        const std::string archive = (fs::path(folder.Root()) / "packed.kvo").u8string();
        std::vector<std::string> args = {"a", "-y"};
        args.insert(args.end(), c.options.begin(), c.options.end());
        args.push_back(archive);
        args.push_back(tree.u8string());
        ASSERT_EQ(Kvo(args), 0);
        EXPECT_EQ(Kvo({"t", archive}), 0);
        ExpectSameTree(ReadBack(archive), Expected(tree));
        size_t sourceBytes = 0;
        for (const auto& [name, entry] : Expected(tree))
            sourceBytes += entry.data.size();
        // Every level, `-m1` included, must pack the tree to less than half its unpacked size.
        EXPECT_LT(fs::file_size(archive), sourceBytes / 2);
        ArchiveReader reader;
        ASSERT_TRUE(reader.OpenAndIdentify(archive.c_str(), nullptr));
        EXPECT_EQ(reader.isSolid, c.solid);
        // The first file-type block is the tree's own folder entry; skipping it lets the second
        // search reach the first file.
        ASSERT_GT(reader.FindBlock(0x74), 0);
        reader.SkipBlock();
        ASSERT_GT(reader.FindBlock(0x74), 0);  // the first file after the folder
        // The method byte follows the level: 0x31 for `-m1`, 0x33 for the default, 0x35 for `-m5`.
        EXPECT_EQ(reader.fileEntry.method, c.method);
    }
}

TEST(KvoCommands, NamesOutsideTheOemCodePageAndEmptyFolders) {
    TempFolder folder;
    // Cyrillic, Japanese and emoji names, plus one (`café`) that the OEM code page can hold, so
    // both the wide and the narrow name paths are read back.
    const fs::path tree = fs::path(folder.Root()) / "Проект";
    WriteFile(tree / "Данные.txt", "данные");
    WriteFile(tree / "日本語" / "ファイル.ini", "[x]\n");
    WriteFile(tree / "emoji 😀.txt", "smile");
    WriteFile(tree / "café.txt", "plain OEM");
    // Folders with no files must still appear as folder entries, since Expected lists them.
    fs::create_directories(tree / "empty" / "deeper");
    const std::string archive = (fs::path(folder.Root()) / "names.kvo").u8string();
    ASSERT_EQ(Kvo({"a", archive, tree.u8string()}), 0);
    EXPECT_EQ(Kvo({"t", archive}), 0);
    ExpectSameTree(ReadBack(archive), Expected(tree));
}

TEST(KvoCommands, SetupProgramIsListedAndTested) {
    TempFolder folder;
    const fs::path root = folder.Root();
    WriteFile(root / "in" / "a.txt", "alpha");
    const std::string archive = (root / "a.kvo").u8string();
    ASSERT_EQ(Kvo({"a", archive, (root / "in").u8string()}), 0);
    const std::string setup = (root / "setup.exe").u8string();
    // Prefixing 4096 bytes makes the archive start inside a larger file, as it does in a setup
    // program; `t` and `l` must find it there.
    WriteFile(setup, std::string(4096, 'M') + ReadFile(archive));
    EXPECT_EQ(Kvo({"t", setup}), 0);
    testing::internal::CaptureStdout();
    EXPECT_EQ(Kvo({"l", setup}), 0);
    const std::string listing = testing::internal::GetCapturedStdout();
    // The listing reports where the archive data begins: the prefix length, 4096.
    EXPECT_NE(listing.find("Archive data starts at offset 4096"), std::string::npos);
    EXPECT_NE(listing.find(Shown("in\\a.txt")), std::string::npos);
}

TEST(KvoCommands, FailuresGiveMessagesAndExitCodes) {
    TempFolder folder;
    const fs::path root = folder.Root();
    WriteFile(root / "in" / "a.txt", "alpha");
    WriteFile(root / "not-an-archive.bin", std::string(5000, 'x'));
    const std::string archive = (root / "a.kvo").u8string();
    ASSERT_EQ(Kvo({"a", archive, (root / "in").u8string()}), 0);
    const std::string before = ReadFile(archive);

    // An archive that already exists is refused with 9 unless `-y` is given, and its bytes stay
    // unchanged.
    EXPECT_EQ(Kvo({"a", archive, (root / "in").u8string()}), 9);  // exists, no -y
    EXPECT_EQ(ReadFile(archive), before);
    // A missing input gives 6 and leaves neither the archive nor its `.kvotmp` working file
    // behind.
    EXPECT_EQ(Kvo({"a", (root / "b.kvo").u8string(), (root / "missing").u8string()}), 6);
    EXPECT_FALSE(fs::exists(root / "b.kvo"));
    EXPECT_FALSE(fs::exists(root / "b.kvo.kvotmp"));
    // A missing comment file gives 6 as well.
    EXPECT_EQ(Kvo({"a", "-z", (root / "missing.txt").u8string(), (root / "c.kvo").u8string(),
                   (root / "in").u8string()}),
              6);
    // An unknown option gives 2.
    EXPECT_EQ(Kvo({"a", "--frobnicate", archive, "x"}), 2);
    testing::internal::CaptureStderr();
    // `x` into a destination that is a file gives 9 and says so on stderr.
    EXPECT_EQ(Kvo({"x", archive, (root / "not-an-archive.bin").u8string()}), 9);
    EXPECT_NE(testing::internal::GetCapturedStderr().find("is a file, not a folder"),
              std::string::npos);
    EXPECT_EQ(Kvo({"l", (root / "missing.kvo").u8string()}), 6);
    // A file that is not an archive gives 2, with a single error line.
    EXPECT_EQ(Kvo({"l", (root / "not-an-archive.bin").u8string()}), 2);
    EXPECT_EQ(TheUi().Texts(LineKind::Error),
              std::vector<std::string>{"The archive is either in unknown format or damaged"});

    // Rewrites a good archive with `-y` so the damage below hits known data.
    EXPECT_EQ(Kvo({"a", "-y", archive, (root / "in").u8string()}), 0);
    std::string damaged = ReadFile(archive);
    // Flipping bit 0x20 of the eighth byte from the end changes the stored data of a.txt while the
    // blocks stay readable.
    damaged[damaged.size() - 8] ^= 0x20;  // a byte of a.txt's data, just before the end block
    WriteFile(archive, damaged);
    // A CRC mismatch makes `t` exit 3 and name the damaged entry.
    EXPECT_EQ(Kvo({"t", archive}), 3);
    // The archived name; the console shows it with the system's separator.
    EXPECT_EQ(TheUi().Texts(LineKind::Error), std::vector<std::string>{"CRC failed in in\\a.txt"});
}

// unit/cli/kvo_extract_test.cpp - kvo x: round trips into a destination, the replace options,
// and the exit codes of archives that cannot be read.
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <map>
#include <random>
#include <string>
#include <vector>

#include "support/scripted_ui.h"
#include "unit/cli/kvo_run.h"
#include "unit/platform/temp_folder.h"

namespace fs = std::filesystem;

namespace {

// A tree with what extraction must bring back: text that packs, bytes that do not, an empty file,
// an empty folder, a nested folder, each file with its own modification time (sub-second part
// included, in the 100 ns units an archive keeps).
fs::path MakeTree(const fs::path& parent) {
    const fs::path app = parent / "app";
    std::string text;
    for (int line = 0; line < 800; line++) text += "line " + std::to_string(line % 37) + " of the readme\n";
    std::string noise(70000, 0);
    std::mt19937 random(7);
    for (char& c : noise) c = static_cast<char>(random());
    WriteFile(app / "readme.txt", text);
    WriteFile(app / "bin" / "data.bin", noise);
    WriteFile(app / "empty.txt", "");
    fs::create_directories(app / "logs");
    using Ticks = std::chrono::duration<int64_t, std::ratio<1, 10000000>>;
    const auto base = std::chrono::floor<Ticks>(fs::last_write_time(app / "readme.txt") -
                                                std::chrono::hours(24 * 40));
    int step = 0;
    for (const char* name : {"readme.txt", "bin/data.bin", "empty.txt"}) {
        fs::last_write_time(app / name, base + std::chrono::seconds(97 * step) + Ticks(1234567));
        step++;
    }
    return app;
}

// Every file and folder below root by its relative name, with the bytes of the files.
std::map<std::string, std::string> Contents(const fs::path& root) {
    std::map<std::string, std::string> found;
    for (const fs::directory_entry& item : fs::recursive_directory_iterator(root)) {
        const std::string name = fs::relative(item.path(), root).generic_u8string();
        found[name] = item.is_directory() ? "<folder>" : ReadFile(item.path());
    }
    return found;
}

void ExpectSameFiles(const fs::path& extracted, const fs::path& source) {
    ASSERT_TRUE(fs::is_directory(extracted)) << extracted;
    EXPECT_TRUE(Contents(extracted) == Contents(source));
    for (const fs::directory_entry& item : fs::recursive_directory_iterator(source)) {
        if (item.is_directory()) continue;
        const fs::path copy = extracted / fs::relative(item.path(), source);
        EXPECT_EQ(fs::last_write_time(copy), fs::last_write_time(item.path())) << copy;
    }
}

class KvoExtract : public ::testing::Test {
protected:
    TempFolder folder;
    fs::path root = fs::path(folder.Root());
    fs::path app = MakeTree(root / "source");
    std::string archive = (root / "app.kvo").u8string();
};

}  // namespace

TEST_F(KvoExtract, EveryMethodComesBackByteExactWithTimes) {
    const std::vector<std::vector<std::string>> methods = {
        {"-m0"}, {"-m1"}, {"-m2"}, {"-m3"}, {"-m4"}, {"-m5"}, {"-m1", "-s"}, {"-m5", "-s"}};
    int run = 0;
    for (const std::vector<std::string>& options : methods) {
        SCOPED_TRACE(options[0] + (options.size() > 1 ? " -s" : ""));
        std::vector<std::string> add = {"a", "-y"};
        add.insert(add.end(), options.begin(), options.end());
        add.push_back(archive);
        add.push_back(app.u8string());
        ASSERT_EQ(Kvo(add), 0);
        // A destination that does not exist yet, two levels deep, is created.
        const fs::path destination = root / ("out" + std::to_string(run++)) / "deeper";
        const fs::path before = fs::current_path();
        ASSERT_EQ(Kvo({"x", archive, destination.u8string()}), 0);
        EXPECT_EQ(fs::current_path(), before);
        ExpectSameFiles(destination / "app", app);
        EXPECT_EQ(TheUi().Texts(LineKind::Error), std::vector<std::string>{});
    }
}

// Regression: once a small file's packed bytes were used up, the decoder's ask for more input
// before each further symbol went to the archive and reported progress every time: a dozen
// progress reports and dispatched messages per file of a few bytes, each costing milliseconds
// in the module.
TEST_F(KvoExtract, SmallFilesReportProgressOncePerRead) {
    const int files = 60;
    const fs::path small = root / "small";
    for (int i = 0; i < files; i++)
        WriteFile(small / ("f" + std::to_string(i) + ".txt"), "file " + std::to_string(i) + "\r\n");
    for (const char* solid : {"-s", ""}) {
        SCOPED_TRACE(solid);
        std::vector<std::string> add = {"a", "-y", "-m5"};
        if (solid[0] != 0) add.push_back(solid);
        add.push_back(archive);
        add.push_back(small.u8string());
        ASSERT_EQ(Kvo(add), 0);
        const fs::path destination = root / (std::string("out") + solid);
        ASSERT_EQ(Kvo({"x", archive, destination.u8string()}), 0);
        EXPECT_TRUE(Contents(destination / "small") == Contents(small));
        // One read of each file's few packed bytes with its progress report; a message is
        // dispatched at the announcement, the report, the read and the write.
        EXPECT_LE(TheUi().progress.size(), static_cast<size_t>(files + 2));
        EXPECT_LE(TheUi().pumpCount, 4 * files + 4);
    }
}

TEST_F(KvoExtract, DefaultDestinationIsTheCurrentFolder) {
    ASSERT_EQ(Kvo({"a", archive, app.u8string()}), 0);
    fs::create_directories(root / "here");
    const fs::path before = fs::current_path();
    fs::current_path(root / "here");
    const int code = Kvo({"x", "../app.kvo"});
    fs::current_path(before);
    EXPECT_EQ(code, 0);
    ExpectSameFiles(root / "here" / "app", app);
}

TEST_F(KvoExtract, ExistingFilesFollowTheReplaceOptionsAndAnswers) {
    ASSERT_EQ(Kvo({"a", archive, app.u8string()}), 0);
    const std::string readme = ReadFile(app / "readme.txt");
    struct Case {
        const char* title;
        std::vector<std::string> options;
        std::vector<ReplaceChoice> answers;
        bool replaced;
        size_t prompts;
    } cases[] = {
        {"-o- keeps them", {"-o-"}, {}, false, 0},
        {"-o+ replaces them", {"-o+"}, {}, true, 0},
        {"-y replaces them", {"-y"}, {}, true, 0},
        {"yes to all asks once", {}, {ReplaceChoice::YesToAll}, true, 1},
        {"no to all asks once", {}, {ReplaceChoice::NoToAll}, false, 1},
        {"one answer per file", {}, {ReplaceChoice::Yes, ReplaceChoice::Yes}, true, 2},
    };
    int run = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.title);
        const fs::path destination = root / ("dest" + std::to_string(run++));
        WriteFile(destination / "app" / "readme.txt", "old readme");
        WriteFile(destination / "app" / "empty.txt", "old, not empty");
        ResetRun();
        for (ReplaceChoice answer : c.answers) TheUi().replaceAnswers.push_back(answer);
        std::vector<std::string> args = {"x"};
        args.insert(args.end(), c.options.begin(), c.options.end());
        args.push_back(archive);
        args.push_back(destination.u8string());
        EXPECT_EQ(RunKvo(args), 0);
        EXPECT_EQ(TheUi().replacePrompts.size(), c.prompts);
        EXPECT_EQ(ReadFile(destination / "app" / "readme.txt"), c.replaced ? readme : "old readme");
        EXPECT_EQ(ReadFile(destination / "app" / "empty.txt"), c.replaced ? "" : "old, not empty");
        EXPECT_EQ(ReadFile(destination / "app" / "bin" / "data.bin"),
                  ReadFile(app / "bin" / "data.bin"));
    }
}

TEST_F(KvoExtract, CancelAtTheReplacePromptEndsWith255AndKeepsTheFile) {
    ASSERT_EQ(Kvo({"a", archive, app.u8string()}), 0);
    const fs::path destination = root / "dest";
    WriteFile(destination / "app" / "readme.txt", "old readme");
    // No queued answer: the prompt answers Cancel, like a console without a terminal.
    EXPECT_EXIT(Kvo({"x", archive, destination.u8string()}), ::testing::ExitedWithCode(255), "");
    EXPECT_EQ(ReadFile(destination / "app" / "readme.txt"), "old readme");
}

TEST_F(KvoExtract, UnreadableArchivesGiveTheirExitCodes) {
    WriteFile(root / "one" / "a.txt", "alpha, stored so that a flipped byte lands in its data");
    ASSERT_EQ(Kvo({"a", "-m0", archive, (root / "one").u8string()}), 0);
    std::string damaged = ReadFile(archive);
    damaged[damaged.size() - 10] ^= 0x01;  // in a.txt's data, just before the end block
    WriteFile(root / "damaged.kvo", damaged);

    EXPECT_EQ(Kvo({"x", (root / "damaged.kvo").u8string(), (root / "d").u8string()}), 3);
    EXPECT_EQ(TheUi().Texts(LineKind::Error),
              std::vector<std::string>{"CRC failed in one\\a.txt"});
    EXPECT_FALSE(fs::exists(root / "d" / "one" / "a.txt"));

    const fs::path missing = root / "missing.kvo";
    EXPECT_EQ(Kvo({"x", missing.u8string(), (root / "m").u8string()}), 6);
    EXPECT_EQ(TheUi().Texts(LineKind::Error),
              std::vector<std::string>{"Cannot open " + missing.u8string()});

    // A destination that cannot be a folder: a file is in the way.
    WriteFile(root / "blocked", "a file");
    EXPECT_EQ(Kvo({"x", archive, (root / "blocked" / "sub").u8string()}), 9);
}

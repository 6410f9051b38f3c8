// unit/cli/kvo_setup_program_test.cpp - kvo a --sfx: the module in front of the archive, and
// l, t and x on the setup program; modules that cannot carry an archive are refused.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "archive/format.h"
#include "cli/commands/program_path.h"
#include "support/scripted_ui.h"
#include "unit/cli/kvo_run.h"
#include "unit/platform/temp_folder.h"

namespace fs = std::filesystem;

namespace {

// A stand-in for the installer module: a Windows program's first two bytes, then filler that
// holds no archive signature.
std::string FakeModule(size_t size) {
    // Starts with "MZ" and pads with letters that cycle by position, so FakeModule(5) gives
    // "MZcde"; these letters hold no archive signature, so the only archive kvo can find is the
    // one appended after the module.
    std::string module = "MZ";
    while (module.size() < size) module += static_cast<char>('a' + module.size() % 26);
    // The loop already stops at exactly `size` once that is 2 or more, so resize only matters
    // below that: FakeModule(1) is "M" and FakeModule(0) is empty.
    module.resize(size);
    return module;
}

}  // namespace

// Runs the whole add, list, test and extract cycle twice, once without a password and once with
// -hpsecret, so the module offset, the comment and the file names are checked both when the
// headers are readable and when they are encrypted.
TEST(KvoSetupProgram, ModuleThenArchiveIsListedTestedAndExtracted) {
    TempFolder folder;
    const fs::path root = folder.Root();
    WriteFile(root / "app" / "tool.txt", "the tool");
    WriteFile(root / "app" / "lib" / "part.bin", std::string(5000, '\x7F'));
    WriteFile(root / "script.txt", "Path=Tool\r\nSilent=1\r\n");
    const std::string module = FakeModule(5123);
    WriteFile(root / "module.exe", module);
    for (const char* password : {"", "-hpsecret"}) {
        SCOPED_TRACE(password);
        const std::string setup = (root / "setup.exe").u8string();
        std::vector<std::string> add = {"a", "-y", "--sfx=" + (root / "module.exe").u8string(),
                                        "-z", (root / "script.txt").u8string()};
        // An empty password string means no encryption option at all, and password[0] != 0 is the
        // test for it.
        if (password[0] != 0) add.push_back(password);
        add.push_back(setup);
        add.push_back((root / "app").u8string());
        ASSERT_EQ(Kvo(add), 0);
        // The setup program must begin with the module byte for byte; compare returns 0 only if
        // all 5123 leading bytes are equal.
        EXPECT_EQ(ReadFile(setup).compare(0, module.size(), module), 0);

        // Only the -hp run needs -psecret on l, t and x; the plain run passes no password option.
        const std::vector<std::string> withPassword =
            password[0] != 0 ? std::vector<std::string>{"-psecret"} : std::vector<std::string>{};
        std::vector<std::string> list = {"l"};
        list.insert(list.end(), withPassword.begin(), withPassword.end());
        list.push_back(setup);
        testing::internal::CaptureStdout();
        EXPECT_EQ(Kvo(list), 0);
        const std::string listing = testing::internal::GetCapturedStdout();
        // The module's size is reported as the archive's start offset, and the comment from
        // script.txt is "Path=Tool" (9) + CRLF (2) + "Silent=1" (8) + CRLF (2) = 21 bytes.
        EXPECT_NE(listing.find("Archive data starts at offset 5123"), std::string::npos) << listing;
        EXPECT_NE(listing.find("Comment: 21 bytes"), std::string::npos) << listing;
        // Shown swaps the archived backslashes for the console's separator, so the same check
        // holds on every system.
        EXPECT_NE(listing.find(Shown("app\\lib\\part.bin")), std::string::npos) << listing;

        std::vector<std::string> test = {"t"};
        test.insert(test.end(), withPassword.begin(), withPassword.end());
        test.push_back(setup);
        EXPECT_EQ(Kvo(test), 0);

        // Each run extracts to its own folder, so the second run cannot pass on files the first
        // one left.
        const fs::path destination = root / (password[0] != 0 ? "out-hp" : "out");
        std::vector<std::string> extract = {"x"};
        extract.insert(extract.end(), withPassword.begin(), withPassword.end());
        extract.push_back(setup);
        extract.push_back(destination.u8string());
        EXPECT_EQ(Kvo(extract), 0);
        EXPECT_EQ(ReadFile(destination / "app" / "tool.txt"), "the tool");
        EXPECT_EQ(ReadFile(destination / "app" / "lib" / "part.bin"), std::string(5000, '\x7F'));
    }
}

// Each module is tried on its own; a refused one must end with exit code 6 and leave neither the
// setup program nor its temporary file.
TEST(KvoSetupProgram, ModulesThatCannotCarryAnArchiveAreRefused) {
    TempFolder folder;
    const fs::path root = folder.Root();
    WriteFile(root / "app" / "tool.txt", "the tool");
    // The last module size whose archive is still found, and one byte more.
    WriteFile(root / "largest.exe", FakeModule(static_cast<size_t>(SFX_LAST_OFFSET)));
    // One byte past SFX_LAST_OFFSET puts the archive start beyond the last offset at which it is
    // still found, so this module must be refused.
    WriteFile(root / "too-long.exe", FakeModule(static_cast<size_t>(SFX_LAST_OFFSET) + 1));
    // text.exe lacks the leading "MZ", empty.exe has no bytes and missing.exe is never written, so
    // these three are refused for other reasons than size.
    WriteFile(root / "text.exe", "plain text, not a program");
    WriteFile(root / "empty.exe", "");
    struct Case {
        const char* module;
        int exitCode;
    } cases[] = {
        {"largest.exe", 0}, {"too-long.exe", 6}, {"text.exe", 6}, {"empty.exe", 6}, {"missing.exe", 6}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.module);
        const fs::path setup = root / "setup.exe";
        // Removing setup.exe first lets the exists check below see only what this case's add left
        // behind.
        fs::remove(setup);
        EXPECT_EQ(Kvo({"a", "--sfx=" + (root / c.module).u8string(), setup.u8string(),
                       (root / "app").u8string()}),
                  c.exitCode);
        EXPECT_EQ(fs::exists(setup), c.exitCode == 0);
        EXPECT_FALSE(fs::exists(root / "setup.exe.kvotmp"));
        if (c.exitCode == 0) {
            // Only the accepted module is tested further, proving that an archive starting right
            // at SFX_LAST_OFFSET is still found.
            EXPECT_EQ(Kvo({"t", setup.u8string()}), 0);
        }
    }
}

TEST(KvoSetupProgram, DefaultModuleIsTheOneBesideTheProgram) {
    // The default module is expected in the folder of the running program, here the test program,
    // under the file name shown.
    const fs::path expected = RunningProgramPath().parent_path() / "zovexsfx.exe";
    ASSERT_FALSE(RunningProgramPath().empty());
    // If such a file exists the add would succeed, so the failure path can only be checked when
    // the folder lacks it.
    if (fs::exists(expected)) GTEST_SKIP() << "a module lies beside the test program";
    TempFolder folder;
    const fs::path root = folder.Root();
    WriteFile(root / "app" / "tool.txt", "the tool");
    testing::internal::CaptureStderr();
    // A bare --sfx takes no path of its own, so setup.exe stays the archive name; the absent
    // default module gives exit code 6 and exactly one stderr line naming its full path.
    EXPECT_EQ(Kvo({"a", "--sfx", (root / "setup.exe").u8string(), (root / "app").u8string()}), 6);
    EXPECT_EQ(testing::internal::GetCapturedStderr(),
              "kvo: cannot open the installer module " + expected.u8string() + "\n");
}

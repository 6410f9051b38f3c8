// Tests of the command rules: destination values, registry names, the TempMode question, setup
// command lines, Delete masks, the names of renamed and temporary files, shortcut arguments.
#include <gtest/gtest.h>

#include <cstring>
#include <set>
#include <string>

#include "driver/script/command_rules.h"

namespace {

// The file system the rules see: a set of existing names.
std::set<std::string> g_existing;
// Stands in for the file system: answers from g_existing, which each test that depends on it sets
// before its calls.
bool Exists(const char* name) {
    return g_existing.count(name) != 0;
}

// Reports a fixed Program Files folder, cut by snprintf to outBytes.
bool ProgramFiles(char* out, int outBytes) {
    snprintf(out, static_cast<size_t>(outBytes), "C:\\Program Files");
    return true;
}
bool NoProgramFiles(char*, int) {
    return false;
}

// Resolves into a PATH_LIMIT buffer; the reader defaults to the fixed folder above.
std::string Resolve(const char* value, bool (*readProgramFiles)(char*, int) = ProgramFiles) {
    char out[PATH_LIMIT];
    ResolvePathValue(value, readProgramFiles, out);
    return out;
}

TEST(PathValueTest, ResolvesRelativeAbsoluteAndProgramFilesForms) {
    const struct {
        const char* value;
        const char* folder;
    } cases[] = {
        {".\\Data", "Data"},
        {"C:\\Data", "C:\\Data"},
        {"\\\\server\\share\\Data", "\\\\server\\share\\Data"},
        {"\\Data", "\\Data"},
        {"Data", "C:\\Program Files\\Data"},
        {"\"My App\"", "C:\\Program Files\\My App"},
        {"\"D:\\My App\"", "D:\\My App"},
        {"\".\\My App\"", "My App"},
        // A quote that is not the last character stays: only a closing quote is dropped.
        {"a\"b", "C:\\Program Files\\a\"b"},
        {"", "C:\\Program Files\\"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(Resolve(c.value), c.folder) << c.value;
}

TEST(PathValueTest, WithoutProgramFilesTheValueStaysRelative) {
    EXPECT_EQ(Resolve("Data", NoProgramFiles), "Data");
    // A null reader behaves as a failing one: the value stays relative.
    EXPECT_EQ(Resolve("Data", nullptr), "Data");
    // A registry value that already ends in a backslash gets no second one.
    EXPECT_EQ(Resolve("Data",
                      [](char* out, int) {
                          strcpy(out, "E:\\Apps\\");
                          return true;
                      }),
              "E:\\Apps\\Data");
}

TEST(PathValueTest, OverlongValueIsCutAtThePathLimit) {
    // Both the absolute value and the name joined under Program Files are cut to PATH_LIMIT - 1
    // characters and a terminator, not refused.
    const std::string value = "C:\\" + std::string(3 * PATH_LIMIT, 'x');
    EXPECT_EQ(Resolve(value.c_str()).size(), static_cast<size_t>(PATH_LIMIT - 1));
    const std::string underProgramFiles(2 * PATH_LIMIT, 'y');
    EXPECT_EQ(Resolve(underProgramFiles.c_str()).size(), static_cast<size_t>(PATH_LIMIT - 1));
}

TEST(RegistryValueNameTest, ReplacesColonsAndSlashes) {
    char out[PATH_LIMIT];
    RegistryValueName("C:\\Program Files/App", out);
    EXPECT_STREQ(out, "C%%Program Files%App");
    RegistryValueName("\\\\srv\\share", out);
    EXPECT_STREQ(out, "%%srv%share");
}

TEST(AppendBackslashTest, AddsOnlyWhenMissingAndNeverOverflows) {
    char path[8] = "C:";
    EXPECT_TRUE(AppendBackslash(path, sizeof(path)));
    EXPECT_STREQ(path, "C:\\");
    // A second call on a path already ending in a backslash returns true without adding another.
    EXPECT_TRUE(AppendBackslash(path, sizeof(path)));
    EXPECT_STREQ(path, "C:\\");
    char empty[4] = "";
    EXPECT_TRUE(AppendBackslash(empty, sizeof(empty)));
    EXPECT_STREQ(empty, "\\");
    // The size passed is the whole buffer: "abc" in four bytes leaves no room for a fourth
    // character, so the call returns false and changes nothing.
    char full[4] = "abc";
    EXPECT_FALSE(AppendBackslash(full, sizeof(full)));
    EXPECT_STREQ(full, "abc");
}

TEST(TempModeQuestionTest, QuestionAndCaptionForms) {
    const struct {
        const char* value;
        const char* question;
        const char* caption;
    } cases[] = {
        {"Install now?@My Setup", "Install now?", "My Setup"},
        {"Install now?,My Setup", "Install now?", "My Setup"},
        {"Line one\\nLine two", "Line one\nLine two", ""},
        // With a comma the at sign is ordinary text.
        {"Mail a@b?,Caption", "Mail a@b?", "Caption"},
        {"Back\\\\slash\\x@T", "Back\\slash\\x", "T"},
        // An at sign with nothing after it leaves the caption empty: the arguments decide.
        {"Question@", "Question@", ""},
    };
    for (const auto& c : cases) {
        ScriptArguments arguments;
        // Arguments are split from the same value first because the question split takes them as
        // input; unescaping then runs on the question only, turning backslash-n into a newline and
        // a doubled backslash into one.
        SplitArguments(c.value, arguments);
        char question[SCRIPT_LINE_LIMIT];
        char caption[SCRIPT_LINE_LIMIT];
        SplitTempModeQuestion(c.value, arguments, question, caption);
        UnescapeQuestion(question);
        EXPECT_STREQ(question, c.question) << c.value;
        EXPECT_STREQ(caption, c.caption) << c.value;
    }
}

TEST(TempFolderTest, TakesTheFirstFreeNumberAndRecognisesItsFolders) {
    g_existing = {"T:\\Temp\\KvoSFX0", "T:\\Temp\\KvoSFX1", "T:\\Temp\\KvoSFX3"};
    char out[PATH_LIMIT];
    // KvoSFX0, 1 and 3 exist, so the first gap, 2, is chosen rather than one past the highest
    // number.
    ASSERT_TRUE(FirstFreeTempFolder("T:\\Temp\\", Exists, out));
    EXPECT_STREQ(out, "T:\\Temp\\KvoSFX2");

    // The last path component must be the full prefix in any letter case followed by a number, so
    // a match in a parent folder or a cut prefix fails.
    EXPECT_TRUE(IsTempFolderName("T:\\Temp\\KvoSFX2"));
    EXPECT_TRUE(IsTempFolderName("T:\\Temp\\kvosfx17"));
    EXPECT_FALSE(IsTempFolderName("T:\\KvoSFX2\\App"));
    EXPECT_FALSE(IsTempFolderName("T:\\Temp\\KvoSF"));
}

// One split: the script line, the command-line tail appended to it, and the expected name and
// parameters.
struct SplitCase {
    const char* line;
    const char* tail;
    const char* name;
    const char* parameters;  // null: none
};

TEST(SetupCommandTest, SplitsNameParametersAndTail) {
    g_existing = {"C:\\Program Files\\App\\setup.exe", "C:\\My Tools\\run me.exe"};
    const SplitCase cases[] = {
        {"setup.exe", " /s", "setup.exe", "/s"},
        {"setup.exe", "/s", "setup.exe", "/s"},
        {"setup.exe -a", "", "setup.exe", "-a"},
        // The closing quote ends the name; the parameters are everything after it.
        {"\"C:\\Program Files\\App\\setup.exe\" -x", "", "C:\\Program Files\\App\\setup.exe",
         " -x"},
        {"\"C:\\Program Files\\App\\setup.exe\"", "", "C:\\Program Files\\App\\setup.exe", ""},
        // No closing quote: the rest of the line is the name.
        {"\"C:\\a b.exe -x", "", "C:\\a b.exe -x", nullptr},
        // An unquoted path with spaces starts the existing program, never "C:\Program".
        {"C:\\Program Files\\App\\setup.exe -x", " /s", "C:\\Program Files\\App\\setup.exe",
         "-x /s"},
        {"C:\\My Tools\\run me.exe", "", "C:\\My Tools\\run me.exe", nullptr},
        // Nothing exists: the first space splits, as the shell would search the name.
        {"notepad readme.txt", "", "notepad", "readme.txt"},
    };
    for (const auto& c : cases) {
        char line[SCRIPT_LINE_LIMIT];
        // Each case is copied into a fresh writable buffer of the line limit before it is split.
        strcpy(line, c.line);
        // The tail joins the parameters after one space, as "-x" plus " /s" gives "-x /s"; after a
        // closing quote the parameters keep their own leading space.
        const SetupCommand command = SplitSetupCommand(line, c.tail, Exists);
        EXPECT_STREQ(command.name, c.name) << c.line;
        if (c.parameters == nullptr) {
            EXPECT_EQ(command.parameters, nullptr) << c.line;
        } else {
            ASSERT_NE(command.parameters, nullptr) << c.line;
            EXPECT_STREQ(command.parameters, c.parameters) << c.line;
        }
    }
}

TEST(SetupCommandTest, LongTailIsCutAtTheLineLimit) {
    char line[SCRIPT_LINE_LIMIT];
    memset(line, 'a', SCRIPT_LINE_LIMIT - 2);
    line[SCRIPT_LINE_LIMIT - 2] = '\0';
    // With nothing existing and no space, the whole line is the name; its SCRIPT_LINE_LIMIT - 2
    // characters leave too little room for the tail, and parameters come back empty, not null.
    const SetupCommand command = SplitSetupCommand(line, "/switch", Exists);
    // The space fits, the tail does not.
    EXPECT_EQ(strlen(command.name), static_cast<size_t>(SCRIPT_LINE_LIMIT - 2));
    EXPECT_STREQ(command.parameters, "");
}

TEST(SetupCommandTest, VerbAndPauses) {
    // The extension test ignores letter case and looks only at the last extension.
    EXPECT_TRUE(IsSetupInformation("driver.INF"));
    EXPECT_FALSE(IsSetupInformation("driver.inf.txt"));
    EXPECT_EQ(SetupPauseMs("setup.EXE", true, false), 0);
    // readme.txt waits 1000 ms or 7000 ms by the first flag, while prep.cmd with both flags set
    // waits 200 ms.
    EXPECT_EQ(SetupPauseMs("readme.txt", false, false), 1000);
    EXPECT_EQ(SetupPauseMs("readme.txt", true, false), 7000);
    EXPECT_EQ(SetupPauseMs("prep.cmd", true, true), 200);
}

TEST(DeleteMaskTest, OnlyMasksInsideTheDestinationAreCarriedOut) {
    // ".." counts only as a whole component between separators of either kind, so "a..b" and
    // "..x\y" pass; the empty mask, climbing "..", and drive, drive-relative and rooted paths are
    // refused.
    for (const char* inside : {"*.bak", "old\\*.tmp", "a..b", "sub/x.txt", "..x\\y"})
        EXPECT_TRUE(DeleteMaskStaysInside(inside)) << inside;
    for (const char* outside : {"", "..\\*.exe", "sub\\..\\..\\x", "..", "C:\\Windows\\*",
                                "\\Windows\\*", "/etc", "C:x", "sub/../../x"})
        EXPECT_FALSE(DeleteMaskStaysInside(outside)) << outside;
}

TEST(DeleteMaskTest, FolderDeletionStopsAtARootWithWildcards) {
    // Only a root folder, drive or UNC share, with a mask holding * or ? is refused; a plain name
    // at a root and a wildcard below a root are allowed.
    EXPECT_FALSE(FolderDeletionAllowed("C:\\", "*"));
    EXPECT_FALSE(FolderDeletionAllowed("\\\\srv\\share\\", "old?"));
    EXPECT_TRUE(FolderDeletionAllowed("C:\\", "old"));
    EXPECT_TRUE(FolderDeletionAllowed("C:\\App", "*"));
}

TEST(RenameTargetTest, TakesTheFirstFreeNumber) {
    g_existing = {"D:\\App\\a.bak.0.tmp", "D:\\App\\a.bak.1.tmp"};
    char out[PATH_LIMIT];
    // The suffix .N.tmp takes the first N not in g_existing, here 2 after 0 and 1.
    ASSERT_TRUE(RenameTargetForInUse("D:\\App\\a.bak", Exists, out));
    EXPECT_STREQ(out, "D:\\App\\a.bak.2.tmp");
    g_existing.clear();
    ASSERT_TRUE(RenameTargetForInUse("b.bak", Exists, out));
    EXPECT_STREQ(out, "b.bak.0.tmp");
    // A name that would not fit is refused rather than cut into another file's name.
    const std::string longName(PATH_LIMIT - 4, 'x');
    // PATH_LIMIT - 4 characters plus ".0.tmp" make PATH_LIMIT + 2, more than the buffer holds.
    EXPECT_FALSE(RenameTargetForInUse(longName.c_str(), Exists, out));
}

TEST(ShortcutTest, FolderByKind) {
    // Letters match in either case, and '\0' gives the desktop folder as 'D' does.
    EXPECT_EQ(ShortcutFolderId('p'), FOLDER_PROGRAMS);
    EXPECT_EQ(ShortcutFolderId('S'), FOLDER_START_MENU);
    EXPECT_EQ(ShortcutFolderId('t'), FOLDER_STARTUP);
    EXPECT_EQ(ShortcutFolderId('D'), FOLDER_DESKTOP);
    EXPECT_EQ(ShortcutFolderId('\0'), FOLDER_DESKTOP);
}

TEST(ShortcutTest, SplitsTargetAndParameters) {
    g_existing = {"program.exe", "my tool.exe", "bin\\run.exe"};
    const struct {
        const char* argument;
        const char* target;
        const char* parameters;
    } cases[] = {
        {"program.exe -f", "program.exe", "-f"},
        {"\"program.exe\" -f", "program.exe", " -f"},
        {"program.exe", "program.exe", ""},
        {"program.exe   -f  x", "program.exe", "-f  x"},
        {"bin\\run.exe/q", "bin\\run.exe", "/q"},
        {"my tool.exe --go now", "my tool.exe", "--go now"},
        // Nothing exists: the whole argument is the target.
        {"missing.exe -f", "missing.exe -f", ""},
        {"\"unclosed.exe -f", "unclosed.exe -f", ""},
    };
    for (const auto& c : cases) {
        char target[SCRIPT_LINE_LIMIT];
        char parameters[SCRIPT_LINE_LIMIT];
        // An existing name is found even with spaces in it; spaces after an unquoted target are
        // skipped but those after a closing quote stay, and with nothing existing the whole
        // argument, less an unclosed quote, is the target.
        SplitShortcutTarget(c.argument, Exists, target, parameters);
        EXPECT_STREQ(target, c.target) << c.argument;
        EXPECT_STREQ(parameters, c.parameters) << c.argument;
    }
}

TEST(ShortcutTest, LinkPathFromFolderSubfolderAndName) {
    char out[PATH_LIMIT];
    char folder[PATH_LIMIT];
    // An empty name takes the target's file name plus .lnk, a name already ending in .lnk in any
    // case gets no second one, and the folder result ends in a backslash.
    ASSERT_TRUE(ShortcutPath("C:\\Desk", "", "Start it", "C:\\App\\program.exe", out, folder));
    EXPECT_STREQ(out, "C:\\Desk\\Start it.lnk");
    EXPECT_STREQ(folder, "C:\\Desk\\");
    ASSERT_TRUE(ShortcutPath("C:\\Progs\\", "Tools", "", "C:\\App\\tool.exe", out, folder));
    EXPECT_STREQ(out, "C:\\Progs\\Tools\\tool.exe.lnk");
    EXPECT_STREQ(folder, "C:\\Progs\\Tools\\");
    ASSERT_TRUE(ShortcutPath("C:\\Desk", "", "Mine.LNK", "x.exe", out, folder));
    EXPECT_STREQ(out, "C:\\Desk\\Mine.LNK");
    const std::string longName(PATH_LIMIT, 'n');
    // A name of PATH_LIMIT characters cannot fit with the folder and is refused.
    EXPECT_FALSE(ShortcutPath("C:\\Desk", "", longName.c_str(), "x.exe", out, folder));
}

}  // namespace

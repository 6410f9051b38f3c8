// Tests of the script runner: which commands act in which phase, in which order, with what effect.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "driver/script/script_runner.h"
#include "platform/memory.h"

namespace {

// Every host action writes one entry, so a test sees the calls and their order.
std::vector<std::string> g_calls;

// Builds a host whose every action appends a tag and its text arguments to g_calls; the context
// pointer is ignored, so the tests pass nullptr for it.
ScriptHost RecordingHost() {
    ScriptHost host{};
    host.setTitle = [](void*, const char* title) {
        g_calls.push_back("title:" + std::string(title));
    };
    host.applyPath = [](void*, const char* value) {
        g_calls.push_back("path:" + std::string(value));
    };
    // For TempMode=Continue?@Caption the log shows arguments[0] as the whole value, not split at
    // '@', and arguments[1] as an empty string; appending it needs a non-null pointer.
    host.applyTempMode = [](void*, const char* value, ScriptArguments arguments) {
        g_calls.push_back("temp:" + std::string(value) + "|" + arguments[0] + "|" + arguments[1]);
    };
    host.runSetupProgram = [](char* commandLine, bool isPresetup) {
        g_calls.push_back(std::string(isPresetup ? "presetup:" : "setup:") + commandLine);
    };
    host.deleteMatching = [](const char* mask) {
        g_calls.push_back("delete:" + std::string(mask));
    };
    // Logs fields 0, 1 and 4 only: for Shortcut=D,"prog.exe" -f,,Desc,Start it these are D,
    // prog.exe -f with its quotes dropped, and Start it.
    host.createShortcut = [](ScriptArguments arguments) {
        g_calls.push_back("shortcut:" + std::string(arguments[0]) + "|" + arguments[1] + "|" +
                          arguments[4]);
    };
    return host;
}

class ScriptRunnerTest : public ::testing::Test {
protected:
    void SetUp() override {
        g_calls.clear();
        ResetState();
    }
    void TearDown() override { ResetState(); }
    // Frees both text buffers before the value reset, which would otherwise drop the only pointers
    // to them; run from SetUp and TearDown so no test starts or ends with text left in the global.
    static void ResetState() {
        MemFree(g_installer.installText);
        MemFree(g_installer.licenseText);
        g_installer = InstallerState{};
    }
    // Runs the phases in the order the module runs them.
    void RunAllPhases(const char* script) {
        const ScriptHost host = RecordingHost();
        // The enum values are not in running order: the log tags show PhaseRead as 7, PhasePrepare
        // 0, PhaseLicense 3, PhaseAccepted 1, PhasePreExtract 5, PhaseDelete 2, PhasePostExtract 6
        // and PhaseFinal 4.
        for (ScriptPhase phase : {PhaseRead, PhasePrepare, PhaseLicense, PhaseAccepted,
                                  PhasePreExtract, PhaseDelete, PhasePostExtract, PhaseFinal}) {
            // A marker before each pass lets the expected log tell which phase produced each
            // action.
            g_calls.push_back("phase " + std::to_string(phase));
            RunScript(host, nullptr, script, phase);
        }
    }
};

TEST_F(ScriptRunnerTest, EachCommandActsInItsPhaseInLineOrder) {
    RunAllPhases(
        "Shortcut=D,\"prog.exe\" -f,,Desc,Start it\n"
        "Setup=second.exe\n"
        "Path=C:\\Tools\n"
        "Delete=*.bak\n"
        "Presetup=prep.exe\n"
        "Title=My title\n"
        "TempMode=Continue?@Caption\n"
        "Setup=first.exe\n"
        "License=Terms\n"
        "ExtSign=whatever\n");
    // Path and Title act under phase 0, License under 3, TempMode under 1, Presetup under 5,
    // Delete under 2, Shortcut under 6, and both Setup lines under 4 in script order; ExtSign logs
    // nothing in any phase.
    const std::vector<std::string> expected = {
        "phase 7",         "phase 0",
        "path:C:\\Tools",  "title:My title",
        "phase 3",         "title:Terms",
        "phase 1",         "temp:Continue?@Caption|Continue?@Caption|",
        "phase 5",         "presetup:prep.exe",
        "phase 2",         "delete:*.bak",
        "phase 6",         "shortcut:D|prog.exe -f|Start it",
        "phase 4",         "setup:second.exe",
        "setup:first.exe",
    };
    EXPECT_EQ(g_calls, expected);
    EXPECT_TRUE(g_installer.tempMode);
    EXPECT_EQ(g_installer.silentMode, 2);  // TempMode starts Install at once
}

TEST_F(ScriptRunnerTest, NamesIgnoreCaseButNotSpaces) {
    // Only path=C:\A and TITLE=x act: a space before '=', a leading space, a leading ';' and the
    // longer name Titles each keep a line from matching.
    RunAllPhases("path=C:\\A\nPath = C:\\B\nTITLE=x\n Title=y\n;Title=z\nTitles=w\n");
    const std::vector<std::string> expected = {"phase 7", "phase 0", "path:C:\\A", "title:x",
                                               "phase 3", "phase 1", "phase 5",    "phase 2",
                                               "phase 6", "phase 4"};
    EXPECT_EQ(g_calls, expected);
}

TEST_F(ScriptRunnerTest, SilentKeepsCommandLineModeAndTakesDigits) {
    // A nonzero mode already set is kept (1 against Silent=0, 3 against TempMode); otherwise the
    // first Silent line decides, so Silent=1 then Silent=2 gives 1, a bare or non-digit value
    // gives 2, and digits give their number.
    struct Case {
        int32_t before;
        const char* script;
        int32_t after;
    } cases[] = {
        {0, "Silent=1\nSilent=2\n", 1}, {0, "Silent\n", 2},   {0, "Silent=x\n", 2},
        {0, "Silent=7\n", 7},           {1, "Silent=0\n", 1}, {0, "Silent=0\n", 0},
        {0, "TempMode\n", 2},           {3, "TempMode\n", 3},
    };
    for (const Case& c : cases) {
        // SetUp runs once for the whole table, so each case resets the global itself before
        // setting its starting mode.
        ResetState();
        g_installer.silentMode = c.before;
        RunScript(RecordingHost(), nullptr, c.script, PhaseRead);
        EXPECT_EQ(g_installer.silentMode, c.after) << c.script;
    }
}

TEST_F(ScriptRunnerTest, OverwriteByFirstCharacter) {
    struct Case {
        const char* script;
        ReplacePolicy policy;
    } cases[] = {
        {"Overwrite\n", ReplacePolicy::ReplaceAll},
        {"Overwrite=1\n", ReplacePolicy::ReplaceAll},
        {"Overwrite=0\n", ReplacePolicy::Ask},
        {"Overwrite=2\n", ReplacePolicy::SkipExisting},
        {"Overwrite=9\n", ReplacePolicy::SkipExisting},  // no change from the state set below
    };
    for (const Case& c : cases) {
        ResetState();
        // Starting from SkipExisting makes an unrecognised value such as 9 show as that unchanged
        // policy.
        g_installer.replacePolicy = ReplacePolicy::SkipExisting;
        RunScript(RecordingHost(), nullptr, c.script, PhaseFinal);
        EXPECT_EQ(g_installer.replacePolicy, c.policy) << c.script;
    }
}

TEST_F(ScriptRunnerTest, TextPiecesJoinWithBreaks) {
    // Pieces join with <br>; the empty Text= adds an empty piece, hence <br><br>, and block lines
    // each end in \r\n although the script uses \n.
    RunScript(RecordingHost(), nullptr,
              "Text=first\n"
              "Text\n{\nHello\nWorld\n}\n"
              "Text=\n"
              "Text=second\n",
              PhasePrepare);
    ASSERT_NE(g_installer.installText, nullptr);
    EXPECT_STREQ(g_installer.installText, "first<br>Hello\r\nWorld\r\n<br><br>second");
}

TEST_F(ScriptRunnerTest, BlockLinesAreAlsoCommands) {
    // The block line Silent=1 is both kept as text and run as a command in the same pass.
    RunScript(RecordingHost(), nullptr, "Text\n{\nSilent=1\n}\n", PhasePrepare);
    EXPECT_STREQ(g_installer.installText, "Silent=1\r\n");
    EXPECT_EQ(g_installer.silentMode, 1);
}

TEST_F(ScriptRunnerTest, LicenseTakesItsBlockAndOptionalTitle) {
    RunScript(RecordingHost(), nullptr, "License\n{\nAgree?\n}\nLicense=Terms\n{\nSecond\n}\n",
              PhaseLicense);
    // The last License line wins; its value titles the dialog, a bare one does not.
    EXPECT_STREQ(g_installer.licenseText, "Second\r\n");
    EXPECT_EQ(g_calls, std::vector<std::string>{"title:Terms"});
}

TEST_F(ScriptRunnerTest, SavePathOnlyInItsPhaseAndMissingHostActionsAreSkipped) {
    // A value-initialised host has every action pointer null; the loop reaches Title and Path in
    // PhasePrepare, Setup in PhaseFinal, Shortcut in PhasePostExtract and Delete in PhaseDelete,
    // and each must be skipped without a call.
    const ScriptHost none{};
    const char* script = "SavePath\nTitle=t\nPath=p\nSetup=s\nShortcut=D,x\nDelete=*\n";
    for (ScriptPhase phase : {PhasePrepare, PhaseFinal, PhasePostExtract, PhaseDelete})
        RunScript(none, nullptr, script, phase);
    // SavePath stays false through the other phases and is set only by the PhaseRead pass.
    EXPECT_FALSE(g_installer.savePath);
    RunScript(none, nullptr, script, PhaseRead);
    EXPECT_TRUE(g_installer.savePath);
    RunScript(none, nullptr, nullptr, PhaseRead);  // no script: nothing happens
}

}  // namespace

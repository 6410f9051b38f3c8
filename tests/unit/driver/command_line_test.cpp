// Tests of the module's command line: where the tail starts and which forms select silent mode.
#include <gtest/gtest.h>

#include <string>

#include "driver/script/command_line.h"

namespace {

struct CommandLineCase {
    const char* commandLine;
    const char* tail;
    bool silent;
};

class CommandLineTest : public ::testing::TestWithParam<CommandLineCase> {};

TEST_P(CommandLineTest, SplitsTailAndFindsSilentSwitch) {
    const CommandLineCase& c = GetParam();
    CommandLineInfo info;
    ReadCommandLine(c.commandLine, &info);
    EXPECT_STREQ(info.tail, c.tail);
    EXPECT_EQ(info.silent, c.silent);
}

INSTANTIATE_TEST_SUITE_P(
    Forms, CommandLineTest,
    ::testing::Values(
        // A quoted name with spaces: the tail starts at the space after the closing quote.
        CommandLineCase{"\"C:\\My Files\\setup.exe\" -s", " -s", true},
        CommandLineCase{"\"C:\\My Files\\setup.exe\"", "", false},
        // A slash right after an unquoted name starts the tail and is a switch by itself.
        CommandLineCase{"setup.exe/S", "/S", true},
        CommandLineCase{"setup.exe /s /d", " /s /d", true},
        CommandLineCase{"setup.exe -S", " -S", true},
        CommandLineCase{"setup.exe /x -s", " /x -s", true},
        // Not a switch: minus inside a word, another letter following, or inside quotes.
        CommandLineCase{"setup.exe a-s", " a-s", false},
        CommandLineCase{"setup.exe /sx", " /sx", false},
        CommandLineCase{"setup.exe \"-s\"", " \"-s\"", false},
        CommandLineCase{"setup.exe \"a b\" -s", " \"a b\" -s", true},
        CommandLineCase{"setup.exe \"/s", " \"/s", false},
        // An opening quote without its partner: no tail and no silent mode.
        CommandLineCase{"\"C:\\setup.exe -s", "", false},
        // A tail of spaces only is dropped, so nothing reaches setup programs.
        CommandLineCase{"setup.exe    ", "", false}, CommandLineCase{"setup.exe", "", false},
        CommandLineCase{"", "", false}));

TEST(CommandLineLimits, LongTailIsCutToTheBuffer) {
    const std::string commandLine = "setup.exe " + std::string(5000, 'x') + " /s";
    CommandLineInfo info;
    ReadCommandLine(commandLine.c_str(), &info);
    EXPECT_EQ(std::string(info.tail).size(), static_cast<size_t>(PATH_LIMIT - 1));
    EXPECT_EQ(info.tail[0], ' ');
    EXPECT_FALSE(info.silent);  // the switch stood in the part that was cut
}

}  // namespace

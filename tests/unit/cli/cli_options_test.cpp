// unit/cli/cli_options_test.cpp - the command line of kvo.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "cli/commands/cli_options.h"

TEST(CliOptions, AcceptedCommandLines) {
    struct Case {
        std::vector<std::string> args;
        CliCommand command;
        std::string archive;
        std::vector<std::string> files;
        std::string comment;
        bool yes;
        int method;
        bool solid;
    } cases[] = {
        {{"a", "-m0", "out.kvo", "dir", "f.txt"},
         CliCommand::Add,
         "out.kvo",
         {"dir", "f.txt"},
         "",
         false,
         0,
         false},
        {{"a", "-zscript.txt", "-y", "out.kvo", "dir"},
         CliCommand::Add,
         "out.kvo",
         {"dir"},
         "script.txt",
         true,
         3,
         false},
        {{"a", "out.kvo", "-z", "s.txt", "-m5", "-s", "dir"},
         CliCommand::Add,
         "out.kvo",
         {"dir"},
         "s.txt",
         false,
         5,
         true},
        {{"a", "out.kvo", "--", "-y", "-m0"},
         CliCommand::Add,
         "out.kvo",
         {"-y", "-m0"},
         "",
         false,
         3,
         false},
        {{"l", "setup.exe"}, CliCommand::List, "setup.exe", {}, "", false, 3, false},
        {{"t", "-"}, CliCommand::Test, "-", {}, "", false, 3, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.args[0] + " " + c.archive);
        CliRequest request;
        std::string error;
        ASSERT_TRUE(ParseCommandLine(c.args, request, error)) << error;
        EXPECT_EQ(request.command, c.command);
        EXPECT_EQ(request.archive, c.archive);
        EXPECT_EQ(request.files, c.files);
        EXPECT_EQ(request.commentFile, c.comment);
        EXPECT_EQ(request.assumeYes, c.yes);
        EXPECT_EQ(request.method, c.method);
        EXPECT_EQ(request.solid, c.solid);
    }
}

TEST(CliOptions, RefusedCommandLines) {
    struct Case {
        std::vector<std::string> args;
        std::string error;
    } cases[] = {
        {{}, "no command given"},
        {{"x", "a.kvo"}, "unknown command x"},
        {{"a", "out.kvo"}, "no files to add"},
        {{"a"}, "no archive named"},
        {{"a", "-q", "out.kvo", "f"}, "unknown option -q"},
        {{"a", "-m6", "out.kvo", "f"}, "unknown option -m6"},
        {{"a", "out.kvo", "f", "-z"}, "option -z needs a file name"},
        {{"l", "-y", "a.kvo"}, "unknown option -y"},
        {{"t", "-s", "a.kvo"}, "unknown option -s"},
        {{"t", "a.kvo", "extra"}, "unexpected argument extra"},
    };
    for (const Case& c : cases) {
        CliRequest request;
        std::string error;
        EXPECT_FALSE(ParseCommandLine(c.args, request, error));
        EXPECT_EQ(error, c.error);
    }
}

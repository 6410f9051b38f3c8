// unit/cli/cli_options_test.cpp - the command line of kvo.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "cli/commands/cli_options.h"

// Each case parses one accepted command line and lists every field of the request it must produce.
// Across the cases, options may come before or after the archive name. Without -m the method stays
// 3. After `--` every argument is a file name, even one starting with a dash.
TEST(CliOptions, AcceptedCommandLines) {
    // One accepted command line and the request fields it must yield; fields an option does not
    // touch hold the defaults seen in the other cases.
    struct Case {
        std::vector<std::string> args;
        CliCommand command;
        // The archive is the first argument that is not an option; for `t` it may be `-`, which is
        // kept as a plain name.
        std::string archive;
        // Only `a` gathers files; the `l` and `t` cases expect an empty list.
        std::vector<std::string> files;
        // `-z` takes its file name either joined (`-zscript.txt`) or as the next argument (`-z
        // s.txt`); both land here.
        std::string comment;
        bool yes;
        // 0 to 5 from `-mN`; the default 3 shows in every case without `-m`.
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
    // Each case gets a fresh request and error string, so no field carries over from an earlier
    // case.
    for (const Case& c : cases) {
        // The trace is the command letter and archive, so a failure points at one case of the
        // table.
        SCOPED_TRACE(c.args[0] + " " + c.archive);
        CliRequest request;
        std::string error;
        // ASSERT stops the whole test at the first refused line and prints the parser's error
        // text, since later field checks would mean nothing.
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

// Each case is refused with one exact message. The cases show the limits: levels stop at -m5,
// `-y`/`-s`/`-p` variants are per command, `x` takes at most a destination, and `--sfx=` needs a
// module name.
TEST(CliOptions, RefusedCommandLines) {
    struct Case {
        std::vector<std::string> args;
        // Compared whole, so any change to a message's wording must be made here too.
        std::string error;
    } cases[] = {
        {{}, "no command given"},
        {{"e", "a.kvo"}, "unknown command e"},
        {{"a", "out.kvo"}, "no files to add"},
        {{"a"}, "no archive named"},
        {{"l", "-q", "a.kvo"}, "unknown option -q"},
        {{"a", "-m6", "out.kvo", "f"}, "unknown option -m6"},
        {{"a", "out.kvo", "f", "-z"}, "option -z needs a file name"},
        {{"l", "-y", "a.kvo"}, "unknown option -y"},
        {{"t", "-s", "a.kvo"}, "unknown option -s"},
        {{"t", "a.kvo", "extra"}, "unexpected argument extra"},
        {{"x", "a.kvo", "dest", "extra"}, "unexpected argument extra"},
        {{"x", "-hp", "a.kvo"}, "unknown option -hp"},
        {{"x", "--sfx", "a.kvo"}, "unknown option --sfx"},
        {{"x", "-o", "a.kvo"}, "unknown option -o"},
        {{"a", "-o+", "out.kvo", "f"}, "unknown option -o+"},
        {{"a", "--sfx=", "out.exe", "f"}, "option --sfx= needs a module file"},
        {{"a", "--sfxmodule", "out.exe", "f"}, "unknown option --sfxmodule"},
        {{"a", "-p" + std::string(128, 'k'), "out.kvo", "f"},
         "the password is longer than 127 bytes"},
        {{"a", "--filter=rgb", "out.kvo", "f"},
         "unknown filter in --filter=rgb (none, auto, x86, rgb:WIDTH, audio:CHANNELS or delta:N)"},
        {{"x", "--filter=none", "a.kvo"}, "unknown option --filter=none"},
    };
    // EXPECT rather than ASSERT, so every refused case is checked even after one fails.
    for (const Case& c : cases) {
        CliRequest request;
        std::string error;
        // The request starts fresh each time; only the return value and error text are checked,
        // not what the request holds after a refusal.
        EXPECT_FALSE(ParseCommandLine(c.args, request, error));
        EXPECT_EQ(error, c.error);
    }
}

// --filter: the default is by content; the last one given counts.
TEST(CliOptions, FilterOption) {
    CliRequest request;
    std::string error;
    // No `--filter` at all leaves the mode at AUTO, choosing by content.
    ASSERT_TRUE(ParseCommandLine({"a", "out.kvo", "f"}, request, error));
    EXPECT_EQ(request.filter.mode, FilterMode::AUTO);
    // Two `--filter` options in one line: `none` comes first and `delta:4` last, so the last one
    // must win.
    ASSERT_TRUE(ParseCommandLine({"a", "--filter=none", "--filter=delta:4", "out.kvo", "f"},
                                 request, error));
    EXPECT_EQ(request.filter.mode, FilterMode::DELTA);
    // The N of `delta:N` is stored as an unsigned parameter; here 4.
    EXPECT_EQ(request.filter.parameter, 4u);
}

// The options of extraction, encryption and setup programs, and which command takes which.
TEST(CliOptions, ExtractEncryptAndSetupOptions) {
    // One accepted line and the extraction, encryption and setup fields it must set; fields an
    // option does not touch keep their defaults (Ask, false, empty).
    struct Case {
        std::vector<std::string> args;
        // The optional second argument of `x`, after the archive; empty when only the archive is
        // named.
        std::string destination;
        // Ask by default. `-o-` gives SkipExisting and `-o+` gives ReplaceAll; the `-o- -y` case
        // shows `-y` overriding `-o-` to ReplaceAll.
        ReplacePolicy replace;
        // True whenever `-p` or `-hp` appears, even bare, so an empty password (`t -p`) is told
        // apart from no password option.
        bool passwordOption;
        // Everything after `-p` or `-hp` in the same argument, spaces and non-ASCII bytes included
        // (`Secret word`, `ä€`).
        std::string password;
        // Set only by `-hp`, which also counts as a password option.
        bool encryptHeaders;
        bool sfx;
        // Filled only by `--sfx=PATH`; a bare `--sfx` sets sfx and leaves this empty.
        std::string module;
    } cases[] = {
        {{"x", "a.kvo"}, "", ReplacePolicy::Ask, false, "", false, false, ""},
        {{"x", "-o-", "a.kvo", "out/dir"}, "out/dir", ReplacePolicy::SkipExisting, false, "", false,
         false, ""},
        {{"x", "a.kvo", "-o+", "-pSecret word"}, "", ReplacePolicy::ReplaceAll, true, "Secret word",
         false, false, ""},
        {{"x", "-o-", "-y", "a.kvo"}, "", ReplacePolicy::ReplaceAll, false, "", false, false, ""},
        {{"t", "-p", "a.kvo"}, "", ReplacePolicy::Ask, true, "", false, false, ""},
        {{"l", "-pä€", "a.kvo"}, "", ReplacePolicy::Ask, true, "ä€", false, false, ""},
        {{"a", "-hpx", "o.kvo", "f"}, "", ReplacePolicy::Ask, true, "x", true, false, ""},
        {{"a", "-hp", "--sfx", "o.exe", "f"}, "", ReplacePolicy::Ask, true, "", true, true, ""},
        {{"a", "--sfx=/m/zovexsfx.exe", "o.exe", "f"}, "", ReplacePolicy::Ask, false, "", false,
         true, "/m/zovexsfx.exe"},
    };
    for (const Case& c : cases) {
        std::string line;
        // Joins the arguments with a trailing space each, so the trace shows the full command line
        // of the failing case.
        for (const std::string& arg : c.args) line += arg + " ";
        SCOPED_TRACE(line);
        CliRequest request;
        std::string error;
        // A refusal would leave the other fields meaningless, so ASSERT ends the test with the
        // parser's message.
        ASSERT_TRUE(ParseCommandLine(c.args, request, error)) << error;
        EXPECT_EQ(request.destination, c.destination);
        EXPECT_EQ(request.replace, c.replace);
        EXPECT_EQ(request.passwordOption, c.passwordOption);
        EXPECT_EQ(request.password, c.password);
        EXPECT_EQ(request.encryptHeaders, c.encryptHeaders);
        EXPECT_EQ(request.sfx, c.sfx);
        EXPECT_EQ(request.sfxModule, c.module);
    }
}

// --ppm: automatic, off, or forced with an order that a block header can carry and 1..256 MiB.
TEST(CliOptions, PpmOption) {
    // The `accepted` flag picks between checking the three fields and checking the single shared
    // error text; refused cases keep zeros they never use.
    struct Case {
        std::string option;
        bool accepted;
        PpmOption ppm;
        int order;
        int memoryMiB;
    } cases[] = {
        {"--ppm=auto", true, PpmOption::Auto, 0, 0},
        {"--ppm=off", true, PpmOption::Off, 0, 0},
        {"--ppm=8:64", true, PpmOption::Force, 8, 64},
        {"--ppm=2:1", true, PpmOption::Force, 2, 1},
        {"--ppm=19:256", true, PpmOption::Force, 19, 256},
        {"--ppm=64:16", true, PpmOption::Force, 64, 16},
        {"--ppm=1:16", false, PpmOption::Auto, 0, 0},   // order 1 only frees the model
        {"--ppm=17:16", false, PpmOption::Auto, 0, 0},  // above 16 only every third order has a
                                                        // code
        {"--ppm=65:16", false, PpmOption::Auto, 0, 0},
        {"--ppm=8:0", false, PpmOption::Auto, 0, 0},
        {"--ppm=8:257", false, PpmOption::Auto, 0, 0},
        {"--ppm=8", false, PpmOption::Auto, 0, 0},
        {"--ppm=8:16:2", false, PpmOption::Auto, 0, 0},
        {"--ppm=:16", false, PpmOption::Auto, 0, 0},
        {"--ppm=8:", false, PpmOption::Auto, 0, 0},
        {"--ppm=-8:16", false, PpmOption::Auto, 0, 0},
        {"--ppm=", false, PpmOption::Auto, 0, 0},
        {"--ppm=on", false, PpmOption::Auto, 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.option);
        CliRequest request;
        std::string error;
        // The option sits between the command and the archive, so only its own text decides
        // acceptance; `o.kvo` and `f` satisfy the other rules of `a`.
        EXPECT_EQ(ParseCommandLine({"a", c.option, "o.kvo", "f"}, request, error), c.accepted);
        if (!c.accepted) {
            EXPECT_EQ(error,
                      "option --ppm= takes auto, off or ORDER:MiB (order 2-16 or 19, 22 .. "
                      "64; 1-256 MiB)");
            // A refused option sets no fields worth checking, so the loop moves on.
            continue;
        }
        // `auto` and `off` leave order and memory at 0; only Force carries them, as `--ppm=8:64`
        // gives order 8 and 64 MiB.
        EXPECT_EQ(request.ppm, c.ppm);
        EXPECT_EQ(request.ppmOrder, c.order);
        EXPECT_EQ(request.ppmMemoryMiB, c.memoryMiB);
    }
    CliRequest request;
    std::string error;
    // `--ppm` belongs to `a` only; `x` refuses it as an unknown option.
    EXPECT_FALSE(ParseCommandLine({"x", "--ppm=auto", "a.kvo"}, request, error));
    EXPECT_EQ(error, "unknown option --ppm=auto");
}

// -mtN: the packing threads of `a`; without it the packer takes one per processor (0 here).
TEST(CliOptions, ThreadsOption) {
    // `threads` is checked only for accepted cases; 0 stands for no `-mt` given.
    struct Case {
        std::string option;
        bool accepted;
        int threads;
    } cases[] = {
        {"", true, 0},       {"-mt1", true, 1},    {"-mt64", true, 64}, {"-mt08", true, 8},
        {"-mt0", false, 0},  {"-mt65", false, 0},  {"-mt", false, 0},   {"-mt-2", false, 0},
        {"-mt2x", false, 0}, {"-mt100", false, 0}, {"-mt 4", false, 0},
    };
    // Covers counts at both ends (1, 64), a leading zero (`-mt08` reads as 8), and refusals for 0,
    // 65, 100, no digits, a sign, trailing text and an embedded space.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.option);
        CliRequest request;
        std::string error;
        std::vector<std::string> args = {"a", "o.kvo", "f"};
        // The empty option adds no argument at all, giving the plain `a o.kvo f` line.
        if (!c.option.empty()) args.insert(args.begin() + 1, c.option);
        EXPECT_EQ(ParseCommandLine(args, request, error), c.accepted);
        if (c.accepted) {
            EXPECT_EQ(request.threads, c.threads);
        } else {
            // Every refused form shares this one message, whatever made it fail.
            EXPECT_EQ(error, "option -mt needs a thread count from 1 to 64, such as -mt4");
        }
    }
    CliRequest request;
    std::string error;
    // `-mt` belongs to `a` only; `x` refuses it as unknown.
    EXPECT_FALSE(ParseCommandLine({"x", "-mt2", "a.kvo"}, request, error));
    EXPECT_EQ(error, "unknown option -mt2");
}

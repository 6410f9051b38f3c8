// Exit-code priorities, the fatal-error exit and the user-break poll.
#include "interaction/error_report.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "interaction/run_state.h"
#include "platform/disk_file.h"
#include "platform/file_system.h"
#include "platform/fault_report.h"
#include "platform/memory.h"
#include "platform/system.h"
#include "support/scripted_ui.h"

namespace {

struct PriorityCase {
    std::vector<int> recorded;
    int expected;
};

TEST(ErrorReportTest, RecordCodeKeepsTheCodeOfHighestPriority) {
    const PriorityCase cases[] = {
        {{}, 0},
        {{1}, 1},
        {{255}, 255},
        {{3, 1}, 3},      // a warning never replaces an error
        {{1, 2}, 2},      // a fatal error replaces a warning
        {{3, 2}, 3},      // ... but not a data error
        {{9, 2}, 9},
        {{3, 9}, 9},      // the last of 3, 5, 6, 8, 9 wins
        {{9, 3}, 3},
        {{8, 5, 6}, 6},
        {{2, 255}, 2},    // cancelling keeps any code already recorded
        {{1, 255}, 1},
        {{255, 1}, 255},  // ... and a cancel is not replaced by a warning
        {{255, 2}, 255},  // a fatal error replaces only a warning
        {{255, 3}, 3},
    };
    for (const PriorityCase& c : cases) {
        ErrorReport report{};
        for (int code : c.recorded) report.RecordCode(static_cast<ExitCode>(code));
        std::string sequence;
        for (int code : c.recorded) sequence += std::to_string(code) + " ";
        EXPECT_EQ(static_cast<int>(report.exitCode), c.expected) << "recorded: " << sequence;
    }
}

TEST(ErrorReportTest, ResetClearsTheCodeOfAnEarlierPass) {
    // A warning from the comment pass must not survive into the extraction's exit code.
    ErrorReport report{};
    report.RecordCode(ExitCode::NonFatal);
    report.Reset();
    EXPECT_EQ(report.exitCode, ExitCode::Done);
    report.RecordCode(ExitCode::Cancelled);
    EXPECT_EQ(report.exitCode, ExitCode::Cancelled);
}

TEST(ErrorReportDeathTest, TerminateEndsWithItsOwnCodeAndDeletesIncompleteOutput) {
    // In the test's working folder, which is the build folder on Linux and under Wine alike.
    std::string path = "kvo-terminate-output." + std::to_string(TickCountMs());
    EXPECT_EXIT(
        {
            ResetRun();
            TheUi().echoErrors = true;
            // On the heap like the extraction's output file: no destructor runs at exit, so only
            // Terminate can delete it. The static pointer keeps it reachable for the leak checker.
            static DiskFile* output = new DiskFile;
            if (!output->Create(path.c_str(), nullptr)) std::exit(100);
            output->Write("partial", 7);
            g_errorReport.RecordCode(ExitCode::DataDamaged);
            // The process ends with 2 although the report keeps the 3 recorded earlier.
            Terminate(ExitCode::Fatal);
        },
        testing::ExitedWithCode(2), "");
    EXPECT_FALSE(FileExists(path.c_str(), nullptr)) << path;
}

struct FatalReportCase {
    const char* name;
    void (*report)(const char*);
    int exitCode;
    const char* message;  // empty: the report writes no line
};

TEST(ErrorReportDeathTest, FatalReportsWriteTheirMessageAndEndWithTheirCode) {
    const FatalReportCase cases[] = {
        {"read", ReportReadError, 2, "Read error in the file data.kvo"},
        {"write", ReportWriteError, 5, "Write error in the file data.kvo. Probably the disk is full"},
        {"close", ReportCloseError, 2, "File close error"},
        {"seek", ReportSeekError, 2, ""},
    };
    for (const FatalReportCase& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EXIT(
            {
                ResetRun();
                TheUi().echoErrors = true;
                c.report("data.kvo");
            },
            testing::ExitedWithCode(c.exitCode),
            c.message[0] ? testing::Matcher<const std::string&>(testing::HasSubstr(c.message))
                         : testing::Matcher<const std::string&>(testing::IsEmpty()));
    }
}

TEST(ErrorReportDeathTest, FailedAllocationIsReportedEvenAfterAStopRequest) {
    EXPECT_EXIT(
        {
            ResetRun();
            TheUi().echoErrors = true;
            // LogMessage is silent now; the memory report must still be seen.
            g_run.stopState = STOP_REQUESTED;
            // Half the address space: a size the heap refuses without the overflow guard's help.
            size_t huge = static_cast<size_t>(-1) / 2 - 4096;
            GrowableArray<uint8_t> block;
            block.ReserveExact(huge);
            std::exit(100);
        },
        testing::ExitedWithCode(8), "Not enough memory");
}

TEST(ErrorReportTest, NonFatalReportsLogWithoutRecordingACode) {
    ResetRun();
    ReportOpenError("a.kvo");
    ReportCreateError("out/b.txt");
    EXPECT_EQ(TheUi().Texts(LineKind::Error),
              (std::vector<std::string>{"Cannot open a.kvo", "Cannot create out/b.txt"}));
    EXPECT_EQ(g_run.errorCount, 2);
    EXPECT_EQ(g_errorReport.exitCode, ExitCode::Done);
}

TEST(ErrorReportTest, AskRetryWriteOffersRetryWithTheWriteErrorText) {
    ResetRun();
    TheUi().retryAnswers = {true, false};
    EXPECT_TRUE(AskRetryWrite("big.bin"));
    EXPECT_FALSE(AskRetryWrite("big.bin"));
    ASSERT_EQ(TheUi().retryPrompts.size(), 2u);
    EXPECT_EQ(TheUi().retryPrompts[0], "Write error in the file big.bin. Probably the disk is full");
}

TEST(UserBreakClockTest, GracePeriodIsTheFirst100MsAfterTheFirstCall) {
    struct Case {
        uint32_t firstMs;
        uint32_t laterMs;
        bool passed;
    };
    const Case cases[] = {
        {5000, 5000, false},
        {5000, 5100, false},
        {5000, 5101, true},
        {0xFFFFFFC0u, 0x00000024u, false},  // 100 ms across the wrap of the tick count
        {0xFFFFFFC0u, 0x00000025u, true},
    };
    for (const Case& c : cases) {
        UserBreakClock clock{};
        EXPECT_FALSE(clock.GracePassed(c.firstMs));
        EXPECT_EQ(clock.GracePassed(c.laterMs), c.passed) << c.firstMs << " -> " << c.laterMs;
        // The base stays where the first call put it.
        EXPECT_EQ(clock.baseMs, c.firstMs);
    }
}

TEST(PollUserBreakDeathTest, StopRequestEndsTheRunOnlyAfterTheGracePeriod) {
    // A fresh process, so that this is the first poll of its run.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(
        {
            ResetRun();
            g_run.stopState = STOP_REQUESTED;
            PollUserBreak();
            fprintf(stderr, "first poll returned\n");
            SleepMs(150);
            PollUserBreak();
            std::exit(100);
        },
        testing::ExitedWithCode(255), "first poll returned");
}

TEST(PollUserBreakDeathTest, PumpsOneMessagePerPollAfterTheGracePeriod) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(
        {
            ResetRun();
            PollUserBreak();
            SleepMs(150);
            PollUserBreak();
            PollUserBreak();
            std::exit(TheUi().pumpCount);
        },
        testing::ExitedWithCode(2), "");
}

}  // namespace

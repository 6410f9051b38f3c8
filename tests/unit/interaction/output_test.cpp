// Log lines: error counting, the stop rule of LogMessage, announcements and the progress percent.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "interaction/front_end.h"
#include "interaction/run_state.h"
#include "interaction/user_interface.h"
#include "support/scripted_ui.h"

namespace {

using Lines = std::vector<std::string>;

// ResetRun runs before every test here, so the error counts and stop states checked below start
// from the same run state in each test.
class OutputTest : public testing::Test {
protected:
    void SetUp() override { ResetRun(); }
};

TEST_F(OutputTest, ShowErrorCountsEveryErrorLineAndANullFormat) {
    ShowError("Cannot open %s", "a.kvo");
    ShowError(nullptr);  // counts, writes nothing
    const char* empty = "";
    ShowError(empty);    // neither
    EXPECT_EQ(TheUi().Texts(LineKind::Error), Lines{"Cannot open a.kvo"});
    EXPECT_EQ(g_run.errorCount, 2);
}

// LogMessage writes and counts only while no stop is requested. Both STOP_REQUESTED and
// STOP_CLOSED silence it, so of the three calls only one.txt shows and the count stays at 1.
TEST_F(OutputTest, LogMessageFallsSilentOnceAStopWasRequested) {
    LogMessage("CRC failed in %s", "one.txt");
    g_run.stopState = STOP_REQUESTED;
    LogMessage("CRC failed in %s", "two.txt");
    g_run.stopState = STOP_CLOSED;
    LogMessage("CRC failed in %s", "three.txt");
    EXPECT_EQ(TheUi().Texts(LineKind::Error), Lines{"CRC failed in one.txt"});
    EXPECT_EQ(g_run.errorCount, 1);
}

// ShowMessage formats its text, turning %% into %. ShowLine passes its text through untouched, so
// %s and %d stay literal. Normal lines never add to errorCount.
TEST_F(OutputTest, NormalLinesAreNotCountedAndShowLineKeepsPercentSigns) {
    ShowMessage("%d%% of %s", 50, "x");
    ShowLine("100% done %s %d");
    EXPECT_EQ(TheUi().Texts(LineKind::Normal), (Lines{"50% of x", "100% done %s %d"}));
    EXPECT_EQ(g_run.errorCount, 0);
}

TEST_F(OutputTest, FormattedLinesAreCutTo1023Bytes) {
    std::string longName(3000, 'n');
    LogMessage("Cannot create %s", longName.c_str());
    ShowMessage("%s", longName.c_str());
    ASSERT_EQ(TheUi().lines.size(), 2u);
    // Every formatted line is cut at 1023 bytes. The 14 bytes of 'Cannot create ' leave room for
    // 1009 of the 3000 n's, and the counted error line is cut the same way as a normal one.
    EXPECT_EQ(TheUi().lines[0].text, "Cannot create " + std::string(1023 - 14, 'n'));
    EXPECT_EQ(TheUi().lines[1].text.size(), 1023u);
}

// AnnounceFile writes 'Extracting', or 'Skipping' when its third argument is true, before the
// name. It pumps the UI once and returns false if a stop was requested by then.
TEST_F(OutputTest, AnnounceFileWritesTheLinePumpsAndTellsWhetherToGoOn) {
    EXPECT_TRUE(AnnounceFile("docs\\a.txt", nullptr, false));
    // A Cancel press handled while the announcement pumps stops the caller at once.
    TheUi().onPump = [] { g_run.stopState = STOP_REQUESTED; };
    EXPECT_FALSE(AnnounceFile("b.txt", nullptr, true));
    EXPECT_EQ(TheUi().Texts(LineKind::Normal), (Lines{"Extracting docs\\a.txt", "Skipping b.txt"}));
    EXPECT_EQ(TheUi().pumpCount, 2);
}

// A front end that also takes UTF-8 lines (kvo's console): its lines, whatever their kind.
class Utf8FrontEndTest : public testing::Test {
protected:
    // The installed front end is a copy of the current one with only appendUtf8Line added, which
    // records each line prefixed E or N by its kind. TearDown puts the saved one back, so later
    // tests see the plain scripted front end.
    void SetUp() override {
        ResetRun();
        utf8Lines.clear();
        saved = CurrentFrontEnd();
        FrontEnd withUtf8 = saved;
        withUtf8.appendUtf8Line = [](bool isError, const char* text) {
            utf8Lines.push_back((isError ? "E " : "N ") + std::string(text));
        };
        InstallFrontEnd(withUtf8);
    }
    void TearDown() override { InstallFrontEnd(saved); }

    // Static because the capture-less lambda can only reach static storage. SetUp and each case
    // below clear it.
    static Lines utf8Lines;
    FrontEnd saved = {};
};
Lines Utf8FrontEndTest::utf8Lines;

// A file line takes the Unicode name when there is one, inserted as text so a % in it is never
// read as a format. An empty or null Unicode name falls back to the narrow name.
TEST_F(Utf8FrontEndTest, FileLinesShowTheUnicodeNameAndOtherLinesComeThroughUnchanged) {
    const struct {
        const char16_t* wideName;
        const char* expected;
    } cases[] = {
        {u"\u03A9\u03BC\u03AD\u03B3\u03B1.txt", "N Extracting \u03A9\u03BC\u03AD\u03B3\u03B1.txt"},
        {u"\u0434\u043E\u043A\\\u65E5\u672C.txt",
         "N Extracting \u0434\u043E\u043A\\\u65E5\u672C.txt"},
        {u"\U0001F600 100%s.txt", "N Extracting \U0001F600 100%s.txt"},  // a % in a name stays
        {u"", "N Extracting narrow?.txt"},  // no Unicode name: the narrow one
        {nullptr, "N Extracting narrow?.txt"},
    };
    for (const auto& c : cases) {
        utf8Lines.clear();
        EXPECT_TRUE(AnnounceFile("narrow?.txt", c.wideName, false));
        EXPECT_EQ(utf8Lines, Lines{c.expected});
    }
    // Lines that are not about a file also go through the UTF-8 entry, under kind N.
    ShowMessage("%d files", 3);
    EXPECT_EQ(utf8Lines.back(), "N 3 files");
    EXPECT_TRUE(TheUi().lines.empty());  // appendLine is not called beside it
}

// File errors reach the UTF-8 entry with kind E and are counted. Once a stop is requested,
// LogFileMessage writes and counts nothing, as LogMessage does.
TEST_F(Utf8FrontEndTest, FileErrorsAreCountedAndTheErrorChannelStopsAsLogMessage) {
    ShowFileError("Wrong password for %s", "?.txt", u"\u03B1.txt");
    LogFileMessage("CRC failed in %s", "?.txt", u"\u03B2.txt");
    g_run.stopState = STOP_REQUESTED;
    LogFileMessage("CRC failed in %s", "?.txt", u"\u03B3.txt");
    EXPECT_EQ(utf8Lines, (Lines{"E Wrong password for \u03B1.txt", "E CRC failed in \u03B2.txt"}));
    EXPECT_EQ(g_run.errorCount, 2);
}

// Without appendUtf8Line the Unicode name is dropped and the narrow name goes into the format,
// each line under its own kind.
TEST_F(OutputTest, AFrontEndWithoutUtf8LinesGetsTheNarrowName) {
    ShowFileMessage("Testing %s  OK", "?????.txt", u"\u03A9\u03BC\u03AD\u03B3\u03B1.txt");
    LogFileMessage("CRC failed in %s", "?.txt", u"\u03B2.txt");
    EXPECT_EQ(TheUi().Texts(LineKind::Normal), Lines{"Testing ?????.txt  OK"});
    EXPECT_EQ(TheUi().Texts(LineKind::Error), Lines{"CRC failed in ?.txt"});
}

// Integer division truncates, so 1/3 gives 33. A done above its total is clamped to 100, and a
// zero total gives 0. Past a million both values lose their low 8 bits before the multiply, so
// 2147483647 of 4294967295 becomes 8388607 of 16777215, 49 percent, without a 32-bit wrap.
TEST(ProgressPercentTest, StaysIn0To100WithoutOverflow) {
    const struct {
        uint32_t done, total, percent;
    } cases[] = {
        {0, 0, 0},
        {5, 0, 0},
        {7, 5, 100},
        {1, 3, 33},
        {1000000, 1000000, 100},
        {2000000, 4000000, 49},              // 7812 of 15625 once the low 8 bits are gone
        {4294967295u, 4294967295u, 100},
        {4294967295u / 2, 4294967295u, 49},  // low bits dropped above a million, no wrap
        {1000001, 200, 0},                   // the total shifted to 0 counts as no total
    };
    for (const auto& c : cases) {
        EXPECT_EQ(ProgressPercent(c.done, c.total), c.percent) << c.done << "/" << c.total;
    }
}

}  // namespace

// Log lines: error counting, the stop rule of LogMessage, announcements and the progress percent.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "interaction/run_state.h"
#include "support/scripted_ui.h"
#include "interaction/user_interface.h"

namespace {

using Lines = std::vector<std::string>;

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

TEST_F(OutputTest, LogMessageFallsSilentOnceAStopWasRequested) {
    LogMessage("CRC failed in %s", "one.txt");
    g_run.stopState = STOP_REQUESTED;
    LogMessage("CRC failed in %s", "two.txt");
    g_run.stopState = STOP_CLOSED;
    LogMessage("CRC failed in %s", "three.txt");
    EXPECT_EQ(TheUi().Texts(LineKind::Error), Lines{"CRC failed in one.txt"});
    EXPECT_EQ(g_run.errorCount, 1);
}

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
    EXPECT_EQ(TheUi().lines[0].text, "Cannot create " + std::string(1023 - 14, 'n'));
    EXPECT_EQ(TheUi().lines[1].text.size(), 1023u);
}

TEST_F(OutputTest, AnnounceFileWritesTheLinePumpsAndTellsWhetherToGoOn) {
    EXPECT_TRUE(AnnounceFile("docs\\a.txt", false));
    // A Cancel press handled while the announcement pumps stops the caller at once.
    TheUi().onPump = [] { g_run.stopState = STOP_REQUESTED; };
    EXPECT_FALSE(AnnounceFile("b.txt", true));
    EXPECT_EQ(TheUi().Texts(LineKind::Normal), (Lines{"Extracting docs\\a.txt", "Skipping b.txt"}));
    EXPECT_EQ(TheUi().pumpCount, 2);
}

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

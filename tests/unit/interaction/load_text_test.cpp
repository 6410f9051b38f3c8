// LoadText: the exact English texts and the ring of eight buffers.
#include <gtest/gtest.h>

#include <string>

#include "interaction/string_table.h"
#include "interaction/user_interface.h"

namespace {

TEST(LoadTextTest, GivesTheEnglishTextsAndEmptyForIdsWithoutOne) {
    const struct {
        int id;
        const char* text;
    } cases[] = {
        {100, "Select destination folder"},
        {104, "The file \"%s\" header is corrupt"},
        {121, "Extracting from %s"},
        {122, ""},
        {125, "Close"},
        {127, "Errors encountered while performing the operation\nLook at the information window for more details"},
        {133, "All files"},
        {134, ""},
        {150, "<ul><li>Press <b>Install</b> button to start extraction.</li><br><br>"},
        {155, "created automatically before extraction.</lI></ul>"},
        {99, ""},
        {156, ""},
        {-1, ""},
    };
    // Each case's id is streamed into the failure message, so a mismatch names the id that failed.
    for (const auto& c : cases) EXPECT_STREQ(LoadText(c.id), c.text) << c.id;
}

// The ninth call lands back on the first call's buffer: calls two to eight fill the other seven,
// so the first text survives until then.
TEST(LoadTextTest, TextStaysValidForSevenFurtherCallsAndTheNinthReusesItsBuffer) {
    const char* first = LoadText(MSG_CLOSE);
    for (int i = 0; i < 7; ++i) LoadText(MSG_BYTES);
    EXPECT_STREQ(first, "Close");
    // Call nine reuses that buffer and overwrites "Close" with "Error", which is why the same
    // pointer now reads differently.
    const char* ninth = LoadText(MSG_ERROR_CAPTION);
    EXPECT_EQ(ninth, first);
    EXPECT_STREQ(first, "Error");
}

TEST(LoadTextTest, ShortTextLeavesNoRestOfAnEarlierLongerOne) {
    const char* buffer = LoadText(MSG_CREATE_FAILED_SUMMARY);
    for (int i = 0; i < 7; ++i) LoadText(MSG_BYTES);
    EXPECT_EQ(LoadText(MSG_CLOSE), buffer);
    // Bytes five to seven must be zero as well: the reused buffer is cleared beyond the new
    // terminator, not just ended once.
    EXPECT_EQ(std::string(buffer, 8), std::string("Close\0\0\0", 8));
}

}  // namespace

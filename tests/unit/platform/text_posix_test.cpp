// unit/platform/text_posix_test.cpp - the Linux code pages: OEM 437 text grows into UTF-8.
#include <gtest/gtest.h>

#include "platform/text.h"

TEST(CodePagesOnLinux, OemToUtf8GrowsInPlaceAndCutsWholeCharacters) {
    char name[8] = "\x82\x82";
    EXPECT_TRUE(OemToAnsi(name, name, sizeof name));
    EXPECT_STREQ(name, "\xC3\xA9\xC3\xA9");

    char small[6];
    EXPECT_FALSE(OemToAnsi("\x82\x82\x82", small, sizeof small));  // 6 bytes do not fit in 5
    EXPECT_STREQ(small, "\xC3\xA9\xC3\xA9");
    EXPECT_FALSE(OemToAnsi("\xC4", small, 3));  // a box-drawing line needs 3 bytes
    EXPECT_STREQ(small, "");

    char oem[8];
    AnsiToOem("\xE2\x82\xAC" "a\xFF", oem);  // the euro sign and a stray byte have no OEM form
    EXPECT_STREQ(oem, "?a?");
}

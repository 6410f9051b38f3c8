// unit/extract/extraction_win32_test.cpp - extraction behaviour that depends on Windows file names.
#include "extraction_fixture.h"

namespace {

// A name that Windows cannot create is reported once and then made with its bad characters
// replaced.
TEST_F(ExtractionTest, NameWithCharactersAFileCannotHoldIsCorrected) {
    auto archive = ArchiveBuilder().File("what?.txt", "q").Finish();
    EXPECT_EQ(Extract(archive), 9);
    EXPECT_EQ(Read("what_.txt"), "q");
    ASSERT_EQ(Errors().size(), 1u);
    EXPECT_EQ(Errors()[0], "Cannot create what?.txt");
}

}  // namespace

// unit/archive/name_decoder_test.cpp - the compact UTF-16 name form, item by item.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "archive/name_decoder.h"

namespace {

// Decodes the field "narrow, 0, encoded" with the given capacity.
std::u16string Decode(const std::string& narrow, const std::vector<uint8_t>& encoded,
                      int capacity = 1024) {
    std::vector<uint8_t> field(narrow.begin(), narrow.end());
    field.push_back(0);
    field.insert(field.end(), encoded.begin(), encoded.end());
    std::vector<WideChar> out(capacity, 0x7777);
    NameDecoder decoder;
    decoder.DecodeName(field.data(), static_cast<int>(field.size()),
                       field.data() + narrow.size() + 1, static_cast<int>(encoded.size()),
                       out.data(), capacity);
    return std::u16string(out.data());
}

}  // namespace

TEST(NameDecoder, ItemKinds) {
    struct Case {
        const char* label;
        std::string narrow;
        std::vector<uint8_t> encoded;
        std::u16string wide;
    } cases[] = {
        {"copy of the narrow name", "ATIFLASH.CFG", {0x01, 0xC0, 0x0A}, u"ATIFLASH.CFG"},
        // flags 00 01 10 00: low byte, high byte, two bytes, low byte
        {"single units", "????", {0x04, 0x18, 'a', 0x16, 0x3A, 0x30, 'z'}, u"a\u0416\u303Az"},
        {"corrected copy",
         "ABCDEFG",
         {0x01, 0xC0, 0x85, 0x20},
         u"\u0161\u0162\u0163\u0164\u0165\u0166\u0167"},
        // copy 2 units, then corrected copy of 3 with C = 0x10: "ab" + 0x04 (0x10 + 'c'..'e')
        {"copy then corrected", "abcde", {0x04, 0xF0, 0x00, 0x81, 0x10}, u"ab\u0473\u0474\u0475"},
        {"only the high byte", "x", {0x04}, u""},
        {"nothing", "x", {}, u""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        EXPECT_EQ(Decode(c.narrow, c.encoded), c.wide);
    }
}

TEST(NameDecoder, StopsAtCapacityWithTheLastUnitTerminating) {
    // A copy of 12 units into room for 5: four units and the terminator.
    EXPECT_EQ(Decode("ATIFLASH.CFG", {0x01, 0xC0, 0x0A}, 5), u"ATIF");
    // Single units reach the capacity the same way.
    EXPECT_EQ(Decode("", {0x00, 0x00, 'a', 'b', 'c', 'd'}, 3), u"ab");
}

TEST(NameDecoder, ReadsNothingPastItsInput) {
    // Items whose data is missing, and copies longer than the narrow name: the bytes that are not
    // there read as 0 (the copy ends the string there).
    EXPECT_EQ(Decode("ab", {0x00, 0x80, 0x41}), u"\u0041");
    EXPECT_EQ(Decode("ab", {0x00, 0x80}), u"");
    EXPECT_EQ(Decode("ab", {0x00, 0xC0, 0x7F}), u"ab");
}

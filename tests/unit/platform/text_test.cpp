// unit/platform/text_test.cpp - UTF-8 decoding, code-page round trips, comparisons and the
// multi-byte scans, and the formatter.
#include <gtest/gtest.h>

#include <cstdarg>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>

#include "platform/text.h"

namespace {

std::u16string DecodeUtf8(const std::string& bytes, int capacity = PATH_LIMIT) {
    WideChar out[PATH_LIMIT];
    out[0] = 0xFFFF;  // proves a terminator is written
    Utf8ToWide(bytes.c_str(), out, capacity);
    return std::u16string(out);
}

// Pretends the ANSI code page is a two-byte one whose lead bytes are 0x81..0x9F.
class TwoByteCodePage {
public:
    TwoByteCodePage() {
        saved = leadByteTable;
        for (int c = 0; c < 256; c++)
            leadByteTable.isLead[c] = c >= 0x81 && c <= 0x9F;
        leadByteTable.isMultiByte = true;
    }
    ~TwoByteCodePage() { leadByteTable = saved; }

private:
    LeadByteTable saved;
};

}  // namespace

TEST(Utf8ToWide, DecodesAndCutsAtTheFirstFault) {
    struct Case {
        const char* bytes;
        int capacity;
        std::u16string expected;
    };
    const Case cases[] = {
        {"A\xC3\xA9", PATH_LIMIT, u"A\u00E9"},
        {"\xE2\x82\xAC", PATH_LIMIT, u"\u20AC"},
        {"\xF0\x9F\x98\x80", PATH_LIMIT, u"\xD83D\xDE00"},  // a surrogate pair
        {"A\x80"
         "B",
         PATH_LIMIT, u"A"},               // stray continuation byte
        {"\xC3", PATH_LIMIT, u""},        // continuation missing at the end
        {"A\xE2\x82", PATH_LIMIT, u"A"},  // three-byte form cut short
        {"A\xF4\x90\x80\x80"
         "B",
         PATH_LIMIT, u"A"},                           // above 0x10FFFF
        {"A\xF8\x80\x80\x80\x80", PATH_LIMIT, u"A"},  // no five-byte forms
        {"ABCD", 3, u"AB"},                           // room for two units and the end
        {"A\xF0\x9F\x98\x80", 3, u"A"},               // a pair needs two units of room
        {"\xC0\x80"
         "B",
         PATH_LIMIT, u""},  // an overlong zero ends the string
    };
    for (const Case& c : cases)
        EXPECT_EQ(DecodeUtf8(c.bytes, c.capacity), c.expected) << c.bytes;
}

TEST(WideToUtf8, RoundTripsAndReplacesLoneSurrogates) {
    char out[16];
    EXPECT_TRUE(WideToUtf8(u"A\u00E9\xD83D\xDE00", out, sizeof out));
    EXPECT_EQ(DecodeUtf8(out), u"A\u00E9\xD83D\xDE00");
    EXPECT_TRUE(WideToUtf8(u"\xD800x", out, sizeof out));
    EXPECT_STREQ(out, "\xEF\xBF\xBDx");
    // Cut at a character boundary, terminated.
    EXPECT_FALSE(WideToUtf8(u"ab\u00E9", out, 4));
    EXPECT_STREQ(out, "ab");
}

TEST(CodePages, OemNamesReachTheAnsiPageAndComeBack) {
    // 0x82 is e acute and 0x9A U umlaut in the OEM page of both systems.
    char ansi[PATH_LIMIT];
    EXPECT_TRUE(OemToAnsi("caf\x82 \x9A", ansi, PATH_LIMIT));
    WideChar wide[PATH_LIMIT];
    ASSERT_TRUE(AnsiToWide(ansi, wide, PATH_LIMIT));
    EXPECT_EQ(std::u16string(wide), u"caf\u00E9 \u00DC");
    char oem[PATH_LIMIT];
    AnsiToOem(ansi, oem);
    EXPECT_STREQ(oem, "caf\x82 \x9A");
    EXPECT_STREQ(OemToAnsiStatic("abc"), "abc");

    // In place, as the archive reader converts names.
    char name[PATH_LIMIT] = "x\x82y";
    OemToAnsi(name, name, PATH_LIMIT);
    char expectedAnsi[PATH_LIMIT];
    OemToAnsi("x\x82y", expectedAnsi, PATH_LIMIT);
    EXPECT_STREQ(name, expectedAnsi);
    AnsiToOem(name, name);
    EXPECT_STREQ(name, "x\x82y");

    EXPECT_EQ(OemUpperChar('a'), 'A');
    EXPECT_EQ(OemUpperChar(0x82), 0x90);  // e acute to E acute
    EXPECT_EQ(OemUpperChar('1'), '1');
}

TEST(CodePages, AnsiTextBecomesUtf8CutBetweenCharacters) {
    // e acute in the ANSI page of the system, from its OEM form 0x82.
    char eAcute[8];
    OemToAnsi("\x82", eAcute, sizeof eAcute);
    const std::string ansi = std::string("caf") + eAcute;
    const struct {
        std::string text;
        int capacity;
        bool whole;
        const char* expected;
    } cases[] = {
        {"", 4, true, ""},
        {"plain 100%", 16, true, "plain 100%"},
        {ansi, 16, true, "caf\xC3\xA9"},
        {ansi + "!", 7, true, "caf\xC3\xA9!"},  // exactly fits with its terminator
        {ansi, 5, false, "caf"},                // e acute's two bytes do not fit
        {"abc", 2, false, "a"},
        {"abc", 1, false, ""},
    };
    for (const auto& c : cases) {
        char out[32];
        memset(out, 'x', sizeof out);
        EXPECT_EQ(AnsiToUtf8(c.text.c_str(), out, c.capacity), c.whole) << c.text;
        EXPECT_STREQ(out, c.expected) << c.text << " in " << c.capacity;
    }
}

TEST(Compare, CaseAndLengthRules) {
    EXPECT_EQ(CompareNoCase("ABC", "abc"), 0);
    EXPECT_EQ(CompareNoCase("abc", "abd"), -1);
    EXPECT_EQ(CompareNoCase("abd", "ABC"), 1);
    EXPECT_EQ(CompareNoCase("ab", "abc"), -1);
    EXPECT_EQ(CompareNoCaseN("DOCS\\a", "docs", 4), 0);
    EXPECT_NE(CompareNoCaseN("doc", "docs", 4), 0);  // shorter than n never counts as equal
    EXPECT_NE(CompareNoCaseN("doc", "doc", 4), 0);
    EXPECT_EQ(SameText("a", "b"), -1);
    EXPECT_EQ(SameText("b", "a"), -1);
    EXPECT_EQ(SameText("a", "a"), 0);
    EXPECT_EQ(SameTextN("abX", "abY", 2), 0);
    EXPECT_EQ(SameTextN("ab", "ab", 5), 0);
    EXPECT_EQ(SameTextN("ab", "abc", 5), -1);
    EXPECT_EQ(SameBytes("a\0b", "a\0c", 3), -1);
    EXPECT_TRUE(IsPrintableAscii("a b~"));
    EXPECT_FALSE(IsPrintableAscii("a\tb"));
    EXPECT_FALSE(IsPrintableAscii(u"caf\u00E9"));
}

TEST(MultiByte, TrailBytesAreNeverMatched) {
    TwoByteCodePage codePage;
    // 0x81 0x5C is one character whose trail byte is a backslash.
    const char text[] = "a\x81\\b\\c";
    EXPECT_EQ(FindCharMb("a\x81\\b", '\\'), nullptr);
    EXPECT_EQ(FindCharMb(text, '\\'), text + 4);
    EXPECT_EQ(FindLastCharMb(text, '\\'), text + 4);
    const char leading[] = "\\a\x81\\";
    EXPECT_EQ(FindLastCharMb(leading, '\\'), leading);
    // A lead byte right before the terminator is one character of its own.
    const char tail[] = "a\x81";
    EXPECT_EQ(NextCharPos(tail + 1), tail + 2);
    EXPECT_EQ(NextCharPos(text + 1), text + 3);
}

TEST(LittleEndianUnits, StopAfterTheTerminator) {
    uint8_t bytes[10];
    FillBytes(bytes, 0xEE, sizeof bytes);
    WideToBytesLE(u"\u0141b", bytes, 5);
    const uint8_t expected[10] = {0x41, 0x01, 'b', 0, 0, 0, 0xEE, 0xEE, 0xEE, 0xEE};
    EXPECT_EQ(SameBytes(bytes, expected, sizeof bytes), 0);
    WideChar back[5] = {9, 9, 9, 9, 9};
    BytesLEToWide(bytes, back, 5);
    EXPECT_EQ(std::u16string(back), u"\u0141b");
    EXPECT_EQ(back[3], 9);
}

TEST(PlainHelpers, BoundsAndParsing) {
    char small[4];
    EXPECT_FALSE(TextCopyBounded(small, "abcdef", sizeof small));
    EXPECT_STREQ(small, "abc");
    EXPECT_TRUE(TextAppendBounded(small, "", sizeof small));
    char copy[8] = "xxxxxxx";
    TextCopyN(copy, "ab", 2);  // no terminator when n runs out
    EXPECT_EQ(std::string(copy, 3), "abx");
    EXPECT_EQ(FindByte("abc", 0), nullptr);
    EXPECT_STREQ(FindAnyByte("path/to\\x", "\\/"), "/to\\x");
    char joined[8] = "ab";
    EXPECT_EQ(TextAppend(joined, "cd"), joined);
    EXPECT_STREQ(joined, "abcd");
    WideChar wide[3];
    EXPECT_FALSE(WideCopyBounded(wide, u"a\xD83D\xDE00", 3));  // the pair is not split
    EXPECT_EQ(std::u16string(wide), u"a");
    EXPECT_EQ(std::u16string(EmptyIfNull(nullptr)), u"");

    struct Case {
        const char* text;
        uint32_t value;
    };
    const Case cases[] = {{"", 0},   {"42", 42}, {"7x9", 7},
                          {"-3", 0}, {" 3", 0},  {"99999999999", 0xFFFFFFFF}};
    for (const Case& c : cases)
        EXPECT_EQ(ParseDecimal(c.text), c.value) << c.text;
    EXPECT_EQ(ParseDecimal(u"123a"), 123u);

    char line[FORMAT_LIMIT];
    EXPECT_EQ(FormatText(line, "%s=%d", "x", 12), 4);
    EXPECT_STREQ(line, "x=12");
}

// The byte searches stop at the terminator: a search for it finds nothing, and no byte after it is
// looked at.
TEST(PlainHelpers, ByteSearchesFindTheLastOrTheFirstOfASet) {
    struct Case {
        const char* text;
        char last;
        int lastAt;  // -1: not found
        const char* set;
        int anyAt;
    };
    const Case cases[] = {
        {"path/to\\x", '/', 4, "\\/", 4}, {"a/b/c", '/', 3, "/", 1},  {"abc", 'a', 0, "xc", 2},
        {"abc", 'c', 2, "", -1},          {"abc", 'z', -1, "yz", -1}, {"", 'a', -1, "a", -1},
        {"abc", 0, -1, "b", 1},
    };
    for (const Case& c : cases) {
        const char* last = FindLastByte(c.text, c.last);
        EXPECT_EQ(last == nullptr ? -1 : static_cast<int>(last - c.text), c.lastAt) << c.text;
        const char* any = FindAnyByte(c.text, c.set);
        EXPECT_EQ(any == nullptr ? -1 : static_cast<int>(any - c.text), c.anyAt) << c.text;
    }
    const char cut[] = {'a', 'b', 0, 'b', 0};
    EXPECT_EQ(FindLastByte(cut, 'b'), cut + 1);
}

namespace {

// FormatText is the system's own formatter; the C library's printf, which shares its language,
// is the oracle for every conversion the language has.
struct FormatCase {
    const char* format;
    std::string (*apply)(int (*print)(char*, size_t, const char*, ...), const char* format);
};

int PrintWithFormatText(char* buffer, size_t, const char* format, ...) {
    va_list args;
    va_start(args, format);
    const int length = FormatTextList(buffer, format, args);
    va_end(args);
    return length;
}

template <typename... Values>
std::string Printed(int (*print)(char*, size_t, const char*, ...), const char* format,
                    Values... values) {
    char line[FORMAT_LIMIT];
    const int length = print(line, sizeof line, format, values...);
    EXPECT_EQ(length, static_cast<int>(strlen(line))) << format;
    return line;
}

#define FORMAT_CASE(format, ...)                                                   \
    FormatCase {                                                                   \
        format, [](int (*print)(char*, size_t, const char*, ...), const char* f) { \
            return Printed(print, f, __VA_ARGS__);                                 \
        }                                                                          \
    }

const FormatCase FORMAT_CASES[] = {
    FORMAT_CASE("%s=%d", "x", 12),
    FORMAT_CASE("[%d|%i|%d]", 0, -7, INT32_MIN),
    FORMAT_CASE("[%5d|%-5d|%05d|%-05d]", -42, 42, -42, 7),
    FORMAT_CASE("[%.3d|%.0d|%8.3d|%08.3d]", 7, 0, -5, 5),
    FORMAT_CASE("[%u|%u]", 0u, 4294967295u),
    FORMAT_CASE("[%x|%X|%#x|%#X|%#x|%08x]", 255u, 48879u, 255u, 48879u, 0u, 3054u),
    FORMAT_CASE("[%ld|%lu|%lx]", -123456L, 123456UL, 0xABCDUL),
    FORMAT_CASE("[%hd|%hu]", 70000, 70000),
    FORMAT_CASE("[%c%c|%3c|%-3c]", 'o', 'k', 'r', 'l'),
    FORMAT_CASE("[%s|%8s|%-8s|%.2s|%5.1s]", "name", "name", "name", "name", "name"),
    FORMAT_CASE("100%% of %s", "files"),
};

TEST(FormatText, AgreesWithPrintfOnItsLanguage) {
    for (const FormatCase& c : FORMAT_CASES)
        EXPECT_EQ(c.apply(PrintWithFormatText, c.format), c.apply(snprintf, c.format)) << c.format;
}

TEST(FormatText, CutsAtTheLimitAndShowsWhatIsNotInTheLanguage) {
    char line[FORMAT_LIMIT];
    const std::string longName(3000, 'n');
    EXPECT_EQ(FormatText(line, "[%s]", longName.c_str()), FORMAT_LIMIT - 1);
    EXPECT_EQ(std::string(line), "[" + longName.substr(0, FORMAT_LIMIT - 2));
    EXPECT_EQ(PrintWithFormatText(line, sizeof line, "%d%s", 5, static_cast<const char*>(nullptr)),
              7);
    EXPECT_STREQ(line, "5(null)");
    // No floating values and no 64-bit sizes: such a conversion is shown and takes no value,
    // so the values after it stay in place.
    EXPECT_EQ(PrintWithFormatText(line, sizeof line, "%f|%lld|%s|%", "kept"), 14);
    EXPECT_STREQ(line, "%f|%lld|kept|%");
}

}  // namespace

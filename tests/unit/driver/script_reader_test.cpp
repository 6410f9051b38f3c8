// Tests of the script reader: line ends, the "=" split with expansion, text blocks and arguments.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "driver/script/script_reader.h"
#include "platform/memory.h"

namespace {

struct Line {
    std::string name;
    std::string value;
    bool hadEquals;
};

std::vector<Line> ReadAll(const char* script) {
    std::vector<Line> lines;
    static char name[SCRIPT_LINE_LIMIT];
    static char value[SCRIPT_LINE_LIMIT];
    bool hadEquals = false;
    const char* p = script;
    while ((p = ReadScriptLine(p, name, value, &hadEquals)) != nullptr)
        lines.push_back({name, value, hadEquals});
    return lines;
}

TEST(ReadScriptLine, LineEndsOfEveryKind) {
    // CR LF, LF, a lone CR and a CR at the very end: no character is lost, no line is invented.
    const auto lines = ReadAll("a\r\nb\nc\rd\r\n\r\ne\r");
    ASSERT_EQ(lines.size(), 6u);
    const char* names[] = {"a", "b", "c", "d", "", "e"};
    for (size_t i = 0; i < lines.size(); i++)
        EXPECT_EQ(lines[i].name, names[i]) << i;
    EXPECT_TRUE(ReadAll("").empty());
}

TEST(ReadScriptLine, FirstEqualsSplitsAndNothingIsTrimmed) {
    const auto lines = ReadAll("Path = C:\\Tools\nTitle=a=b\nSilent\nText=\n");
    ASSERT_EQ(lines.size(), 4u);
    EXPECT_EQ(lines[0].name, "Path ");
    EXPECT_EQ(lines[0].value, " C:\\Tools");
    EXPECT_EQ(lines[1].name, "Title");
    EXPECT_EQ(lines[1].value, "a=b");
    EXPECT_EQ(lines[2].name, "Silent");
    EXPECT_FALSE(lines[2].hadEquals);
    EXPECT_EQ(lines[3].value, "");
    EXPECT_TRUE(lines[3].hadEquals);
}

TEST(ReadScriptLine, WithoutValueBufferEqualsIsOrdinary) {
    char name[SCRIPT_LINE_LIMIT];
    bool hadEquals = true;
    EXPECT_NE(ReadScriptLine("Silent=1", name, nullptr, &hadEquals), nullptr);
    EXPECT_STREQ(name, "Silent=1");
    EXPECT_FALSE(hadEquals);
}

TEST(ReadScriptLine, OverlongLineIsCutAndTheNextLineIsIntact) {
    std::string script = "Title=" + std::string(6000, 'v') + "\nSilent=1";
    const auto lines = ReadAll(script.c_str());
    ASSERT_EQ(lines.size(), 2u);
    EXPECT_EQ(lines[0].name, "Title");
    EXPECT_EQ(lines[0].value.size(), static_cast<size_t>(SCRIPT_LINE_LIMIT - 1 - 6));
    EXPECT_EQ(lines[1].name, "Silent");
}

std::string Block(const char* position) {
    char* block = ReadTextBlock(position);
    std::string text = block;
    MemFree(block);
    return text;
}

TEST(ReadTextBlock, BracesTrailingSpacesAndLiteralText) {
    EXPECT_EQ(Block("{\r\nHello  \r\nWorld\r\n}\r\nSilent=1\r\n"), "Hello\r\nWorld\r\n");
    // Several opening lines are skipped; an empty line inside the block stays.
    EXPECT_EQ(Block("{\n{ more\nA\n\nB\n}rest"), "A\r\n\r\nB\r\n");
    // A "{" after text is text; block lines are never expanded; the end of the script ends it.
    EXPECT_EQ(Block("x\n{\n%TEMP%"), "x\r\n{\r\n%TEMP%\r\n");
    EXPECT_EQ(Block("}"), "");
    EXPECT_EQ(Block(nullptr), "");
}

TEST(ReadTextBlock, StopsAtTheBlockLimit) {
    std::string script;
    for (int i = 0; i < 40; i++)
        script += std::string(4000, 'a') + "\n";
    EXPECT_EQ(Block(script.c_str()).size(), static_cast<size_t>(TEXT_BLOCK_LIMIT - 1));
}

std::vector<std::string> Split(const char* value) {
    static ScriptArguments arguments;
    SplitArguments(value, arguments);
    return std::vector<std::string>(arguments, arguments + SCRIPT_ARGUMENT_COUNT);
}

struct ArgumentCase {
    const char* value;
    std::vector<std::string> expected;  // the first arguments; the rest must be empty
};

class NextArgumentTest : public ::testing::TestWithParam<ArgumentCase> {};

TEST_P(NextArgumentTest, Splits) {
    const ArgumentCase& c = GetParam();
    std::vector<std::string> expected = c.expected;
    expected.resize(SCRIPT_ARGUMENT_COUNT);
    EXPECT_EQ(Split(c.value), expected);
}

INSTANTIATE_TEST_SUITE_P(
    Values, NextArgumentTest,
    ::testing::Values(
        ArgumentCase{"a, \"b,c\" ,d", {"a", "b,c ", "d"}}, ArgumentCase{"\"\",x", {"", "x"}},
        ArgumentCase{"\"\"", {""}}, ArgumentCase{"x\"\"y", {"x\"y"}},
        ArgumentCase{"\"a\"\"b\",c", {"a\"b", "c"}},
        // A quote with no partner later in the value is an ordinary character.
        ArgumentCase{"5\" disk, b", {"5\" disk", "b"}},
        // Spaces before a comma and at the very start are kept; tabs after a comma are skipped.
        ArgumentCase{"  a ,\t\t b", {"  a ", "b"}}, ArgumentCase{"a,,c", {"a", "", "c"}},
        ArgumentCase{"1,2,3,4,5,6,7,8", {"1", "2", "3", "4", "5", "6"}}, ArgumentCase{"", {}}));

TEST(NextArgument, EndOfValue) {
    char out[SCRIPT_LINE_LIMIT] = "junk";
    EXPECT_EQ(NextArgument(nullptr, out), nullptr);
    EXPECT_STREQ(out, "");
    const char* next = NextArgument("a,", out);
    ASSERT_NE(next, nullptr);
    EXPECT_EQ(NextArgument(next, out), nullptr);
    EXPECT_STREQ(out, "");
}

}  // namespace

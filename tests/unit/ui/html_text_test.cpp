// The plain-text rendering of installer texts: HTML detection, plain text to HTML, HTML to plain.
#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>

#include "platform/memory.h"
#include "ui/html_text.h"

namespace {

const std::string STYLE = "<style>body{font-family:\"Arial\";font-size:12;}</style>";

struct Case {
    const char* input;
    const char* expected;
};

std::string TakePlain(char* plain) {
    EXPECT_NE(plain, nullptr);
    if (plain == nullptr) return {};
    std::string result(plain);
    MemFree(plain);
    return result;
}

TEST(HtmlTextTest, IsHtmlTextNeedsAClosingTagWithinReach) {
    const struct {
        std::string text;
        bool html;
    } cases[] = {
        {"Press <b>Install</b> now", true},
        {"a < b and c > d", false},                  // the only '<' is followed by a space
        {"line<br>break", false},                    // opening tags alone do not make HTML
        {"ends in </", false},                       // nothing after the slash
        {"</b", false},                              // no '>' before the end
        {"</" + std::string(17, 'x') + ">", true},   // '>' at the 19th position from '<'
        {"</" + std::string(18, 'x') + ">", false},  // one further is out of reach
        {"", false},
    };
    for (const auto& c : cases)
        EXPECT_EQ(IsHtmlText(c.text.c_str()), c.html) << c.text;
}

TEST(HtmlTextTest, TextToHtmlTurnsBlankLinesAndSpaceRunsIntoMarkup) {
    const Case cases[] = {
        {"One\r\n\r\nTwo", "One<br>Two"},  // one blank line: one <br>
        {"a\r\n\r\n\r\nb", "a<br><br>b"},  // three line breaks: two <br>
        {"a\r\nb", "a\r\nb"},              // a single line break stays
        {"end\r\n\r\n", "end<br>"},
        {"a  b", "a &nbsp;b"},
        {"a   b", "a &nbsp;&nbsp;b"},
        {"  lead", " &nbsp;lead"},  // the first space is never &nbsp;
        {"a b", "a b"},
        {"", ""},
    };
    for (const auto& c : cases) {
        // Exactly the room the caller promises, so a write past it shows under the sanitizer.
        const size_t bytes = HtmlBufferBytes(strlen(c.input));
        std::unique_ptr<char[]> buffer(new char[bytes]);
        memcpy(buffer.get(), c.input, strlen(c.input) + 1);
        TextToHtml(buffer.get());
        EXPECT_EQ(buffer.get(), STYLE + c.expected) << c.input;
    }
}

TEST(HtmlTextTest, TextToHtmlFitsItsBufferWhenEverySpaceGrows) {
    // The worst case: every space after the first becomes six bytes.
    const std::string spaces(1000, ' ');
    const size_t bytes = HtmlBufferBytes(spaces.size());
    std::unique_ptr<char[]> buffer(new char[bytes]);
    memcpy(buffer.get(), spaces.c_str(), spaces.size() + 1);
    TextToHtml(buffer.get());
    EXPECT_EQ(strlen(buffer.get()), STYLE.size() + 1 + 999 * 6);
}

TEST(HtmlTextTest, HtmlToPlainTextDropsMarkup) {
    const Case cases[] = {
        {"<p>One</p><p>Two</P>", "One\r\n\r\nTwo\r\n\r\n"},
        {"a<br>b<BR>c<br/>d<b>e</b>", "a\r\nb\r\ncde"},  // "<br/>" is some other tag
        {"<style>p { color: red }</style>Hi</b>", "Hi"},
        {"<STYLE>x</Style>Hi</b>", "Hi"},
        {"<style>never closed</b>", ""},
        {"<b>A&amp;B &copy; C & D</b>", "AB C & D"},  // entities go, a lone & stays
        {"<b>x</b>&1234567890123456789;y", "xy"},     // ';' 20 characters after '&'
        {"<b>x</b>&12345678901234567890;y", "x&12345678901234567890;y"},  // one too far
        {"<b>cut</b> here <i unfinished", "cut here "},  // '<' without '>' ends the text
        {"<b>a</b>\r\nb\r\n\r\n  c", "a b c"},           // line breaks are spaces in HTML
        {"  <HTML><body>Hi\r\nthere</body></HTML>", " Hi there"},
        {"plain\r\ntext  with &amp; kept", "plain\r\ntext with &amp; kept"},  // not HTML
        {"", ""},
    };
    for (const auto& c : cases)
        EXPECT_EQ(TakePlain(HtmlToPlainText(c.input)), c.expected) << c.input;
}

TEST(HtmlTextTest, RenderPlainTextShowsPlainAndHtmlTextsAlike) {
    const Case cases[] = {
        // Text lines joined with "<br>" by the installer script.
        {"Welcome.<br>Second piece", "Welcome.\r\nSecond piece"},
        // A plain text: a blank line is one line break, single breaks and space runs one space.
        {"One\r\ntwo\r\n\r\nThree  four", "One two\r\nThree four"},
        {"a\r\n\r\n\r\nb", "a\r\n\r\nb"},
        {"You agree.\r\nSecond line.\r\n", "You agree. Second line. "},
        {"<ul><li>Press <b>Install</b> now.</li><br><br> <li>Then wait.</lI></ul>",
         "Press Install now.\r\n\r\n Then wait."},
        {"", ""},
    };
    for (const auto& c : cases)
        EXPECT_EQ(TakePlain(RenderPlainText(c.input)), c.expected) << c.input;
}

}  // namespace

// ui/html_text.cpp - the plain-text rendering of installer and license texts written in HTML.
//
// Every scan stops at the terminator: a lookahead for ';', '>' or "</style>" never reads past
// the end of the text, and an unfinished tag simply removes the rest. The rendering is never
// longer than its input ("</p>" gives four bytes for four, "<br>" two for four), so one block of
// the input's length plus the terminator holds it.
#include "ui/html_text.h"

#include <cstdint>

#include "platform/memory.h"
#include "platform/text.h"

namespace {

constexpr char STYLE_BLOCK[] = "<style>body{font-family:\"Arial\";font-size:12;}</style>";
constexpr char NO_BREAK_SPACE[] = "&nbsp;";
constexpr char LINE_BREAK_TAG[] = "<br>";
// How far past the slash of "</" the '>' of a closing tag may lie.
constexpr int CLOSING_TAG_REACH = 18;
// How far past the '&' the ';' of an entity may lie.
constexpr int ENTITY_REACH = 20;

// True when text begins with tag, compared without regard to ASCII case. The terminator of text
// differs from every character of tag, so the comparison never runs past it.
bool StartsWithTag(const char* text, const char* tag) {
    for (; *tag != '\0'; text++, tag++)
        if (AsciiUpper(*text) != AsciiUpper(*tag)) return false;
    return true;
}

bool IsLineBreakPair(const char* p) {
    return p[0] == '\r' && p[1] == '\n';
}

char* AppendText(char* out, const char* text) {
    while (*text != '\0')
        *out++ = *text++;
    return out;
}

// The position after the ';' that ends the entity starting at '&' p, or null when none follows.
const char* EntityEnd(const char* p) {
    for (int i = 1; i <= ENTITY_REACH && p[i] != '\0'; i++)
        if (p[i] == ';') return p + i + 1;
    return nullptr;
}

// The position after the tag starting at '<' p: after "</style>" for a style element, after
// the next '>' for any other tag, at the terminator when the tag does not end.
const char* SkipTag(const char* p) {
    if (StartsWithTag(p, "<style>")) {
        for (p += 7; *p != '\0'; p++)
            if (StartsWithTag(p, "</style>")) return p + 8;
        return p;
    }
    while (*p != '\0' && *p != '>')
        p++;
    return *p == '>' ? p + 1 : p;
}

}  // namespace

size_t HtmlBufferBytes(size_t textLength) {
    if (textLength > (SIZE_MAX - 256) / 6) return 0;
    return textLength * 6 + 256;
}

bool IsHtmlText(const char* text) {
    for (const char* p = text; *p != '\0'; p++) {
        if (p[0] != '<' || p[1] != '/') continue;
        for (int i = 2; i <= CLOSING_TAG_REACH + 1 && p[i] != '\0'; i++)
            if (p[i] == '>') return true;
    }
    return false;
}

void TextToHtml(char* buffer) {
    const size_t workBytes = HtmlBufferBytes(TextLength(buffer));
    if (workBytes == 0) return;
    HeapOwner<char> work(static_cast<char*>(MemAlloc(workBytes)));
    if (!work) return;

    // Worst case: the style block, six bytes for every input byte and the terminator, which is
    // well inside six times the length plus 256.
    char* out = AppendText(work.Get(), STYLE_BLOCK);
    const char* p = buffer;
    while (*p != '\0') {
        if (IsLineBreakPair(p) && IsLineBreakPair(p + 2)) {
            // A blank line: every line break after the first of the run becomes one "<br>".
            for (p += 2; IsLineBreakPair(p); p += 2)
                out = AppendText(out, LINE_BREAK_TAG);
        } else if (*p == ' ' && p != buffer && p[-1] == ' ') {
            out = AppendText(out, NO_BREAK_SPACE);
            p++;
        } else {
            *out++ = *p++;
        }
    }
    *out = '\0';
    TextCopy(buffer, work.Get());
}

char* HtmlToPlainText(const char* text) {
    char* plain = static_cast<char*>(MemAlloc(TextLength(text) + 1));
    if (plain == nullptr) return nullptr;
    const bool isHtml = IsHtmlText(text);

    char* out = plain;
    auto endsWithSpace = [&] { return out != plain && out[-1] == ' '; };
    const char* p = text;
    while (*p != '\0') {
        const char c = *p;
        if (c == '<') {
            if (StartsWithTag(p, "</p>"))
                out = AppendText(out, "\r\n\r\n");
            else if (StartsWithTag(p, "<br>"))
                out = AppendText(out, "\r\n");
            p = SkipTag(p);
        } else if (isHtml && (c == '\r' || c == '\n')) {
            if (!endsWithSpace()) *out++ = ' ';
            p++;
        } else if (isHtml && c == '&' && EntityEnd(p) != nullptr) {
            p = EntityEnd(p);
        } else {
            if (c != ' ' || !endsWithSpace()) *out++ = c;
            p++;
        }
    }
    *out = '\0';
    return plain;
}

char* RenderPlainText(const char* text) {
    const size_t bufferBytes = HtmlBufferBytes(TextLength(text));
    if (bufferBytes == 0) return nullptr;
    HeapOwner<char> buffer(static_cast<char*>(MemAlloc(bufferBytes)));
    if (!buffer) return nullptr;
    TextCopy(buffer.Get(), text);
    if (!IsHtmlText(buffer.Get())) TextToHtml(buffer.Get());
    return HtmlToPlainText(buffer.Get());
}

// ui/html_text.h - the plain-text rendering of installer and license texts written in HTML.
//
// Texts are narrow (ANSI code page) and null-terminated. A text counts as HTML when it holds a
// closing tag; a plain text is first turned into HTML, so both kinds reach the text window through
// the same rendering: tags vanish, "</p>" and "<br>" become line breaks, entities vanish and runs
// of white space collapse to one space.
#pragma once

#include <cstddef>

// The room TextToHtml needs for a text of textLength bytes: six times the length plus 256 bytes.
// Zero when that does not fit in a size_t.
size_t HtmlBufferBytes(size_t textLength);

// True when somewhere a '<' is followed directly by '/' and a '>' lies within the 18 characters
// after that slash (not beyond the end of the text).
bool IsHtmlText(const char* text);

// Turns the plain text in buffer into HTML in place: a style block first, each run of k line
// breaks (k >= 2, CR LF each) into k - 1 "<br>", a space after a space into "&nbsp;". buffer must
// hold HtmlBufferBytes(strlen(buffer)) bytes. Leaves the text as it is when memory is short.
void TextToHtml(char* buffer);

// A new string (from MemAlloc, freed by the caller) with the text as it reads without its markup;
// null when memory is short.
char* HtmlToPlainText(const char* text);

// What the text window shows for an installer or license text: a copy of text, turned into HTML
// unless it already is, rendered by HtmlToPlainText. From MemAlloc, freed by the caller; null
// when memory is short (the window then keeps what it holds).
char* RenderPlainText(const char* text);

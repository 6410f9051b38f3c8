// platform/text.h - string primitives and the code-page conversions that names travel through.
//
// Narrow text is NUL-terminated bytes in the ANSI code page (UTF-8 on Linux); wide text is
// NUL-terminated UTF-16 units. Narrow names inside archives use the OEM code page (code page 437 on
// Linux). Lengths and capacities are counted in the string's own units; a capacity includes the
// terminator. No function here allocates.
#pragma once

#include <cstdarg>
#include <cstddef>
#include <cstdint>

#include "platform/base.h"

// Which bytes start a two-byte character in the ANSI code page. Filled once at process start by
// FillLeadByteTable, before any scan runs; never changed afterwards.
struct LeadByteTable {
    bool isLead[256];
    // The ANSI code page has characters of more than one byte; only then do scans step by character.
    bool isMultiByte;
};
extern LeadByteTable leadByteTable;

void FillLeadByteTable();

// Two bytes on if p holds a lead byte whose trail byte is not the terminator, else one byte on.
const char* NextCharPos(const char* p);
inline char* NextCharPos(char* p) { return const_cast<char*>(NextCharPos(static_cast<const char*>(p))); }
// Byte c at a character start (a trail byte never matches); null if absent.
const char* FindCharMb(const char* text, char c);
const char* FindLastCharMb(const char* text, char c);
// The character-wise form when the code page is multi-byte, the byte-wise one otherwise.
const char* FindCharScan(const char* text, char c);
const char* FindLastCharScan(const char* text, char c);
inline char* FindCharScan(char* text, char c) {
    return const_cast<char*>(FindCharScan(static_cast<const char*>(text), c));
}
inline char* FindLastCharScan(char* text, char c) {
    return const_cast<char*>(FindLastCharScan(static_cast<const char*>(text), c));
}

// ---- Code pages --------------------------------------------------------------------------------

// The Windows headers define AnsiToOem and OemToAnsi as macros for their own functions; include
// them before this header so that the names below stay ours.
#ifdef AnsiToOem
#undef AnsiToOem
#endif
#ifdef OemToAnsi
#undef OemToAnsi
#endif

// ANSI to OEM. src and dst may be the same buffer; the result is never longer than the source.
// Characters the OEM code page lacks become '?'.
void AnsiToOem(const char* src, char* dst);
// OEM to ANSI into dst of dstBytes; may work in place. On Linux the result can be longer than the
// source: it is cut at a character boundary to fit. False when it had to be cut.
bool OemToAnsi(const char* src, char* dst, int dstBytes);
// OEM to ANSI into one static buffer of PATH_LIMIT bytes that each call overwrites (used to show
// an archived name in a message at once).
const char* OemToAnsiStatic(const char* src);
// The upper case of one OEM-coded character.
uint8_t OemUpperChar(uint8_t c);

// UTF-16 to ANSI; false when the conversion failed or did not fit (dst then holds what was made,
// always terminated if dstBytes > 0).
bool WideToAnsi(const WideChar* src, char* dst, int dstBytes);
// ANSI to UTF-16; false when it did not fit (dst terminated if dstUnits > 0).
bool AnsiToWide(const char* src, WideChar* dst, int dstUnits);
// ANSI to UTF-8, for a text of at most FORMAT_LIMIT - 1 bytes (a formatted line). Cut at a
// character boundary when room ends; false then. dst is always terminated if dstBytes > 0.
bool AnsiToUtf8(const char* src, char* dst, int dstBytes);
// UTF-8 to UTF-16. Never fails: the result is cut at the first invalid sequence, at a code point
// above 0x10FFFF, or where room ends; at most dstUnits - 1 units of text are written, then a 0.
void Utf8ToWide(const char* src, WideChar* dst, int dstUnits);
// UTF-16 to UTF-8; an unpaired surrogate becomes U+FFFD. Cut at a character boundary when room
// ends; false then. dst is always terminated if dstBytes > 0.
bool WideToUtf8(const WideChar* src, char* dst, int dstBytes);
// Stores up to count units of src as little-endian byte pairs, stopping after the 0 unit.
uint8_t* WideToBytesLE(const WideChar* src, uint8_t* dst, int count);
// Builds up to count units from little-endian byte pairs, stopping after a 0 unit.
WideChar* BytesLEToWide(const uint8_t* src, WideChar* dst, int count);

// ---- Comparison --------------------------------------------------------------------------------

// Case-insensitive order of two narrow strings: -1, 0 or 1.
int CompareNoCase(const char* a, const char* b);
// The same over the first n characters. A string shorter than n never compares equal.
int CompareNoCaseN(const char* a, const char* b, int n);
// 0 if byte-for-byte equal, -1 otherwise (no ordering).
int SameText(const char* a, const char* b);
// 0 if the first n bytes are equal or both strings end equal before n, -1 otherwise.
int SameTextN(const char* a, const char* b, int n);
// 0 if n bytes are equal, -1 otherwise.
int SameBytes(const void* a, const void* b, size_t n);
// Every byte (unit) in 32..127.
bool IsPrintableAscii(const char* text);
bool IsPrintableAscii(const WideChar* text);
// ASCII upper case of one byte; other bytes unchanged.
inline char AsciiUpper(char c) { return c >= 'a' && c <= 'z' ? static_cast<char>(c - 32) : c; }
// Upper case of one byte as a character of the ANSI code page (on Linux, where a byte above 127 is
// part of a UTF-8 sequence, ASCII only).
char AnsiUpperChar(char c);

// ---- Plain helpers -----------------------------------------------------------------------------

size_t TextLength(const char* text);
char* TextCopy(char* dst, const char* src);
// Copies at most n bytes, stopping after the terminator; adds none when n runs out first.
char* TextCopyN(char* dst, const char* src, size_t n);
// Copies into a buffer of dstBytes and always terminates (if dstBytes > 0); false if src was cut.
// The cut never splits a character of a multi-byte code page.
bool TextCopyBounded(char* dst, const char* src, size_t dstBytes);
char* TextAppend(char* dst, const char* src);
// Appends into a buffer of dstBytes holding a terminated string; false if src was cut.
bool TextAppendBounded(char* dst, const char* src, size_t dstBytes);
// Byte-wise searches. A search for 0 finds nothing.
const char* FindByte(const char* text, char c);
const char* FindLastByte(const char* text, char c);
// The first byte of text that occurs in set; null if none.
const char* FindAnyByte(const char* text, const char* set);
inline char* FindByte(char* text, char c) { return const_cast<char*>(FindByte(static_cast<const char*>(text), c)); }
inline char* FindLastByte(char* text, char c) {
    return const_cast<char*>(FindLastByte(static_cast<const char*>(text), c));
}
void FillBytes(void* dst, uint8_t value, size_t n);
void CopyBytes(void* dst, const void* src, size_t n);
// Ranges may overlap.
void MoveBytes(void* dst, const void* src, size_t n);

size_t WideLength(const WideChar* text);
WideChar* WideCopy(WideChar* dst, const WideChar* src);
WideChar* WideCopyN(WideChar* dst, const WideChar* src, size_t n);
bool WideCopyBounded(WideChar* dst, const WideChar* src, size_t dstUnits);
WideChar* WideAppend(WideChar* dst, const WideChar* src);
const WideChar* FindUnit(const WideChar* text, WideChar c);
const WideChar* FindLastUnit(const WideChar* text, WideChar c);
const WideChar* FindAnyUnit(const WideChar* text, const WideChar* set);
inline WideChar* FindUnit(WideChar* text, WideChar c) {
    return const_cast<WideChar*>(FindUnit(static_cast<const WideChar*>(text), c));
}
inline WideChar* FindLastUnit(WideChar* text, WideChar c) {
    return const_cast<WideChar*>(FindLastUnit(static_cast<const WideChar*>(text), c));
}
// A null wide string reads as the empty one.
inline const WideChar* EmptyIfNull(const WideChar* text) { return text != nullptr ? text : u""; }

inline bool IsDigit(int c) { return c >= '0' && c <= '9'; }
// Decimal digits only (no sign, no spaces), stopping at the first non-digit; empty gives 0.
// Values beyond 32 bits saturate at 0xFFFFFFFF.
uint32_t ParseDecimal(const char* text);
uint32_t ParseDecimal(const WideChar* text);

// ---- Formatted output --------------------------------------------------------------------------

// Longest result of FormatText, terminator included (the Windows formatter's own limit).
constexpr int FORMAT_LIMIT = 1024;
// Formats into buffer (at least FORMAT_LIMIT bytes, or large enough for the result) and returns
// the length, at most FORMAT_LIMIT - 1. The format language is what wsprintf and printf share:
// %s %c %d %u %x %X %%, flags, widths, precision and the l prefix; no 64-bit or floating values.
int FormatText(char* buffer, const char* format, ...)
#if defined(__GNUC__) && !defined(__MINGW32__)
    __attribute__((format(printf, 2, 3)))
#endif
    ;
// FormatText with the arguments in a list.
int FormatTextList(char* buffer, const char* format, va_list args);

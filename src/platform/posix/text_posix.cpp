// platform/posix/text_posix.cpp - code pages on Linux: ANSI is UTF-8, OEM is code page 437.
#include <cstdarg>
#include <cstdio>
#include <cstring>

#include "platform/text.h"

// Unicode of the code page 437 bytes 0x80..0xFF (the lower half is ASCII).
static const uint16_t OEM_HIGH_HALF[128] = {
    0x00C7, 0x00FC, 0x00E9, 0x00E2, 0x00E4, 0x00E0, 0x00E5, 0x00E7,
    0x00EA, 0x00EB, 0x00E8, 0x00EF, 0x00EE, 0x00EC, 0x00C4, 0x00C5,
    0x00C9, 0x00E6, 0x00C6, 0x00F4, 0x00F6, 0x00F2, 0x00FB, 0x00F9,
    0x00FF, 0x00D6, 0x00DC, 0x00A2, 0x00A3, 0x00A5, 0x20A7, 0x0192,
    0x00E1, 0x00ED, 0x00F3, 0x00FA, 0x00F1, 0x00D1, 0x00AA, 0x00BA,
    0x00BF, 0x2310, 0x00AC, 0x00BD, 0x00BC, 0x00A1, 0x00AB, 0x00BB,
    0x2591, 0x2592, 0x2593, 0x2502, 0x2524, 0x2561, 0x2562, 0x2556,
    0x2555, 0x2563, 0x2551, 0x2557, 0x255D, 0x255C, 0x255B, 0x2510,
    0x2514, 0x2534, 0x252C, 0x251C, 0x2500, 0x253C, 0x255E, 0x255F,
    0x255A, 0x2554, 0x2569, 0x2566, 0x2560, 0x2550, 0x256C, 0x2567,
    0x2568, 0x2564, 0x2565, 0x2559, 0x2558, 0x2552, 0x2553, 0x256B,
    0x256A, 0x2518, 0x250C, 0x2588, 0x2584, 0x258C, 0x2590, 0x2580,
    0x03B1, 0x00DF, 0x0393, 0x03C0, 0x03A3, 0x03C3, 0x00B5, 0x03C4,
    0x03A6, 0x0398, 0x03A9, 0x03B4, 0x221E, 0x03C6, 0x03B5, 0x2229,
    0x2261, 0x00B1, 0x2265, 0x2264, 0x2320, 0x2321, 0x00F7, 0x2248,
    0x00B0, 0x2219, 0x00B7, 0x221A, 0x207F, 0x00B2, 0x25A0, 0x00A0,
};

// UTF-8 has no lead byte that a path scan could confuse: every byte of a multi-byte character is
// 0x80 or above, so the byte-wise scans are exact and the table stays empty.
void FillLeadByteTable() {
    for (bool& isLead : leadByteTable.isLead) isLead = false;
    leadByteTable.isMultiByte = false;
}

static uint32_t OemToCodePoint(uint8_t c) { return c < 0x80 ? c : OEM_HIGH_HALF[c - 0x80]; }

// The code page 437 byte of a code point, '?' if it has none.
static uint8_t CodePointToOem(uint32_t codePoint) {
    if (codePoint < 0x80) return static_cast<uint8_t>(codePoint);
    for (int i = 0; i < 128; i++) {
        if (OEM_HIGH_HALF[i] == codePoint) return static_cast<uint8_t>(0x80 + i);
    }
    return '?';
}

static int Utf8Length(uint32_t codePoint) { return codePoint < 0x80 ? 1 : codePoint < 0x800 ? 2 : 3; }

// Decodes one UTF-8 character at p; an invalid sequence yields U+FFFD for its first byte.
static uint32_t DecodeUtf8(const uint8_t*& p) {
    uint8_t b = *p++;
    if (b < 0x80) return b;
    int extra = b >= 0xF0 && b <= 0xF7 ? 3 : b >= 0xE0 && b <= 0xEF ? 2 : b >= 0xC0 && b <= 0xDF ? 1 : -1;
    if (extra < 0) return 0xFFFD;
    uint32_t codePoint = b & (0x3F >> extra);
    for (int i = 0; i < extra; i++) {
        if ((p[i] & 0xC0) != 0x80) return 0xFFFD;
        codePoint = (codePoint << 6) | (p[i] & 0x3F);
    }
    p += extra;
    return codePoint;
}

void AnsiToOem(const char* src, char* dst) {
    // Every UTF-8 character becomes one byte, so the output never overtakes the input.
    const uint8_t* in = reinterpret_cast<const uint8_t*>(src);
    char* out = dst;
    while (*in != 0) *out++ = static_cast<char>(CodePointToOem(DecodeUtf8(in)));
    *out = 0;
}

bool OemToAnsi(const char* src, char* dst, int dstBytes) {
    if (dstBytes <= 0) return false;
    const uint8_t* in = reinterpret_cast<const uint8_t*>(src);
    // First the length that fits, then the conversion from the back: the output is never shorter
    // than the input, so writing backwards also works in place.
    size_t count = 0;
    size_t outLength = 0;
    for (; in[count] != 0; count++) {
        int length = Utf8Length(OemToCodePoint(in[count]));
        if (outLength + length > static_cast<size_t>(dstBytes - 1)) break;
        outLength += length;
    }
    bool complete = in[count] == 0;
    size_t out = outLength;
    dst[out] = 0;
    while (count > 0) {
        uint32_t codePoint = OemToCodePoint(in[--count]);
        if (codePoint < 0x80) {
            dst[--out] = static_cast<char>(codePoint);
        } else if (codePoint < 0x800) {
            dst[--out] = static_cast<char>(0x80 | (codePoint & 0x3F));
            dst[--out] = static_cast<char>(0xC0 | (codePoint >> 6));
        } else {
            dst[--out] = static_cast<char>(0x80 | (codePoint & 0x3F));
            dst[--out] = static_cast<char>(0x80 | ((codePoint >> 6) & 0x3F));
            dst[--out] = static_cast<char>(0xE0 | (codePoint >> 12));
        }
    }
    return complete;
}

uint8_t OemUpperChar(uint8_t c) {
    uint32_t codePoint = OemToCodePoint(c);
    uint32_t upper = codePoint;
    if (codePoint >= 'a' && codePoint <= 'z') {
        upper = codePoint - 32;
    } else if (codePoint >= 0xE0 && codePoint <= 0xFE && codePoint != 0xF7) {
        upper = codePoint - 32;  // Latin-1 letters
    }
    uint8_t oem = CodePointToOem(upper);
    return oem == '?' && upper != '?' ? c : oem;
}

bool WideToAnsi(const WideChar* src, char* dst, int dstBytes) { return WideToUtf8(src, dst, dstBytes); }

bool AnsiToUtf8(const char* src, char* dst, int dstBytes) {
    if (dstBytes <= 0) return false;
    size_t length = TextLength(src);
    const bool complete = length < static_cast<size_t>(dstBytes);
    if (!complete) {
        length = static_cast<size_t>(dstBytes - 1);
        while (length > 0 && (static_cast<uint8_t>(src[length]) & 0xC0) == 0x80)
            length--;
    }
    memmove(dst, src, length);
    dst[length] = 0;
    return complete;
}

bool AnsiToWide(const char* src, WideChar* dst, int dstUnits) {
    if (dstUnits <= 0) return false;
    const uint8_t* in = reinterpret_cast<const uint8_t*>(src);
    int used = 0;
    while (*in != 0) {
        uint32_t codePoint = DecodeUtf8(in);
        int units = codePoint > 0xFFFF ? 2 : 1;
        if (codePoint > 0x10FFFF) codePoint = 0xFFFD;
        if (used + units > dstUnits - 1) {
            dst[used] = 0;
            return false;
        }
        if (units == 2) {
            dst[used++] = static_cast<WideChar>(0xD800 + ((codePoint - 0x10000) >> 10));
            dst[used++] = static_cast<WideChar>(0xDC00 + (codePoint & 0x3FF));
        } else {
            dst[used++] = static_cast<WideChar>(codePoint);
        }
    }
    dst[used] = 0;
    return true;
}

char AnsiUpperChar(char c) { return AsciiUpper(c); }

static int FoldAscii(uint8_t c) { return c >= 'a' && c <= 'z' ? c - 32 : c; }

int CompareNoCase(const char* a, const char* b) {
    const uint8_t* x = reinterpret_cast<const uint8_t*>(a);
    const uint8_t* y = reinterpret_cast<const uint8_t*>(b);
    for (;; x++, y++) {
        int difference = FoldAscii(*x) - FoldAscii(*y);
        if (difference != 0) return difference < 0 ? -1 : 1;
        if (*x == 0) return 0;
    }
}

int CompareNoCaseN(const char* a, const char* b, int n) {
    const uint8_t* x = reinterpret_cast<const uint8_t*>(a);
    const uint8_t* y = reinterpret_cast<const uint8_t*>(b);
    for (int i = 0; i < n; i++) {
        int difference = FoldAscii(x[i]) - FoldAscii(y[i]);
        if (difference != 0) return difference < 0 ? -1 : 1;
        // Both ended before n characters: equal text, but too short to count as equal.
        if (x[i] == 0) return -1;
    }
    return 0;
}

// platform/text.cpp - the string primitives and the conversions that need no system call.
#include "platform/text.h"

#include <cstring>

// Being a global, it starts zeroed: until FillLeadByteTable runs, no byte is a lead and every scan
// goes byte by byte.
LeadByteTable leadByteTable;

// ---- Multi-byte scanning -----------------------------------------------------------------------

const char* NextCharPos(const char* p) {
    // A lead byte right before the terminator steps only one byte, so a caller's loop stops on the
    // 0 instead of running past it.
    if (leadByteTable.isLead[static_cast<uint8_t>(*p)] && p[1] != 0) return p + 2;
    return p + 1;
}

const char* FindCharMb(const char* text, char c) {
    // Stepping by character keeps the test on character starts, so a trail byte that equals c is
    // skipped rather than reported.
    for (const char* p = text; *p != 0; p = NextCharPos(p)) {
        if (*p == c) return p;
    }
    return nullptr;
}

const char* FindLastCharMb(const char* text, char c) {
    const char* found = nullptr;
    for (const char* p = text; *p != 0; p = NextCharPos(p)) {
        if (*p == c) found = p;
    }
    return found;
}

const char* FindCharScan(const char* text, char c) {
    // isMultiByte, set by FillLeadByteTable, picks the scan; on a single-byte code page the byte
    // search gives the same answer.
    return leadByteTable.isMultiByte ? FindCharMb(text, c) : FindByte(text, c);
}

const char* FindLastCharScan(const char* text, char c) {
    return leadByteTable.isMultiByte ? FindLastCharMb(text, c) : FindLastByte(text, c);
}

// ---- UTF-8 and UTF-16 --------------------------------------------------------------------------

static bool IsContinuation(uint8_t b) {
    return (b & 0xC0) == 0x80;
}

// Each lead byte fixes how many continuation bytes must follow; a stray continuation byte, a lead
// above 0xF7 or a sequence missing a continuation byte ends the text there.
void Utf8ToWide(const char* src, WideChar* dst, int dstUnits) {
    if (dstUnits <= 0) return;
    const uint8_t* in = reinterpret_cast<const uint8_t*>(src);
    int used = 0;
    const int textRoom = dstUnits - 1;
    while (*in != 0) {
        uint8_t b = *in++;
        uint32_t codePoint;
        if (b < 0x80) {
            codePoint = b;
        } else if (b >= 0xC0 && b <= 0xDF) {
            if (!IsContinuation(in[0])) break;
            codePoint = (uint32_t(b & 0x1F) << 6) | (in[0] & 0x3F);
            in += 1;
        } else if (b >= 0xE0 && b <= 0xEF) {
            // The terminator is not a continuation byte, so in[1] is only read when in[0] was one.
            if (!IsContinuation(in[0]) || !IsContinuation(in[1])) break;
            codePoint = (uint32_t(b & 0x0F) << 12) | (uint32_t(in[0] & 0x3F) << 6) | (in[1] & 0x3F);
            in += 2;
        } else if (b >= 0xF0 && b <= 0xF7) {
            if (!IsContinuation(in[0]) || !IsContinuation(in[1]) || !IsContinuation(in[2])) break;
            codePoint = (uint32_t(b & 0x07) << 18) | (uint32_t(in[0] & 0x3F) << 12) |
                        (uint32_t(in[1] & 0x3F) << 6) | (in[2] & 0x3F);
            in += 3;
        } else {
            break;
        }
        // Room is checked after decoding, so the text ends before the first character that does
        // not fit whole. With dstUnits 3 (two units of text), "a" then U+1F600 gives just "a":
        // after 'a' used is 1, and the pair needs used + 1 < 2.
        if (used >= textRoom) break;
        if (codePoint <= 0xFFFF) {
            dst[used++] = static_cast<WideChar>(codePoint);
        } else {
            if (used + 1 >= textRoom || codePoint > 0x10FFFF) break;
            dst[used++] = static_cast<WideChar>(0xD800 + ((codePoint - 0x10000) >> 10));
            dst[used++] = static_cast<WideChar>(0xDC00 + (codePoint & 0x3FF));
        }
    }
    dst[used] = 0;
}

bool WideToUtf8(const WideChar* src, char* dst, int dstBytes) {
    if (dstBytes <= 0) return false;
    int used = 0;
    for (const WideChar* p = src; *p != 0; p++) {
        uint32_t codePoint = *p;
        // p[1] can be read because p[0] is not the terminator; a high surrogate followed by a low
        // one merges into one code point above 0xFFFF, and both units are consumed.
        if (codePoint >= 0xD800 && codePoint <= 0xDBFF && p[1] >= 0xDC00 && p[1] <= 0xDFFF) {
            codePoint = 0x10000 + ((codePoint - 0xD800) << 10) + (p[1] - 0xDC00);
            p++;
        } else if (codePoint >= 0xD800 && codePoint <= 0xDFFF) {
            codePoint = 0xFFFD;
        }
        uint8_t bytes[4];
        int length;
        if (codePoint < 0x80) {
            bytes[0] = static_cast<uint8_t>(codePoint);
            length = 1;
        } else if (codePoint < 0x800) {
            bytes[0] = static_cast<uint8_t>(0xC0 | (codePoint >> 6));
            bytes[1] = static_cast<uint8_t>(0x80 | (codePoint & 0x3F));
            length = 2;
        } else if (codePoint < 0x10000) {
            bytes[0] = static_cast<uint8_t>(0xE0 | (codePoint >> 12));
            bytes[1] = static_cast<uint8_t>(0x80 | ((codePoint >> 6) & 0x3F));
            bytes[2] = static_cast<uint8_t>(0x80 | (codePoint & 0x3F));
            length = 3;
        } else {
            bytes[0] = static_cast<uint8_t>(0xF0 | (codePoint >> 18));
            bytes[1] = static_cast<uint8_t>(0x80 | ((codePoint >> 12) & 0x3F));
            bytes[2] = static_cast<uint8_t>(0x80 | ((codePoint >> 6) & 0x3F));
            bytes[3] = static_cast<uint8_t>(0x80 | (codePoint & 0x3F));
            length = 4;
        }
        // A character is written only if all its bytes fit before the terminator. With dstBytes 4,
        // "é€" keeps "é" (two bytes) and stops at the euro sign, since 2 + 3 > 3, returning false.
        if (used + length > dstBytes - 1) {
            dst[used] = 0;
            return false;
        }
        memcpy(dst + used, bytes, length);
        used += length;
    }
    dst[used] = 0;
    return true;
}

uint8_t* WideToBytesLE(const WideChar* src, uint8_t* dst, int count) {
    for (int i = 0; i < count; i++) {
        // The byte order is spelled out, so the stored pairs do not depend on the host's order;
        // the 0 unit is stored too before the loop stops.
        dst[2 * i] = static_cast<uint8_t>(src[i] & 0xFF);
        dst[2 * i + 1] = static_cast<uint8_t>(src[i] >> 8);
        if (src[i] == 0) break;
    }
    return dst;
}

WideChar* BytesLEToWide(const uint8_t* src, WideChar* dst, int count) {
    for (int i = 0; i < count; i++) {
        dst[i] = static_cast<WideChar>(src[2 * i] | (src[2 * i + 1] << 8));
        if (dst[i] == 0) break;
    }
    return dst;
}

const char* OemToAnsiStatic(const char* src) {
    // One buffer for all callers: the pointer from an earlier call now shows the newest name. A
    // name too long for PATH_LIMIT bytes comes back shortened with no sign of it.
    static char oemNameBuffer[PATH_LIMIT];
    OemToAnsi(src, oemNameBuffer, PATH_LIMIT);
    return oemNameBuffer;
}

// ---- Comparison --------------------------------------------------------------------------------

int SameText(const char* a, const char* b) {
    return strcmp(a, b) == 0 ? 0 : -1;
}

int SameTextN(const char* a, const char* b, int n) {
    // A count of zero or less compares nothing and counts as equal.
    return n <= 0 || strncmp(a, b, static_cast<size_t>(n)) == 0 ? 0 : -1;
}

int SameBytes(const void* a, const void* b, size_t n) {
    return memcmp(a, b, n) == 0 ? 0 : -1;
}

bool IsPrintableAscii(const char* text) {
    for (const uint8_t* p = reinterpret_cast<const uint8_t*>(text); *p != 0; p++) {
        if (*p < 32 || *p > 127) return false;
    }
    return true;
}

bool IsPrintableAscii(const WideChar* text) {
    for (const WideChar* p = text; *p != 0; p++) {
        if (*p < 32 || *p > 127) return false;
    }
    return true;
}

// ---- Plain helpers -----------------------------------------------------------------------------

size_t TextLength(const char* text) {
    return strlen(text);
}

char* TextCopy(char* dst, const char* src) {
    return strcpy(dst, src);
}

char* TextCopyN(char* dst, const char* src, size_t n) {
    for (size_t i = 0; i < n; i++) {
        dst[i] = src[i];
        if (src[i] == 0) break;
    }
    return dst;
}

// The length of the longest prefix of text of at most limit bytes that ends on a character
// boundary.
static size_t FittingLength(const char* text, size_t limit) {
    size_t length = 0;
    while (text[length] != 0) {
        // With a multi-byte code page the next boundary may be two bytes on. For limit 3 and text
        // 'a', a two-byte character, 'b': length goes 1, then 3, and the step to 4 exceeds the
        // limit, so 3 is returned.
        size_t next = leadByteTable.isMultiByte
                          ? static_cast<size_t>(NextCharPos(text + length) - text)
                          : length + 1;
        if (next > limit) break;
        length = next;
    }
    return length;
}

bool TextCopyBounded(char* dst, const char* src, size_t dstBytes) {
    // With no room at all nothing is written, and only an empty source counts as complete.
    if (dstBytes == 0) return src[0] == 0;
    size_t length = FittingLength(src, dstBytes - 1);
    memmove(dst, src, length);
    dst[length] = 0;
    return src[length] == 0;
}

char* TextAppend(char* dst, const char* src) {
    TextCopy(dst + strlen(dst), src);
    return dst;
}

bool TextAppendBounded(char* dst, const char* src, size_t dstBytes) {
    size_t used = strlen(dst);
    // dst already fills its stated size: nothing is appended, and the result is true only if there
    // was nothing to append.
    if (used >= dstBytes) return src[0] == 0;
    return TextCopyBounded(dst + used, src, dstBytes - used);
}

const char* FindByte(const char* text, char c) {
    // strchr would find the terminator when c is 0; the explicit test keeps the rule that a search
    // for 0 finds nothing.
    return c == 0 ? nullptr : strchr(text, c);
}

const char* FindLastByte(const char* text, char c) {
    const char* last = nullptr;
    if (c == 0) return last;
    for (; *text != 0; text++) {
        if (*text == c) last = text;
    }
    return last;
}

const char* FindAnyByte(const char* text, const char* set) {
    for (; *text != 0; text++) {
        if (strchr(set, *text) != nullptr) return text;
    }
    return nullptr;
}

void FillBytes(void* dst, uint8_t value, size_t n) {
    memset(dst, value, n);
}

void CopyBytes(void* dst, const void* src, size_t n) {
    memcpy(dst, src, n);
}

void MoveBytes(void* dst, const void* src, size_t n) {
    memmove(dst, src, n);
}

size_t WideLength(const WideChar* text) {
    size_t length = 0;
    while (text[length] != 0)
        length++;
    return length;
}

WideChar* WideCopy(WideChar* dst, const WideChar* src) {
    size_t i = 0;
    do {
        dst[i] = src[i];
    } while (src[i++] != 0);
    return dst;
}

WideChar* WideCopyN(WideChar* dst, const WideChar* src, size_t n) {
    for (size_t i = 0; i < n; i++) {
        dst[i] = src[i];
        if (src[i] == 0) break;
    }
    return dst;
}

bool WideCopyBounded(WideChar* dst, const WideChar* src, size_t dstUnits) {
    if (dstUnits == 0) return src[0] == 0;
    size_t i = 0;
    for (; i + 1 < dstUnits && src[i] != 0; i++)
        dst[i] = src[i];
    // A surrogate pair is not split by the cut.
    bool cut = src[i] != 0;
    // Drops a high surrogate whose partner was lost to the cut. With dstUnits 3 and src 'A', high,
    // low: 'A' and the high unit are copied, the cut is seen, i drops to 1, and dst holds "A".
    if (cut && i > 0 && dst[i - 1] >= 0xD800 && dst[i - 1] <= 0xDBFF) i--;
    dst[i] = 0;
    return !cut;
}

WideChar* WideAppend(WideChar* dst, const WideChar* src) {
    WideCopy(dst + WideLength(dst), src);
    return dst;
}

const WideChar* FindUnit(const WideChar* text, WideChar c) {
    if (c == 0) return nullptr;
    for (; *text != 0; text++) {
        if (*text == c) return text;
    }
    return nullptr;
}

const WideChar* FindLastUnit(const WideChar* text, WideChar c) {
    const WideChar* found = nullptr;
    if (c == 0) return nullptr;
    for (; *text != 0; text++) {
        if (*text == c) found = text;
    }
    return found;
}

const WideChar* FindAnyUnit(const WideChar* text, const WideChar* set) {
    for (; *text != 0; text++) {
        if (FindUnit(set, *text) != nullptr) return text;
    }
    return nullptr;
}

template <typename Char>
static uint32_t ParseDigits(const Char* text) {
    // A 64-bit total checked after each digit: it never exceeds 0xFFFFFFFF before the multiply, so
    // 0xFFFFFFFF * 10 + 9 still fits. "4294967296" saturates at its last digit.
    uint64_t value = 0;
    for (; IsDigit(*text); text++) {
        value = value * 10 + static_cast<uint64_t>(*text - '0');
        if (value > 0xFFFFFFFFu) return 0xFFFFFFFFu;
    }
    return static_cast<uint32_t>(value);
}

uint32_t ParseDecimal(const char* text) {
    return ParseDigits(text);
}

uint32_t ParseDecimal(const WideChar* text) {
    return ParseDigits(text);
}

// ---- Formatted output --------------------------------------------------------------------------
//
// One formatter for both systems, for the language that text.h names. The module can use neither
// the Windows formatter (it lives in user32, which a silent installation never loads: loading it
// is most of the start of a windowed program under Wine, bench/install_bench.sh, 2026-12-13) nor
// the C library's (its floating and wide formatting would add about 22 KiB to the module).

namespace {

// Collects the result in buffer; length counts the bytes kept and stays at most FORMAT_LIMIT - 1,
// leaving the last byte for the terminator FormatTextList writes.
struct FormatOutput {
    char* buffer;
    int length;

    // Everything past FORMAT_LIMIT - 1 characters is dropped.
    void Put(char c) {
        if (length < FORMAT_LIMIT - 1) buffer[length++] = c;
    }
    void Repeat(char c, int count) {
        for (int i = 0; i < count; i++)
            Put(c);
    }
    void Append(const char* text, int count) {
        for (int i = 0; i < count; i++)
            Put(text[i]);
    }
};

// A decimal number of the format (width or precision), capped far above any useful value.
int ReadFormatNumber(const char*& at) {
    int value = 0;
    while (IsDigit(*at)) {
        // Digits past the cap are still consumed so the parse ends after the number: "99999" stops
        // growing at 9999 and returns FORMAT_LIMIT.
        if (value < FORMAT_LIMIT) value = value * 10 + (*at - '0');
        at++;
    }
    return value < FORMAT_LIMIT ? value : FORMAT_LIMIT;
}

// The digits of value in base 10 or 16 at the end of digits; returns where they begin.
char* FormatDigits(unsigned long value, unsigned base, bool upper, char* end) {
    const char* const symbols = upper ? "0123456789ABCDEF" : "0123456789abcdef";
    char* at = end;
    // Zero yields no digits at all; the caller's one-digit minimum then prints the single 0 as a
    // leading zero, and a precision of 0 prints nothing, as printf does.
    while (value != 0) {
        *--at = symbols[value % base];
        value /= base;
    }
    return at;
}

}  // namespace

int FormatText(char* buffer, const char* format, ...) {
    va_list args;
    va_start(args, format);
    int length = FormatTextList(buffer, format, args);
    va_end(args);
    return length;
}

int FormatTextList(char* buffer, const char* format, va_list args) {
    FormatOutput out = {buffer, 0};
    for (const char* at = format; *at != 0; at++) {
        if (*at != '%') {
            out.Put(*at);
            continue;
        }
        // Remembers where the '%' was so that an unknown conversion can be written back unchanged.
        const char* const conversion = at++;
        bool left = false;
        bool zeros = false;
        bool alternate = false;
        // Flags may come in any order and repeat; a '0' here is taken as a flag, before the width
        // is read.
        for (;; at++) {
            if (*at == '-') {
                left = true;
            } else if (*at == '0') {
                zeros = true;
            } else if (*at == '#') {
                alternate = true;
            } else {
                break;
            }
        }
        const int width = ReadFormatNumber(at);
        int precision = -1;
        if (*at == '.') {
            at++;
            precision = ReadFormatNumber(at);
        }
        // Only one size letter is taken: in "%lld" the second l becomes the conversion, which is
        // unknown, so "%ll" is copied and the d follows as plain text, with no argument taken.
        const bool isLong = *at == 'l';
        const bool isShort = *at == 'h';
        if (isLong || isShort) at++;

        // The converted value: prefix (sign or 0x), leading zeros, then text.
        char digits[3 * sizeof(unsigned long) + 2];
        // Each byte of an unsigned long adds fewer than three decimal digits, so this holds any
        // value in base 10 or 16, and also the single byte of %c.
        char* const digitsEnd = digits + sizeof digits;
        const char* text = nullptr;
        int textLength = 0;
        const char* prefix = "";
        int leadingZeros = 0;
        switch (*at) {
        case '%':
            out.Put('%');
            continue;
        case 'c':
            digits[0] = static_cast<char>(va_arg(args, int));
            text = digits;
            textLength = 1;
            break;
        case 's': {
            text = va_arg(args, const char*);
            // A null string prints as "(null)" instead of being read.
            if (text == nullptr) text = "(null)";
            const int limit = precision >= 0 ? precision : FORMAT_LIMIT;
            while (textLength < limit && text[textLength] != 0)
                textLength++;
            break;
        }
        case 'd':
        case 'i':
        case 'u':
        case 'x':
        case 'X': {
            const bool isSigned = *at == 'd' || *at == 'i';
            unsigned long magnitude;
            if (isSigned) {
                long value = isLong ? va_arg(args, long) : va_arg(args, int);
                // %h narrows to short first: 70000 with %hd prints 4464.
                if (isShort) value = static_cast<short>(value);
                if (value < 0) prefix = "-";
                // Negating in unsigned arithmetic gives the magnitude of the most negative long
                // without signed overflow.
                magnitude = value < 0 ? 0UL - static_cast<unsigned long>(value)
                                      : static_cast<unsigned long>(value);
            } else {
                magnitude = isLong ? va_arg(args, unsigned long) : va_arg(args, unsigned);
                if (isShort) magnitude = static_cast<unsigned short>(magnitude);
            }
            const bool hex = *at == 'x' || *at == 'X';
            // The 0x prefix needs # and a nonzero value; with # a zero still prints as plain 0.
            if (hex && alternate && magnitude != 0) prefix = *at == 'x' ? "0x" : "0X";
            text = FormatDigits(magnitude, hex ? 16 : 10, *at == 'X', digitsEnd);
            textLength = static_cast<int>(digitsEnd - text);
            // Without a precision a value has at least one digit; with one, at least that many.
            const int minimum = precision >= 0 ? precision : 1;
            if (textLength < minimum) leadingZeros = minimum - textLength;
            const int used = static_cast<int>(strlen(prefix)) + leadingZeros + textLength;
            // Zero padding fills the width between prefix and digits, only when not left-aligned
            // and without a precision: "%#08x" of 255 gives prefix 0x, digits ff, used 4, so four
            // zeros make 0x0000ff.
            if (zeros && !left && precision < 0 && width > used) leadingZeros += width - used;
            break;
        }
        default:
            // Not in the language: the conversion stays as it was written, and takes no value.
            if (*at == 0) at--;
            out.Append(conversion, static_cast<int>(at - conversion) + 1);
            continue;
        }
        const int prefixLength = static_cast<int>(strlen(prefix));
        // When the value is wider than the width, padding is negative and Repeat writes nothing.
        const int padding = width - prefixLength - leadingZeros - textLength;
        if (!left) out.Repeat(' ', padding);
        out.Append(prefix, prefixLength);
        out.Repeat('0', leadingZeros);
        out.Append(text, textLength);
        if (left) out.Repeat(' ', padding);
    }
    // out.length never exceeds FORMAT_LIMIT - 1, so the terminator stays inside a buffer of
    // FORMAT_LIMIT bytes.
    buffer[out.length] = 0;
    return out.length;
}

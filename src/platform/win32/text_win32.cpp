// platform/win32/text_win32.cpp - code pages and comparison through the Windows calls.
//
// Only kernel32's: user32 has the same conversions (CharToOem, OemToCharBuff, CharUpper), but a
// silent installation never loads user32, whose start is most of the start of a windowed program
// under Wine (bench/install_bench.sh, 2026-12-13). Text goes from one code page to the other
// through UTF-16, as user32 itself converts it.
#include <windows.h>

#include "platform/text.h"

namespace {

// count bytes of src in code page from into dst (dstBytes, no terminator added) in code page to;
// the bytes written. Names and single characters only: at most PATH_LIMIT units in between.
int Recode(UINT from, UINT to, const char* src, int count, char* dst, int dstBytes) {
    if (count <= 0 || dstBytes <= 0) return 0;
    WCHAR wide[PATH_LIMIT];
    const int units = MultiByteToWideChar(from, 0, src, count, wide, PATH_LIMIT);
    if (units == 0) return 0;
    return WideCharToMultiByte(to, 0, wide, units, dst, dstBytes, nullptr, nullptr);
}

// The upper case of a one-byte character of codePage; the character itself when it has none (or is
// the first byte of two).
char UpperCharIn(UINT codePage, char c) {
    WCHAR wide;
    if (MultiByteToWideChar(codePage, MB_ERR_INVALID_CHARS, &c, 1, &wide, 1) != 1) return c;
    WCHAR upper;
    if (LCMapStringW(LOCALE_USER_DEFAULT, LCMAP_UPPERCASE, &wide, 1, &upper, 1) != 1) return c;
    char back;
    if (WideCharToMultiByte(codePage, 0, &upper, 1, &back, 1, nullptr, nullptr) != 1) return c;
    return back;
}

}  // namespace

void FillLeadByteTable() {
    CPINFO info;
    const bool known = GetCPInfo(CP_ACP, &info) != 0;
    leadByteTable.isMultiByte = known && info.MaxCharSize > 1;
    for (bool& isLead : leadByteTable.isLead)
        isLead = false;
    if (!known) return;
    // The code page's lead-byte ranges: pairs of first and last byte, up to a zero pair.
    for (int i = 0; i + 1 < MAX_LEADBYTES && info.LeadByte[i] != 0; i += 2) {
        for (int c = info.LeadByte[i]; c <= info.LeadByte[i + 1]; c++)
            leadByteTable.isLead[c] = true;
    }
}

void AnsiToOem(const char* src, char* dst) {
    const int length = static_cast<int>(TextLength(src));
    dst[Recode(CP_ACP, CP_OEMCP, src, length, dst, length)] = 0;
}

bool OemToAnsi(const char* src, char* dst, int dstBytes) {
    if (dstBytes <= 0) return false;
    // OEM and ANSI text of one code-page family have the same length in bytes.
    size_t length = TextLength(src);
    bool complete = length < static_cast<size_t>(dstBytes);
    const int count = static_cast<int>(complete ? length : static_cast<size_t>(dstBytes - 1));
    dst[Recode(CP_OEMCP, CP_ACP, src, count, dst, count)] = 0;
    return complete;
}

uint8_t OemUpperChar(uint8_t c) {
    return static_cast<uint8_t>(UpperCharIn(CP_OEMCP, static_cast<char>(c)));
}

bool WideToAnsi(const WideChar* src, char* dst, int dstBytes) {
    if (dstBytes <= 0) return false;
    int result = WideCharToMultiByte(CP_ACP, 0, reinterpret_cast<LPCWSTR>(src), -1, dst, dstBytes,
                                     nullptr, nullptr);
    // A result that did not fit is left unterminated by the system.
    if (result == 0) dst[dstBytes - 1] = 0;
    return result != 0;
}

bool AnsiToWide(const char* src, WideChar* dst, int dstUnits) {
    if (dstUnits <= 0) return false;
    int result = MultiByteToWideChar(CP_ACP, 0, src, -1, reinterpret_cast<LPWSTR>(dst), dstUnits);
    if (result == 0) dst[dstUnits - 1] = 0;
    return result != 0;
}

bool AnsiToUtf8(const char* src, char* dst, int dstBytes) {
    if (dstBytes <= 0) return false;
    WideChar wide[FORMAT_LIMIT];
    const bool whole = AnsiToWide(src, wide, FORMAT_LIMIT);
    return WideToUtf8(wide, dst, dstBytes) && whole;
}

char AnsiUpperChar(char c) {
    return UpperCharIn(CP_ACP, c);
}

int CompareNoCase(const char* a, const char* b) {
    return CompareStringA(LOCALE_USER_DEFAULT, NORM_IGNORECASE | SORT_STRINGSORT, a, -1, b, -1) - 2;
}

// The length of text up to n bytes, without reading past its terminator.
static int BoundedLength(const char* text, int n) {
    int length = 0;
    while (length < n && text[length] != 0)
        length++;
    return length;
}

int CompareNoCaseN(const char* a, const char* b, int n) {
    // CompareStringA with a count of n would read past a shorter string's terminator; both counts
    // are cut at the terminator instead, and a string shorter than n never compares equal.
    int lengthA = BoundedLength(a, n);
    int lengthB = BoundedLength(b, n);
    int order = CompareStringA(LOCALE_USER_DEFAULT, NORM_IGNORECASE | SORT_STRINGSORT, a, lengthA,
                               b, lengthB) -
                2;
    if (order == 0 && (lengthA < n || lengthB < n)) return lengthA > lengthB ? 1 : -1;
    return order;
}

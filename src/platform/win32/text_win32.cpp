// platform/win32/text_win32.cpp - code pages, comparison and formatting through the Windows calls.
#include <windows.h>

#include "platform/text.h"

void FillLeadByteTable() {
    CPINFO info;
    leadByteTable.isMultiByte = GetCPInfo(CP_ACP, &info) && info.MaxCharSize > 1;
    for (int c = 0; c < 256; c++) leadByteTable.isLead[c] = IsDBCSLeadByte(static_cast<BYTE>(c)) != 0;
}

void AnsiToOem(const char* src, char* dst) { CharToOemA(src, dst); }

bool OemToAnsi(const char* src, char* dst, int dstBytes) {
    if (dstBytes <= 0) return false;
    // OEM and ANSI text of one code-page family have the same length in bytes.
    size_t length = TextLength(src);
    bool complete = length < static_cast<size_t>(dstBytes);
    DWORD count = static_cast<DWORD>(complete ? length : static_cast<size_t>(dstBytes - 1));
    OemToCharBuffA(src, dst, count);
    dst[count] = 0;
    return complete;
}

uint8_t OemUpperChar(uint8_t c) {
    char oem[2] = {static_cast<char>(c), 0};
    char ansi[2] = {0, 0};
    OemToCharBuffA(oem, ansi, 1);
    CharUpperBuffA(ansi, 1);
    CharToOemBuffA(ansi, oem, 1);
    return static_cast<uint8_t>(oem[0]);
}

bool WideToAnsi(const WideChar* src, char* dst, int dstBytes) {
    if (dstBytes <= 0) return false;
    int result = WideCharToMultiByte(CP_ACP, 0, reinterpret_cast<LPCWSTR>(src), -1, dst, dstBytes, nullptr, nullptr);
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
    // CharUpperA takes a single character in the low word of its pointer argument.
    return static_cast<char>(reinterpret_cast<uintptr_t>(CharUpperA(reinterpret_cast<LPSTR>(static_cast<uintptr_t>(static_cast<uint8_t>(c))))));
}

int CompareNoCase(const char* a, const char* b) {
    return CompareStringA(LOCALE_USER_DEFAULT, NORM_IGNORECASE | SORT_STRINGSORT, a, -1, b, -1) - 2;
}

// The length of text up to n bytes, without reading past its terminator.
static int BoundedLength(const char* text, int n) {
    int length = 0;
    while (length < n && text[length] != 0) length++;
    return length;
}

int CompareNoCaseN(const char* a, const char* b, int n) {
    // CompareStringA with a count of n would read past a shorter string's terminator; both counts
    // are cut at the terminator instead, and a string shorter than n never compares equal.
    int lengthA = BoundedLength(a, n);
    int lengthB = BoundedLength(b, n);
    int order = CompareStringA(LOCALE_USER_DEFAULT, NORM_IGNORECASE | SORT_STRINGSORT, a, lengthA, b, lengthB) - 2;
    if (order == 0 && (lengthA < n || lengthB < n)) return lengthA > lengthB ? 1 : -1;
    return order;
}

int FormatText(char* buffer, const char* format, ...) {
    va_list args;
    va_start(args, format);
    int length = FormatTextList(buffer, format, args);
    va_end(args);
    return length;
}

// The system's formatter instead of the C library's: the module formats no floating values, and
// the C library's printf brings about 22 KiB of float and wide-text formatting into it.
int FormatTextList(char* buffer, const char* format, va_list args) {
    int length = wvsprintfA(buffer, format, args);
    if (length < 0) {
        buffer[0] = 0;
        return 0;
    }
    return length;
}

// driver/script/expand_environment.cpp - replaces %NAME% references in script values.
//
// The module asks Windows, so that the expansion is the one users know from the shell; the host
// build (unit tests) follows the same rules with getenv.
#include "driver/script/expand_environment.h"

#include <cstring>

#ifdef _WIN32
#include <windows.h>
#else
#include <cstdlib>
#endif

#ifdef _WIN32

namespace {

void CopyCut(const char* text, char* out, int outSize) {
    int length = 0;
    while (text[length] != '\0' && length < outSize - 1) {
        out[length] = text[length];
        length++;
    }
    out[length] = '\0';
}

}  // namespace

void ExpandEnvironment(const char* text, char* out, int outSize) {
    // 32767 characters is the most an expansion can produce; the result is then cut to outSize.
    static char expanded[32768];
    const DWORD needed = ExpandEnvironmentStringsA(text, expanded, sizeof(expanded));
    if (needed == 0 || needed > sizeof(expanded)) {
        CopyCut(text, out, outSize);
        return;
    }
    CopyCut(expanded, out, outSize);
}

#else

void ExpandEnvironment(const char* text, char* out, int outSize) {
    int length = 0;
    auto put = [&](const char* piece, size_t count) {
        for (size_t i = 0; i < count && length < outSize - 1; i++)
            out[length++] = piece[i];
    };
    const char* p = text;
    while (*p != '\0') {
        const char* close = *p == '%' ? strchr(p + 1, '%') : nullptr;
        if (close == nullptr || close == p + 1) {
            put(p, 1);
            p++;
            continue;
        }
        char name[256];
        const size_t nameLength = static_cast<size_t>(close - p - 1);
        const char* value = nullptr;
        if (nameLength < sizeof(name)) {
            memcpy(name, p + 1, nameLength);
            name[nameLength] = '\0';
            value = getenv(name);
        }
        if (value == nullptr) {
            // Windows keeps an unknown reference and goes on at its closing percent sign.
            put(p, static_cast<size_t>(close - p));
            p = close;
            continue;
        }
        put(value, strlen(value));
        p = close + 1;
    }
    out[length] = '\0';
}

#endif

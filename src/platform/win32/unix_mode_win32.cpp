// platform/win32/unix_mode_win32.cpp - Windows keeps only the attribute word of Unix entries.
#include "platform/unix_mode.h"

void ApplyUnixMode(const char*, const WideChar*, uint32_t) {}

bool SystemHasUnixModes() {
    return false;
}

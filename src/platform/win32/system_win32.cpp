// platform/win32/system_win32.cpp - system facts and the clock on Windows.
#include <windows.h>

#include "platform/system.h"

char ShownPathSeparator() { return '\\'; }

int NtPlatformMajor() {
    // Asked once. Both start as zero, as all of the module's static state does: a non-zero start
    // value would cost the module a data section of its own.
    static bool asked;
    static int major;
    if (!asked) {
        OSVERSIONINFOA info;
        info.dwOSVersionInfoSize = sizeof(info);
        major = GetVersionExA(&info) && info.dwPlatformId == VER_PLATFORM_WIN32_NT
                    ? static_cast<int>(info.dwMajorVersion)
                    : 0;
        asked = true;
    }
    return major;
}

uint32_t TickCountMs() { return GetTickCount(); }

void SleepMs(uint32_t milliseconds) { Sleep(milliseconds); }

// platform/win32/system_win32.cpp - system facts and the clock on Windows.
#include <windows.h>

#include "platform/system.h"

char ShownPathSeparator() { return '\\'; }

int NtPlatformMajor() {
    // Asked once; -1 means not yet asked.
    static int major = -1;
    if (major < 0) {
        OSVERSIONINFOA info;
        info.dwOSVersionInfoSize = sizeof(info);
        major = GetVersionExA(&info) && info.dwPlatformId == VER_PLATFORM_WIN32_NT
                    ? static_cast<int>(info.dwMajorVersion)
                    : 0;
    }
    return major;
}

uint32_t TickCountMs() { return GetTickCount(); }

void SleepMs(uint32_t milliseconds) { Sleep(milliseconds); }

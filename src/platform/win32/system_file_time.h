// platform/win32/system_file_time.h - FileTime to and from the system's FILETIME, which counts the
// same 100-ns ticks since 1601 in two 32-bit halves.
#pragma once

#include <windows.h>

#include "platform/file_times.h"

inline FILETIME ToSystem(FileTime value) {
    FILETIME result;
    result.dwLowDateTime = static_cast<DWORD>(value);
    result.dwHighDateTime = static_cast<DWORD>(value >> 32);
    return result;
}

inline FileTime FromSystem(const FILETIME& value) {
    return static_cast<FileTime>(value.dwHighDateTime) << 32 | value.dwLowDateTime;
}

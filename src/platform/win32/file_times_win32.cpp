// platform/win32/file_times_win32.cpp - local time conversions through the system's time zone.
#include <windows.h>

#include "platform/file_times.h"
#include "platform/win32/system_file_time.h"

// The UTC time is turned into local parts through the system's time zone; when a conversion fails
// the fields keep their old values.
void CalendarTime::FromFileTime(FileTime utc) {
    FILETIME utcTime = ToSystem(utc);
    FILETIME localTime;
    SYSTEMTIME parts;
    if (!FileTimeToLocalFileTime(&utcTime, &localTime) || !FileTimeToSystemTime(&localTime, &parts)) return;
    year = parts.wYear;
    month = parts.wMonth;
    day = parts.wDay;
    hour = parts.wHour;
    minute = parts.wMinute;
    second = parts.wSecond;
    weekday = parts.wDayOfWeek;
    yearDay = DayOfYear(year, month, day);
    parts.wMilliseconds = 0;
    FILETIME wholeSecond;
    SystemTimeToFileTime(&parts, &wholeSecond);
    // The part below a second, in 100 ns units, is taken from the low words alone: local
    // 12:00:05.3 less 12:00:05.0 leaves 3000000.
    remainder = static_cast<int32_t>(localTime.dwLowDateTime - wholeSecond.dwLowDateTime);
}

// The local parts plus remainder go back to UTC; weekday and yearDay are not read, and 0 comes
// back when either conversion fails.
FileTime CalendarTime::ToFileTime() const {
    SYSTEMTIME parts = {};
    parts.wYear = static_cast<WORD>(year);
    parts.wMonth = static_cast<WORD>(month);
    parts.wDay = static_cast<WORD>(day);
    parts.wHour = static_cast<WORD>(hour);
    parts.wMinute = static_cast<WORD>(minute);
    parts.wSecond = static_cast<WORD>(second);
    FILETIME localTime;
    if (!SystemTimeToFileTime(&parts, &localTime)) return 0;
    FILETIME localWithRemainder = ToSystem(FromSystem(localTime) + static_cast<FileTime>(remainder));
    FILETIME utcTime;
    if (!LocalFileTimeToFileTime(&localWithRemainder, &utcTime)) return 0;
    return FromSystem(utcTime);
}

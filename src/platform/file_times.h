// platform/file_times.h - the local calendar time of every file time, and its conversions.
//
// A FileTime counts 100-ns ticks since 1601-01-01 UTC, the value of the Windows FILETIME. A
// CalendarTime is local time; its conversions go through the system's time zone.
#pragma once

#include <cstdint>

using FileTime = uint64_t;

struct CalendarTime {
    int32_t year = 0;  // full year; 0 means the time is unset
    int32_t month = 0;  // 1..12
    int32_t day = 0;  // 1..31
    int32_t hour = 0;
    int32_t minute = 0;
    int32_t second = 0;
    int32_t remainder = 0;  // below one second, in 100-ns units
    int32_t weekday = 0;  // 0 (Sunday)..6
    int32_t yearDay = 0;  // day of the year from 0

    bool IsSet() const { return year != 0; }
    // From a UTC file time; fills all nine fields.
    void FromFileTime(FileTime utc);
    // To a UTC file time.
    FileTime ToFileTime() const;
    // From a DOS date and time word pair (date in the high half); weekday and yearDay are not set.
    void FromDosTime(uint32_t dosTime);
    // The DOS date and time word pair; a year outside 1980..2107 is clamped into that range.
    uint32_t ToDosTime() const;
};

bool IsLeapYear(int32_t year);
// Days since January 1 (from 0) of the given date; month 1..12.
int32_t DayOfYear(int32_t year, int32_t month, int32_t day);
// True when the argument is given and its year is not 0.
inline bool IsTimePresent(const CalendarTime* time) { return time != nullptr && time->IsSet(); }

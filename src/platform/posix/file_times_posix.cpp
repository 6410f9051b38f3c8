// platform/posix/file_times_posix.cpp - local time conversions through the C library's time zone.
#include <time.h>

#include "platform/file_times.h"
#include "platform/posix/unix_time.h"

// Drops the sub-second ticks, shifts the count from the 1601 epoch to the Unix one and lets
// localtime_r apply the C library's time zone; if that conversion fails, every field keeps its old
// value.
void CalendarTime::FromFileTime(FileTime utc) {
    time_t seconds = static_cast<time_t>(static_cast<int64_t>(utc / FILE_TICKS_PER_SECOND) - UNIX_EPOCH_SECONDS_FROM_1601);
    struct tm local;
    if (localtime_r(&seconds, &local) == nullptr) return;
    year = local.tm_year + 1900;
    month = local.tm_mon + 1;
    day = local.tm_mday;
    hour = local.tm_hour;
    minute = local.tm_min;
    second = local.tm_sec;
    weekday = local.tm_wday;
    yearDay = DayOfYear(year, month, day);
    // The dropped ticks are kept so that ToFileTime can put back the exact stamp.
    remainder = static_cast<int32_t>(utc % FILE_TICKS_PER_SECOND);
}

FileTime CalendarTime::ToFileTime() const {
    struct tm local = {};
    local.tm_year = year - 1900;
    local.tm_mon = month - 1;
    local.tm_mday = day;
    local.tm_hour = hour;
    local.tm_min = minute;
    local.tm_sec = second;
    // -1 lets mktime decide whether daylight saving applies; a result before 1601 comes back as 0.
    local.tm_isdst = -1;
    int64_t seconds = static_cast<int64_t>(mktime(&local)) + UNIX_EPOCH_SECONDS_FROM_1601;
    if (seconds < 0) return 0;
    return static_cast<FileTime>(seconds) * FILE_TICKS_PER_SECOND + static_cast<FileTime>(remainder);
}

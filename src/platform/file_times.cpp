// platform/file_times.cpp - calendar rules and the DOS time format.
#include "platform/file_times.h"

// Gregorian rule: 2024 and 2000 are leap years, 1900 is not.
bool IsLeapYear(int32_t year) { return year % 4 == 0 && (year % 100 != 0 || year % 400 == 0); }

int32_t DayOfYear(int32_t year, int32_t month, int32_t day) {
    static const int32_t MONTH_DAYS[12] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    // Counting starts at 0, so January 1 gives 0. For 1 March 2024 the loop adds 31 and 28, and
    // the leap day makes it 60.
    int32_t days = day - 1;
    for (int32_t m = 1; m < month && m <= 12; m++) days += MONTH_DAYS[m - 1];
    if (month > 2 && IsLeapYear(year)) days++;
    return days;
}

void CalendarTime::FromDosTime(uint32_t dosTime) {
    // Seconds are stored halved in five bits, so DOS times move in two-second steps.
    second = static_cast<int32_t>(dosTime & 0x1F) * 2;
    minute = static_cast<int32_t>((dosTime >> 5) & 0x3F);
    hour = static_cast<int32_t>((dosTime >> 11) & 0x1F);
    day = static_cast<int32_t>((dosTime >> 16) & 0x1F);
    month = static_cast<int32_t>((dosTime >> 21) & 0x0F);
    year = static_cast<int32_t>(dosTime >> 25) + 1980;
    remainder = 0;
}

uint32_t CalendarTime::ToDosTime() const {
    // Seven bits hold the years 1980 to 2107. The other fields are masked to their widths, not
    // range-checked.
    int32_t dosYear = year < 1980 ? 0 : year > 2107 ? 127 : year - 1980;
    return static_cast<uint32_t>(dosYear) << 25 | static_cast<uint32_t>(month & 0x0F) << 21 |
           static_cast<uint32_t>(day & 0x1F) << 16 | static_cast<uint32_t>(hour & 0x1F) << 11 |
           static_cast<uint32_t>(minute & 0x3F) << 5 | static_cast<uint32_t>((second / 2) & 0x1F);
}

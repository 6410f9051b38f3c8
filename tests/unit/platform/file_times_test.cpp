// unit/platform/file_times_test.cpp - DOS times, calendar fields and file time round trips.
#include <gtest/gtest.h>

#include "platform/file_times.h"

TEST(CalendarTime, FromDosTime) {
    CalendarTime time;
    time.FromDosTime(0x00210000);
    EXPECT_EQ(time.year, 1980);
    EXPECT_EQ(time.month, 1);
    EXPECT_EQ(time.day, 1);
    EXPECT_EQ(time.hour, 0);
    EXPECT_EQ(time.second, 0);

    time.FromDosTime(0x4A2E6A3D);  // 2017-01-14 13:17:58
    EXPECT_EQ(time.year, 2017);
    EXPECT_EQ(time.month, 1);
    EXPECT_EQ(time.day, 14);
    EXPECT_EQ(time.hour, 13);
    EXPECT_EQ(time.minute, 17);
    EXPECT_EQ(time.second, 58);
    EXPECT_EQ(time.remainder, 0);
    // A DOS time holds no sub-second part, so remainder is 0 and converting back gives the same
    // value.
    EXPECT_EQ(time.ToDosTime(), 0x4A2E6A3Du);
    EXPECT_FALSE(CalendarTime().IsSet());
}

TEST(CalendarTime, LeapYearsAndDaysOfTheYear) {
    EXPECT_TRUE(IsLeapYear(2000));
    EXPECT_FALSE(IsLeapYear(1900));
    EXPECT_TRUE(IsLeapYear(2024));
    EXPECT_FALSE(IsLeapYear(2023));
    // DayOfYear counts from 0: 1 March 2023 follows 31 + 28 days, giving 59, and a leap year adds
    // one.
    EXPECT_EQ(DayOfYear(2023, 3, 1), 59);
    EXPECT_EQ(DayOfYear(2024, 3, 1), 60);
    EXPECT_EQ(DayOfYear(2024, 2, 29), 59);
    EXPECT_EQ(DayOfYear(2023, 12, 31), 364);
}

TEST(CalendarTime, FileTimeRoundTripsKeepTheRemainder) {
    // Noon values stay clear of daylight-saving switches in every time zone.
    CalendarTime noon;
    noon.FromDosTime(0x58836000);  // 2024-04-03 12:00:00
    const FileTime whole = noon.ToFileTime();
    // The offsets, up to 9999999, are kept whole in remainder and leave every calendar field at
    // noon on the same day.
    const FileTime cases[] = {whole, whole + 5000000, whole + 1, whole + 9999999};
    for (FileTime value : cases) {
        CalendarTime time;
        // Each value goes through the calendar fields and back, and must return unchanged.
        time.FromFileTime(value);
        EXPECT_EQ(time.ToFileTime(), value);
        EXPECT_EQ(time.remainder, static_cast<int32_t>(value - whole));
        EXPECT_EQ(time.year, 2024);
        EXPECT_EQ(time.month, 4);
        EXPECT_EQ(time.hour, 12);
        // Zero-based day of the year: 31 + 29 + 31 days before April, plus 2, giving 93.
        EXPECT_EQ(time.yearDay, 31 + 29 + 31 + 2);
        EXPECT_EQ(time.weekday, 3);  // a Wednesday
    }
}

// Local calendar time as the energy ledger sees it: the hour a reading falls
// in, and the day and month around it. Keys are plain integers that sort in
// time order: hour 2024050113 (yyyymmddhh), day 20240501, month 202405.
#pragma once

#include <cstdint>

namespace mxt {

// Wall-clock local time, broken down (month 1..12, day 1..31, hour 0..23).
struct LocalTime {
    int year = 1970;
    int month = 1;
    int day = 1;
    int hour = 0;
    int minute = 0;
    int second = 0;
    int millisecond = 0;
};

using HourKey = int64_t;

HourKey HourKeyOf(const LocalTime& t);
HourKey MakeHourKey(int year, int month, int day, int hour);
// Milliseconds since the start of the hour `t` falls in.
int64_t MsIntoHour(const LocalTime& t);

inline int DayOf(HourKey hour) {
    return static_cast<int>(hour / 100);
}
inline int MonthOf(int day) {
    return day / 100;
}

int DaysInMonth(int year, int month);
// Days since 1970-01-01 of a civil date (proleptic Gregorian), and the
// weekday of such a day (0 Monday .. 6 Sunday).
int64_t DaysFromCivil(int year, int month, int day);
int WeekdayOfDays(int64_t days);
// The calendar day before / the month before (20240301 -> 20240229,
// 202401 -> 202312).
int PreviousDay(int day);
int PreviousMonth(int month);
int NextDay(int day);

// True for an hour more than a day after `now`: a clock set to a wrong date,
// or a mistyped row. Such an hour is kept but never taken for the present.
bool IsFarAhead(HourKey hour, HourKey now);

// True for a key of a real hour (month 1..12, day within its month, hour
// 0..23, year 1..9999).
bool IsValidHourKey(HourKey hour);

}  // namespace mxt

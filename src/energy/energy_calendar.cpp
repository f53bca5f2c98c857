/*
 * Does calendar arithmetic on dates packed as decimal integers, so 5 March 2024, 14:00 is hour key
 * 2024030514, day 20240305 and month 202403. Packed values compare in time order, but their
 * differences are no durations: steps carry across month and year ends, and day distances need a
 * serial day number.
 */
#include "energy/energy_calendar.h"

namespace mxt {

HourKey MakeHourKey(int year, int month, int day, int hour) {
    return ((static_cast<HourKey>(year) * 100 + month) * 100 + day) * 100 + hour;
}

HourKey HourKeyOf(const LocalTime& t) {
    return MakeHourKey(t.year, t.month, t.day, t.hour);
}

int64_t MsIntoHour(const LocalTime& t) {
    return (static_cast<int64_t>(t.minute) * 60 + t.second) * 1000 + t.millisecond;
}

int DaysInMonth(int year, int month) {
    static constexpr int kDays[12] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    if (month < 1 || month > 12) {
        return 0;
    }
    const bool leap = (year % 4 == 0 && year % 100 != 0) || year % 400 == 0;
    return month == 2 && leap ? 29 : kDays[month - 1];
}

int PreviousMonth(int month) {
    const int year = month / 100;
    const int m = month % 100;
    return m <= 1 ? (year - 1) * 100 + 12 : year * 100 + m - 1;
}

int PreviousDay(int day) {
    const int d = day % 100;
    if (d > 1) {
        return day - 1;
    }
    // 20240301 goes to month 202402, whose length makes it 20240229.
    const int month = PreviousMonth(day / 100);
    return month * 100 + DaysInMonth(month / 100, month % 100);
}

int NextDay(int day) {
    const int month = day / 100;
    if (day % 100 < DaysInMonth(month / 100, month % 100)) {
        return day + 1;
    }
    return (month % 100 == 12 ? (month / 100 + 1) * 100 + 1 : month + 1) * 100 + 1;
}

// The limit is the same hour on the next day: from 2024022814, 2024022914 still passes and
// 2024022915 is far ahead.
bool IsFarAhead(HourKey hour, HourKey now) {
    return hour > static_cast<HourKey>(NextDay(DayOf(now))) * 100 + now % 100;
}

bool IsValidHourKey(HourKey hour) {
    const int64_t h = hour % 100;
    const int64_t day = hour / 100 % 100;
    const int64_t month = hour / 10000 % 100;
    const int64_t year = hour / 1000000;
    return year >= 1 && year <= 9999 && month >= 1 && month <= 12 && day >= 1 &&
           day <= DaysInMonth(static_cast<int>(year), static_cast<int>(month)) && h >= 0 && h <= 23;
}

// Days since 1970-01-01, negative before it. Years are counted from March, so the leap day comes
// last and month lengths follow one formula.
int64_t DaysFromCivil(int year, int month, int day) {
    const int y = year - (month <= 2 ? 1 : 0);
    const int64_t era = (y >= 0 ? y : y - 399) / 400;
    const int64_t yoe = y - era * 400;
    const int64_t doy = (153 * (month + (month > 2 ? -3 : 9)) + 2) / 5 + day - 1;
    const int64_t doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
    return era * 146097 + doe - 719468;
}

int WeekdayOfDays(int64_t days) {
    // 1970-01-01 was a Thursday (3).
    const int64_t w = (days + 3) % 7;
    // The remainder keeps the dividend's sign: day -4 gives -1, hence 6, a Sunday.
    return static_cast<int>(w < 0 ? w + 7 : w);
}

}  // namespace mxt

// The clocks the rule engine reads: a monotonic one for how long a reading
// has held (it never jumps, and may stand still while the PC sleeps), the
// wall clock in UTC (it may jump: the user setting it, a wake from sleep),
// and the local time of that wall clock, in the machine's time zone with its
// daylight saving. Tests put their own in its place.
#pragma once

#include <cstdint>

#include "energy/energy_calendar.h"

namespace mxt {

class AutomationClock {
public:
    virtual ~AutomationClock() = default;
    // Milliseconds from an arbitrary start; never decreases.
    virtual int64_t MonotonicMs() = 0;
    // Milliseconds since 1970-01-01 00:00 UTC.
    virtual int64_t UtcMs() = 0;
    // The local time now, as the user's clock on the wall shows it.
    virtual LocalTime LocalNow() = 0;
};

// The machine's clocks.
class SystemAutomationClock final : public AutomationClock {
public:
    int64_t MonotonicMs() override;
    int64_t UtcMs() override;
    LocalTime LocalNow() override;
};

// Days since 1970-01-01 of a civil date (proleptic Gregorian), and the
// weekday of such a day (0 Monday .. 6 Sunday).
int64_t DaysFromCivil(int year, int month, int day);
int WeekdayOfDays(int64_t days);

// Local seconds of a local time: days since 1970-01-01 * 86400 + seconds of
// the day. They sort as the wall clock reads.
int64_t LocalSeconds(const LocalTime& t);

}  // namespace mxt

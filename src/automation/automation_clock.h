// The clocks the rule engine reads: a monotonic one for how long a reading
// has held (it never jumps, and may stand still while the PC sleeps), the
// wall clock in UTC (it may jump: the user setting it, a wake from sleep),
// and the local time of that wall clock, in the machine's time zone with its
// daylight saving (LocalNow). Tests put their own in its place.
#pragma once

#include <cstdint>

#include "energy/energy_calendar.h"
#include "energy/energy_clock.h"

namespace mxt {

// The energy ledger's two clocks (energy_clock.h: monotonic, local time)
// and the wall clock in UTC, so one clock serves both.
class AutomationClock : public EnergyClock {
public:
    // Milliseconds since 1970-01-01 00:00 UTC.
    virtual int64_t UtcMs() = 0;
};

// The machine's clocks.
class SystemAutomationClock final : public AutomationClock {
public:
    int64_t MonotonicMs() override { return m_clocks.MonotonicMs(); }
    LocalTime LocalNow() override { return m_clocks.LocalNow(); }
    int64_t UtcMs() override;

private:
    SystemEnergyClock m_clocks;
};

// Local seconds of a local time: days since 1970-01-01 * 86400 + seconds of
// the day. They sort as the wall clock reads.
int64_t LocalSeconds(const LocalTime& t);

}  // namespace mxt

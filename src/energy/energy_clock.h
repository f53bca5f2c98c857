// The two clocks the energy ledger reads: a monotonic one for the length of
// each reading interval (it never jumps), and the wall clock's local time
// for the hour, day and month the energy belongs to (it may jump: daylight
// saving, the user setting the clock). Tests put their own in its place.
#pragma once

#include <cstdint>

#include "energy/energy_calendar.h"

namespace mxt {

class EnergyClock {
public:
    virtual ~EnergyClock() = default;
    // Milliseconds from an arbitrary start; never decreases.
    virtual int64_t MonotonicMs() = 0;
    virtual LocalTime LocalNow() = 0;
};

// The machine's clocks.
class SystemEnergyClock final : public EnergyClock {
public:
    int64_t MonotonicMs() override;
    LocalTime LocalNow() override;
};

// The local time now, from the platform (local_time_posix.cpp,
// local_time_win32.cpp).
LocalTime PlatformLocalNow();

}  // namespace mxt

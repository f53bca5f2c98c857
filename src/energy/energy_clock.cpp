/*
 * Reads the standard steady clock in whole milliseconds and takes local time from the platform's
 * function.
 */
#include "energy/energy_clock.h"

#include <chrono>

namespace mxt {

int64_t SystemEnergyClock::MonotonicMs() {
    using namespace std::chrono;
    return duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count();
}

LocalTime SystemEnergyClock::LocalNow() {
    return PlatformLocalNow();
}

}  // namespace mxt

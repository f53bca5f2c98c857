/*
 * Reads the system clock as UTC milliseconds and turns a calendar time into seconds that can be
 * compared and subtracted.
 */
#include "automation/automation_clock.h"

#include <chrono>

namespace mxt {

int64_t SystemAutomationClock::UtcMs() {
    using namespace std::chrono;
    return duration_cast<milliseconds>(system_clock::now().time_since_epoch()).count();
}

int64_t LocalSeconds(const LocalTime& t) {
    // Milliseconds are left out; 1970-01-02 00:01:00 gives 86400 + 60 = 86460.
    return DaysFromCivil(t.year, t.month, t.day) * 86400 + t.hour * 3600 + t.minute * 60 + t.second;
}

}  // namespace mxt

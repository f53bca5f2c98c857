/*
 * Fills LocalTime from one GetLocalTime call, so all fields belong to the same instant; SYSTEMTIME
 * months already start at 1.
 */
#include <windows.h>

#include "energy/energy_clock.h"

namespace mxt {

LocalTime PlatformLocalNow() {
    SYSTEMTIME now{};
    GetLocalTime(&now);
    LocalTime t;
    t.year = now.wYear;
    t.month = now.wMonth;
    t.day = now.wDay;
    t.hour = now.wHour;
    t.minute = now.wMinute;
    t.second = now.wSecond;
    t.millisecond = now.wMilliseconds;
    return t;
}

}  // namespace mxt

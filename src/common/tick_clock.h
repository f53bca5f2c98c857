// Millisecond ticks from one monotonic clock, for every cadence and time-out.
//
// GetTickCount advances in 15-16 ms steps on Windows (and 16-17 ms under
// Wine), which would stretch a 200 ms cadence and every 1 ms polling loop, so
// all timing in the program goes through here instead. Ticks wrap like a
// 32-bit millisecond counter; compare them only by difference.
#pragma once

#include <cstdint>

namespace mxt {

// Milliseconds since an arbitrary start, wrapping at 2^32.
uint32_t TickCount();

// Signed distance from `start` to `now`, correct across a wrap.
inline int32_t TicksSince(uint32_t start, uint32_t now) {
    return static_cast<int32_t>(now - start);
}

// Sleeps for about `ms` milliseconds (a short pause, never a wait on a device).
void PauseMs(uint32_t ms);

}  // namespace mxt

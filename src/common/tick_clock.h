// Millisecond ticks from one monotonic clock, for every cadence and time-out,
// and the deadlines that timed waits end at.
//
// GetTickCount advances in 15-16 ms steps on Windows (and 16-17 ms under
// Wine), which would stretch a 200 ms cadence, so all timing in the program
// goes through here instead. Ticks wrap like a 32-bit millisecond counter;
// compare them only by difference.
//
// Waits are given deadlines, not pauses: a thread sleeps until what it waits
// for happens or its deadline comes. On a stock Windows PC a timed wait ends
// only at a timer tick (every 15.625 ms) unless something raised the timer
// resolution, while waits that end on an event (a byte, a request) end at
// once. SetWaitGranularityUs makes every timed wait here end on such a grid,
// so tests and benchmarks can show what the program does on that PC.
#pragma once

#include <chrono>
#include <cstdint>

namespace mxt {

// Milliseconds since an arbitrary start, wrapping at 2^32.
uint32_t TickCount();

// Signed distance from `start` to `now`, correct across a wrap.
inline int32_t TicksSince(uint32_t start, uint32_t now) {
    return static_cast<int32_t>(now - start);
}

// The timer tick of a stock Windows PC, in microseconds.
constexpr uint32_t kStockWindowsTimerUs = 15625;

// Test seam: from now on every timed wait ends only at a multiple of
// `granularityUs` on the clock (the first one at or after its deadline), as
// on a PC whose timer ticks that coarsely. 0 restores precise waits.
void SetWaitGranularityUs(uint32_t granularityUs);
uint32_t WaitGranularityUs();

// The seam for the life of a scope.
class ScopedWaitGranularity {
public:
    explicit ScopedWaitGranularity(uint32_t granularityUs) : m_before(WaitGranularityUs()) {
        SetWaitGranularityUs(granularityUs);
    }
    ~ScopedWaitGranularity() { SetWaitGranularityUs(m_before); }
    ScopedWaitGranularity(const ScopedWaitGranularity&) = delete;
    ScopedWaitGranularity& operator=(const ScopedWaitGranularity&) = delete;

private:
    uint32_t m_before;
};

// The moment a timed wait that is due at tick `deadline` ends: the moment
// TickCount() reaches it, put off to the next grid point under the seam.
std::chrono::steady_clock::time_point WaitExpiry(uint32_t deadline);

// Milliseconds from now until WaitExpiry(deadline), rounded up; 0 when it
// has passed. For waits whose time-out the system takes in milliseconds.
int32_t WaitMsUntil(uint32_t deadline);

// Sleeps until WaitExpiry(deadline).
void SleepUntil(uint32_t deadline);

// Sleeps for about `ms` milliseconds (a short pause, never a wait on a device).
void PauseMs(uint32_t ms);

}  // namespace mxt

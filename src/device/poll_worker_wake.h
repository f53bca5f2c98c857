// What the polling worker sleeps on between its jobs: a signal other threads
// raise (a request, a stop) together with the worker's next deadline (the
// next channel read, the next look for a lost device).
//
// The deadline must hold to the millisecond, since the read cadence is timed
// by it: on Windows the wait's own time-out where the system timer ticks every
// millisecond or finer, else a high-resolution waitable timer where the system
// has one (the timer resolution of the whole system is left alone); on POSIX
// a condition variable against the monotonic clock. A raise is never
// lost: one made while nobody waits ends the next wait at once.
//
// One thread waits; any thread raises. The platform halves are
// poll_worker_wake_win32.cpp and poll_worker_wake_posix.cpp.
#pragma once

#include <cstdint>
#include <memory>

namespace mxt {

class WakeSignal {
public:
    WakeSignal();
    ~WakeSignal();
    WakeSignal(const WakeSignal&) = delete;
    WakeSignal& operator=(const WakeSignal&) = delete;

    void Raise();
    // Sleeps until raised or until tick `deadline` (WaitExpiry, so the
    // coarse-timer seam applies). True when raised; the raise is used up.
    bool WaitUntil(uint32_t deadline);
    // Sleeps until raised.
    void Wait();

private:
    struct Impl;
    std::unique_ptr<Impl> m_impl;
};

}  // namespace mxt

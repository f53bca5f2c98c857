// WakeSignal on Windows: an auto-reset event for the raise; the deadline is a
// time-out of the wait itself where the system timer ticks finely enough,
// else a waitable timer waited on together with the event.
//
// A plain timed wait (WaitForSingleObject with a time-out, Sleep) ends only
// at the next tick of the system timer, every 15.6 ms on a stock PC, which
// would stretch every 200 ms interval by up to that much. Where the timer
// ticks every millisecond or finer (always under Wine) it ends on time, and
// is one call where the timer takes two (under Wine each one a round trip to
// its server and a wake-up of the worker). A high-resolution
// waitable timer (Windows 10 1803 and later) ends on time without raising the
// timer resolution of the whole system. Where the system has none, an
// ordinary waitable timer is used: its waits end on the next timer tick, and
// since each read is then started on a tick, the intervals stay even (200 ms
// rounded up to the tick) rather than drifting.
#include <windows.h>

#include <atomic>
#include <chrono>

#include "common/scoped_win32.h"
#include "common/timer_resolution_win32.h"
#include "common/tick_clock.h"
#include "device/poll_worker_wake.h"
#include "device/poll_worker_wake_win32.h"

#ifndef CREATE_WAITABLE_TIMER_HIGH_RESOLUTION
#define CREATE_WAITABLE_TIMER_HIGH_RESOLUTION 0x00000002
#endif

namespace mxt {

namespace {

HANDLE MakeTimer() {
    HANDLE timer = ::CreateWaitableTimerExW(nullptr, nullptr, CREATE_WAITABLE_TIMER_HIGH_RESOLUTION,
                                            TIMER_ALL_ACCESS);
    if (timer == nullptr) {
        timer = ::CreateWaitableTimerExW(nullptr, nullptr, 0, TIMER_ALL_ACCESS);
    }
    return timer;
}

std::atomic<TimedWaitWay> g_way{TimedWaitWay::kByTimerResolution};

bool PlainWaitEndsOnTime() {
    switch (g_way.load()) {
        case TimedWaitWay::kPlainWait:
            return true;
        case TimedWaitWay::kWaitableTimer:
            return false;
        case TimedWaitWay::kByTimerResolution:
            break;
    }
    return SystemTimerIsFine();
}

}  // namespace

void SetTimedWaitWay(TimedWaitWay way) {
    g_way = way;
}

struct WakeSignal::Impl {
    UniqueHandle event{::CreateEventW(nullptr, FALSE, FALSE, nullptr)};
    UniqueHandle timer{MakeTimer()};
};

WakeSignal::WakeSignal() : m_impl(std::make_unique<Impl>()) {}

WakeSignal::~WakeSignal() = default;

void WakeSignal::Raise() {
    ::SetEvent(m_impl->event.Get());
}

bool WakeSignal::WaitUntil(uint32_t deadline) {
    using namespace std::chrono;
    if (m_impl->event.Get() == nullptr) {
        // No event could be made: short pauses, so nothing spins and no
        // request waits long.
        PauseMs(1);
        return false;
    }
    const auto left = WaitExpiry(deadline) - steady_clock::now();
    // The timer counts in 100 ns units; a negative due time is relative.
    const auto units = duration_cast<duration<int64_t, std::ratio<1, 10000000>>>(left).count();
    if (units <= 0) {
        return ::WaitForSingleObject(m_impl->event.Get(), 0) == WAIT_OBJECT_0;
    }
    LARGE_INTEGER due;
    due.QuadPart = -units;
    if (PlainWaitEndsOnTime() || m_impl->timer.Get() == nullptr ||
        !::SetWaitableTimer(m_impl->timer.Get(), &due, 0, nullptr, nullptr, FALSE)) {
        // A time-out of the wait itself, in milliseconds (rounded up, so
        // never before the deadline): on time on a fine timer, and the
        // fallback where no waitable timer can be had.
        return ::WaitForSingleObject(m_impl->event.Get(),
                                     static_cast<DWORD>(WaitMsUntil(deadline))) == WAIT_OBJECT_0;
    }
    const HANDLE both[2] = {m_impl->event.Get(), m_impl->timer.Get()};
    const DWORD which = ::WaitForMultipleObjects(2, both, FALSE, INFINITE);
    if (which == WAIT_OBJECT_0) {
        ::CancelWaitableTimer(m_impl->timer.Get());
        return true;
    }
    if (which == WAIT_FAILED) {
        PauseMs(1);  // never spin on a wait that fails
    }
    return false;
}

void WakeSignal::Wait() {
    if (m_impl->event.Get() == nullptr ||
        ::WaitForSingleObject(m_impl->event.Get(), INFINITE) == WAIT_FAILED) {
        PauseMs(1);
    }
}

}  // namespace mxt

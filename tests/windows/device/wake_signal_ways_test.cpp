// Both ways a timed wait of the worker can end on Windows: each keeps its
// deadline (never before it, not long after) and ends early on a raise.
#include <windows.h>

#include <gtest/gtest.h>

#include "common/timer_resolution_win32.h"
#include "device/poll_worker_wake.h"
#include "device/poll_worker_wake_win32.h"
#include "wake_signal_checks.h"

namespace mxt {
namespace {

class ScopedWay {
public:
    explicit ScopedWay(TimedWaitWay way) { SetTimedWaitWay(way); }
    ~ScopedWay() { SetTimedWaitWay(TimedWaitWay::kByTimerResolution); }
    ScopedWay(const ScopedWay&) = delete;
    ScopedWay& operator=(const ScopedWay&) = delete;
};

TEST(WakeSignalWays, EachWayKeepsTheDeadlineAndEndsOnARaise) {
    for (const TimedWaitWay way : {TimedWaitWay::kPlainWait, TimedWaitWay::kWaitableTimer}) {
        SCOPED_TRACE(way == TimedWaitWay::kPlainWait ? "plain wait" : "waitable timer");
        const ScopedWay forced(way);
        WakeSignal signal;
        for (const int32_t waitMs : {1, 23, 201}) {
            SCOPED_TRACE(waitMs);
            ExpectDeadlineKept(signal, waitMs);
        }
        ExpectRaiseEndsWaitEarly(signal);
    }
}

TEST(WakeSignalWays, UnderWineTheTimerReadsAsFine) {
    const HMODULE ntdll = GetModuleHandleW(L"ntdll.dll");
    if (ntdll == nullptr || GetProcAddress(ntdll, "wine_get_version") == nullptr) {
        GTEST_SKIP() << "not under Wine: the resolution is whatever the PC has";
    }
    // Wine's timer always ticks every millisecond, so the worker waits the
    // one-call way there.
    EXPECT_TRUE(SystemTimerIsFine());
}

}  // namespace
}  // namespace mxt

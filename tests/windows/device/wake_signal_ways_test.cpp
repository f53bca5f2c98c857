// Both ways a timed wait of the worker can end on Windows: each keeps its
// deadline (never before it, not long after) and ends early on a raise.
#include <windows.h>

#include <gtest/gtest.h>

#include <chrono>
#include <thread>

#include "common/tick_clock.h"
#include "device/poll_worker_wake.h"
#include "device/poll_worker_wake_win32.h"

namespace mxt {
namespace {

using Clock = std::chrono::steady_clock;

// Generous: other builds share the cores, and Wine adds its own delays.
constexpr int32_t kSlackMs = 1000;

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
            const uint32_t start = TickCount();
            const uint32_t deadline = start + static_cast<uint32_t>(waitMs);
            EXPECT_FALSE(signal.WaitUntil(deadline));
            EXPECT_GE(Clock::now(), WaitExpiry(deadline)) << "woke before its time, " << waitMs;
            EXPECT_LT(TicksSince(start, TickCount()), waitMs + kSlackMs);
        }
        std::thread raiser([&signal] {
            PauseMs(50);
            signal.Raise();
        });
        const uint32_t start = TickCount();
        EXPECT_TRUE(signal.WaitUntil(start + 20000));
        const int32_t elapsed = TicksSince(start, TickCount());
        raiser.join();
        EXPECT_GE(elapsed, 45);
        EXPECT_LT(elapsed, 50 + kSlackMs);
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

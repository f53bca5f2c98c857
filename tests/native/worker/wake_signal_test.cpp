// What the worker sleeps on: ended by a raise at once, by its deadline never
// before it, and on a coarse timer never off the timer's grid. Shared by the
// native build and the Windows build (there on the waitable timer).
#include "device/poll_worker_wake.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <thread>

#include "common/tick_clock.h"

namespace mxt {
namespace {

using Clock = std::chrono::steady_clock;

// Generous: other builds share the two cores, and Wine adds its own delays.
constexpr int32_t kSlackMs = 1000;

TEST(WakeSignal, ARaiseWithNobodyWaitingEndsTheNextWaitAtOnceAndOnlyThatOne) {
    WakeSignal signal;
    signal.Raise();
    signal.Raise();  // raises do not pile up
    uint32_t start = TickCount();
    EXPECT_TRUE(signal.WaitUntil(start + 5000));
    EXPECT_LT(TicksSince(start, TickCount()), kSlackMs);

    start = TickCount();
    EXPECT_FALSE(signal.WaitUntil(start + 60)) << "the raise was used up";
    EXPECT_GE(TicksSince(start, TickCount()), 60);
}

TEST(WakeSignal, TheDeadlineEndsTheWaitNeverBeforeItPreciseOrCoarse) {
    const struct {
        uint32_t granularityUs;
        int32_t waitMs;
    } cases[] = {{0, 1}, {0, 23}, {0, 201}, {kStockWindowsTimerUs, 1}, {kStockWindowsTimerUs, 201}};
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.granularityUs << " us grid, " << c.waitMs << " ms");
        const ScopedWaitGranularity seam(c.granularityUs);
        WakeSignal signal;
        for (int round = 0; round < 3; ++round) {
            const uint32_t start = TickCount();
            const uint32_t deadline = start + static_cast<uint32_t>(c.waitMs);
            EXPECT_FALSE(signal.WaitUntil(deadline));
            EXPECT_GE(Clock::now(), WaitExpiry(deadline)) << "woke before its time";
            EXPECT_LT(TicksSince(start, TickCount()), c.waitMs + kSlackMs);
        }
    }
}

TEST(WakeSignal, ARaiseFromAnotherThreadEndsAWaitEarlyAlsoOnACoarseTimer) {
    for (const uint32_t granularityUs : {0u, kStockWindowsTimerUs}) {
        SCOPED_TRACE(granularityUs);
        const ScopedWaitGranularity seam(granularityUs);
        WakeSignal signal;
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

TEST(WakeSignal, WaitWithoutDeadlineEndsOnTheRaise) {
    WakeSignal signal;
    std::atomic<bool> woken{false};
    std::thread waiter([&] {
        signal.Wait();
        woken = true;
    });
    PauseMs(80);
    EXPECT_FALSE(woken) << "ended without a raise";
    signal.Raise();
    waiter.join();
    EXPECT_TRUE(woken);
}

}  // namespace
}  // namespace mxt

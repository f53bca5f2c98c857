// What the worker sleeps on: ended by a raise at once, by its deadline never
// before it, and on a coarse timer never off the timer's grid. Shared by the
// native build and the Windows build (there the way the system timer allows).
#include "device/poll_worker_wake.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <thread>

#include "common/tick_clock.h"
#include "wake_signal_checks.h"

namespace mxt {
namespace {

TEST(WakeSignal, ARaiseWithNobodyWaitingEndsTheNextWaitAtOnceAndOnlyThatOne) {
    WakeSignal signal;
    signal.Raise();
    signal.Raise();  // raises do not pile up
    uint32_t start = TickCount();
    EXPECT_TRUE(signal.WaitUntil(start + 5000));
    EXPECT_LT(TicksSince(start, TickCount()), kWakeSlackMs);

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
            ExpectDeadlineKept(signal, c.waitMs);
        }
    }
}

TEST(WakeSignal, ARaiseFromAnotherThreadEndsAWaitEarlyAlsoOnACoarseTimer) {
    for (const uint32_t granularityUs : {0u, kStockWindowsTimerUs}) {
        SCOPED_TRACE(granularityUs);
        const ScopedWaitGranularity seam(granularityUs);
        WakeSignal signal;
        ExpectRaiseEndsWaitEarly(signal);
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

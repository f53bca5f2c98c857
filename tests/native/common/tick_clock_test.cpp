/*
 * Checks the millisecond tick count and the waits built on it. Deadlines are 32-bit ticks that may
 * wrap; WaitExpiry turns one into a steady_clock moment, which the tests compare in microseconds.
 * ScopedWaitGranularity makes waits end on a coarse grid while it is in scope.
 */
#include "common/tick_clock.h"

#include <gtest/gtest.h>

#include <chrono>

namespace mxt {
namespace {

TEST(TickClock, DifferenceSurvivesWrap) {
    // 0x10 - 0xFFFFFFF0 is 0x20 in 32-bit unsigned arithmetic, so the difference is 32 although
    // the count passed zero.
    EXPECT_EQ(TicksSince(0xFFFFFFF0u, 0x00000010u), 32);
    EXPECT_EQ(TicksSince(0x00000010u, 0xFFFFFFF0u), -32);
}

TEST(TickClock, AdvancesWithPauses) {
    const uint32_t start = TickCount();
    PauseMs(30);
    const int32_t elapsed = TicksSince(start, TickCount());
    // One millisecond of slack, since ticks are whole milliseconds.
    EXPECT_GE(elapsed, 29);
    EXPECT_LT(elapsed, 2000);  // generous: a loaded 2-core machine
}

using Clock = std::chrono::steady_clock;

int64_t Micros(Clock::time_point t) {
    return std::chrono::duration_cast<std::chrono::microseconds>(t.time_since_epoch()).count();
}

TEST(TickClock, WaitExpiryIsTheMomentTheTickCountReachesTheDeadline) {
    for (const int32_t ahead : {-50, 0, 1, 37, 1000}) {
        SCOPED_TRACE(ahead);
        // A negative offset wraps when cast, and adding it wraps again: -50 ends up 50 ticks
        // before now.
        const uint32_t deadline = TickCount() + static_cast<uint32_t>(ahead);
        const auto expiry = WaitExpiry(deadline);
        // The tick count there is the deadline itself (whole milliseconds).
        const int64_t ms = Micros(expiry) / 1000;
        // The clock's milliseconds need more than 32 bits in the long run; the cast keeps the part
        // the tick count shows.
        EXPECT_EQ(static_cast<uint32_t>(ms), deadline);
        EXPECT_EQ(Micros(expiry) % 1000, 0);
    }
}

// The seam: every timed wait ends on a 15.625 ms grid, the first grid point
// at or after its deadline, never before it.
TEST(TickClock, CoarseTimersPutEveryExpiryOnTheNextGridPoint) {
    for (const int32_t ahead : {0, 1, 15, 16, 200, 201, 1000}) {
        SCOPED_TRACE(ahead);
        const uint32_t deadline = TickCount() + static_cast<uint32_t>(ahead);
        const int64_t precise = Micros(WaitExpiry(deadline));
        int64_t coarse;
        {
            // The inner scope ends before the checks, so the granularity is back to 0 for the next
            // round's precise expiry.
            const ScopedWaitGranularity seam(kStockWindowsTimerUs);
            coarse = Micros(WaitExpiry(deadline));
        }
        EXPECT_EQ(coarse % kStockWindowsTimerUs, 0);
        EXPECT_GE(coarse, precise) << "ends before its deadline";
        EXPECT_LT(coarse - precise, kStockWindowsTimerUs);
    }
    EXPECT_EQ(WaitGranularityUs(), 0u) << "the scope put the precise waits back";
}

TEST(TickClock, CoarseTimersStretchShortWaitsToTheGrid) {
    const ScopedWaitGranularity seam(kStockWindowsTimerUs);
    for (int i = 0; i < 5; ++i) {
        const uint32_t deadline = TickCount() + 1;
        SleepUntil(deadline);
        // With the coarse grid in force, WaitExpiry gives the grid point itself, not the bare
        // deadline.
        EXPECT_GE(Micros(Clock::now()), Micros(WaitExpiry(deadline)))
            << "woke before the grid point";
    }
    for (int i = 0; i < 5; ++i) {
        const int64_t start = Micros(Clock::now());
        PauseMs(1);
        // Rounds the earliest end up to the grid: a start at 20000 us gives 21000, and the next
        // multiple of 15625 is 31250.
        const int64_t gridPoint =
            (start + 1000 + kStockWindowsTimerUs - 1) / kStockWindowsTimerUs * kStockWindowsTimerUs;
        EXPECT_GE(Micros(Clock::now()), gridPoint) << "a 1 ms pause ended off the grid";
    }
}

TEST(TickClock, WaitMsUntilRoundsUpAndStopsAtZero) {
    EXPECT_EQ(WaitMsUntil(TickCount() - 100), 0);
    const int32_t ms = WaitMsUntil(TickCount() + 50);
    EXPECT_GE(ms, 49);
    EXPECT_LE(ms, 51);
    const ScopedWaitGranularity coarse(kStockWindowsTimerUs);
    const int32_t coarseMs = WaitMsUntil(TickCount() + 1);
    EXPECT_GE(coarseMs, 1);
    // At most 1 ms to the deadline plus less than 15.625 ms to the grid is under 16.625 ms, which
    // rounds up to 17.
    EXPECT_LE(coarseMs, 17);
}

}  // namespace
}  // namespace mxt

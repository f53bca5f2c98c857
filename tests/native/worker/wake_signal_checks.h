// Checks of one WakeSignal wait, shared by the tests of its platform halves
// and of the ways a Windows wait can end.
#pragma once

#include <gtest/gtest.h>

#include <chrono>
#include <thread>

#include "common/tick_clock.h"
#include "device/poll_worker_wake.h"

namespace mxt {

// Generous: other builds share the cores, and Wine adds its own delays.
constexpr int32_t kWakeSlackMs = 1000;

// A wait of `waitMs` with nobody raising ends at its deadline, never before.
inline void ExpectDeadlineKept(WakeSignal& signal, int32_t waitMs) {
    const uint32_t start = TickCount();
    const uint32_t deadline = start + static_cast<uint32_t>(waitMs);
    EXPECT_FALSE(signal.WaitUntil(deadline));
    EXPECT_GE(std::chrono::steady_clock::now(), WaitExpiry(deadline)) << "woke before its time";
    EXPECT_LT(TicksSince(start, TickCount()), waitMs + kWakeSlackMs);
}

// A raise from another thread 50 ms in ends a long wait then.
inline void ExpectRaiseEndsWaitEarly(WakeSignal& signal) {
    std::thread raiser([&signal] {
        PauseMs(50);
        signal.Raise();
    });
    const uint32_t start = TickCount();
    EXPECT_TRUE(signal.WaitUntil(start + 20000));
    const int32_t elapsed = TicksSince(start, TickCount());
    raiser.join();
    EXPECT_GE(elapsed, 45);
    EXPECT_LT(elapsed, 50 + kWakeSlackMs);
}

}  // namespace mxt

#include "common/tick_clock.h"

#include <gtest/gtest.h>

namespace mxt {
namespace {

TEST(TickClock, DifferenceSurvivesWrap) {
    EXPECT_EQ(TicksSince(0xFFFFFFF0u, 0x00000010u), 32);
    EXPECT_EQ(TicksSince(0x00000010u, 0xFFFFFFF0u), -32);
}

TEST(TickClock, AdvancesWithPauses) {
    const uint32_t start = TickCount();
    PauseMs(30);
    const int32_t elapsed = TicksSince(start, TickCount());
    EXPECT_GE(elapsed, 29);
    EXPECT_LT(elapsed, 2000);  // generous: a loaded 2-core machine
}

}  // namespace
}  // namespace mxt

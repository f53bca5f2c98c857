/*
 * Runs NextTrayStep over a table of icon result, elapsed milliseconds and window visibility, and
 * expects one exact step for each row.
 */
#include "app/tray_retry.h"

#include <gtest/gtest.h>

namespace mxt {
namespace {

TEST(TrayRetry, TriesUntilTheShellTakesTheIconAndShowsAHiddenWindowAfterTenSeconds) {
    // The rows for 9999 and 10000 pin the limit as inclusive: a hidden window is shown at 10000
    // ms, not one millisecond earlier.
    const struct {
        bool iconShown;
        int32_t ms;
        bool windowVisible;
        TrayStep step;
    } cases[] = {
        {true, 2000, false, TrayStep::Done},
        {true, 60000, false, TrayStep::Done},
        {false, 2000, false, TrayStep::TryAgain},
        {false, 9999, false, TrayStep::TryAgain},
        {false, 10000, false, TrayStep::TryAgainAndShowWindow},
        {false, 10000, true, TrayStep::TryAgain},  // the user can reach it already
        {false, 600000, false, TrayStep::TryAgainAndShowWindow},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::to_string(c.ms) + (c.iconShown ? " shown" : " refused") +
                     (c.windowVisible ? " visible" : " hidden"));
        EXPECT_EQ(NextTrayStep(c.iconShown, c.ms, c.windowVisible), c.step);
    }
}

}  // namespace
}  // namespace mxt

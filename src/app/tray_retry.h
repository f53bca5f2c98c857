// What to do about a tray icon the shell has refused (a program started
// before the notification area exists, or a shell that is restarting): try
// again, and once the program has been out of reach long enough (its window
// hidden, no icon) show the window, or the user could never find it.
#pragma once

#include <cstdint>

namespace mxt {

// How often the add is tried again, and how long a hidden window without an
// icon is tolerated.
constexpr uint32_t kTrayRetryMs = 2000;
constexpr int32_t kHiddenWithoutIconMs = 10000;

enum class TrayStep { Done, TryAgain, TryAgainAndShowWindow };

// One look, after the add has been tried again: `iconShown` is whether the
// shell has the icon now.
constexpr TrayStep NextTrayStep(bool iconShown, int32_t msSinceStart, bool windowVisible) {
    if (iconShown) {
        return TrayStep::Done;
    }
    return msSinceStart >= kHiddenWithoutIconMs && !windowVisible ? TrayStep::TryAgainAndShowWindow
                                                                  : TrayStep::TryAgain;
}

}  // namespace mxt

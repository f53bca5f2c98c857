/*
 * Alternates between testing `done`, sleeping briefly until input arrives, and emptying the queue
 * through Dialog::DispatchThreadMessage, so dialog keys keep working during the wait.
 */
#include "ui/message_pump.h"

#include <windows.h>

#include <algorithm>

#include "common/tick_clock.h"
#include "ui/dialog.h"

namespace mxt {
namespace {

// The longest stretch without a look at `done`: conditions that no message
// announces (a lock let go) are still seen promptly.
constexpr int32_t kSliceMs = 10;

}  // namespace

bool PumpMessagesUntil(const std::function<bool()>& done, int timeoutMs) {
    const uint32_t start = TickCount();
    // A quit request is held back until the end: posted again at once, the next PeekMessageW would
    // simply fetch it again.
    bool quit = false;
    WPARAM quitCode = 0;
    bool result = false;
    for (;;) {
        if (done()) {
            result = true;
            break;
        }
        const int32_t left = timeoutMs - TicksSince(start, TickCount());
        if (left <= 0) {
            break;
        }
        // With 250 ms left the slice is 10, with 4 left it is 4.
        const DWORD slice = static_cast<DWORD>(std::min(left, kSliceMs));
        if (quit) {
            Sleep(slice);
            continue;
        }
        // MWMO_INPUTAVAILABLE also wakes for input already seen but still queued.
        MsgWaitForMultipleObjectsEx(0, nullptr, slice, QS_ALLINPUT, MWMO_INPUTAVAILABLE);
        MSG msg;
        while (PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) {
            if (msg.message == WM_QUIT) {
                quit = true;
                quitCode = msg.wParam;
                break;
            }
            Dialog::DispatchThreadMessage(msg);
            if (done()) {
                break;
            }
        }
    }
    if (quit) {
        PostQuitMessage(static_cast<int>(quitCode));
    }
    return result;
}

}  // namespace mxt

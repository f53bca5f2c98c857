// How the worker reaches the dialog: each report becomes a posted window
// message, handled on the user-interface thread. A post to a window that is
// already gone fails quietly, which is what a worker outliving the dialog
// needs.
#pragma once

#include <windows.h>

#include "resources/window_messages.h"
#include "device/poll_worker.h"

namespace mxt {

class WindowEvents : public IWorkerEvents {
public:
    explicit WindowEvents(HWND target) : m_target(target) {}
    void ReadingsChanged() override { PostMessageW(m_target, WM_READINGS_CHANGED, 1, 0); }
    void OutletSetFinished(SetOutcome outcome) override {
        if (outcome == SetNoReply || outcome == SetWrongReply) {
            PostMessageW(m_target, WM_OUTLET_SET_FAILED, outcome == SetNoReply ? 0 : 1, 0);
        } else {
            PostMessageW(m_target, WM_OUTLET_SET_DONE, static_cast<WPARAM>(outcome), 0);
        }
    }
    void LinkChanged() override { PostMessageW(m_target, WM_LINK_CHANGED, 0, 0); }

private:
    HWND m_target;
};

}  // namespace mxt

// How the worker reaches the dialog: PostMessage. A post to a window that is
// already gone fails quietly, which is what a worker outliving the dialog
// needs.
#pragma once

#include <windows.h>

#include "device/poll_worker.h"

namespace mxt {

class WindowPoster : public IWindowPoster {
public:
    explicit WindowPoster(HWND target) : m_target(target) {}
    void Post(uint32_t message, uintptr_t wParam) override {
        PostMessageW(m_target, message, static_cast<WPARAM>(wParam), 0);
    }

private:
    HWND m_target;
};

}  // namespace mxt

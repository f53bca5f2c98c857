// Waiting on the user-interface thread without freezing the window: the
// thread's messages are handled as the modal loop handles them while the
// wait lasts.
#pragma once

#include <functional>

namespace mxt {

// Handles the thread's messages until `done` holds or `timeoutMs` has passed.
// `done` is looked at after every message and at least every 10 ms. A quit
// request stops the handling (it is posted again for the modal loop, which
// then ends) but not the wait. True when `done` held.
bool PumpMessagesUntil(const std::function<bool()>& done, int timeoutMs);

}  // namespace mxt

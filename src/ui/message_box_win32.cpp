#include "ui/message_box.h"

#include <utility>

#include "common/utf.h"
#include "ui/app.h"

namespace mxt {

namespace {

// Boxes are shown on the user-interface thread only, so one hook slot does.
MessageBoxHook& Hook() {
    static MessageBoxHook hook;
    return hook;
}

}  // namespace

int ShowMessageBox(std::string_view text, UINT flags, HWND owner) {
    MessageBoxRequest request{std::string(text), AppName(), flags, owner};
    if (Hook()) {
        return Hook()(request);
    }
    return MessageBoxW(owner, Widen(request.text).c_str(), Widen(request.caption).c_str(), flags);
}

ScopedMessageBoxHook::ScopedMessageBoxHook(MessageBoxHook hook)
    : m_previous(std::exchange(Hook(), std::move(hook))) {}

ScopedMessageBoxHook::~ScopedMessageBoxHook() {
    Hook() = std::move(m_previous);
}

}  // namespace mxt

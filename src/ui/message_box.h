// The program's one way of showing a message box: UTF-8 text, captioned
// with the application name. A test installs a hook that answers instead of
// a real box.
#pragma once

#include <windows.h>

#include <functional>
#include <string>
#include <string_view>

namespace mxt {

struct MessageBoxRequest {
    std::string text;
    std::string caption;  // always AppName()
    UINT flags;           // MB_OK, MB_OKCANCEL | MB_ICONQUESTION, MB_ICONERROR ...
    HWND owner;
};

// Answers a box in place of the user: the IDOK / IDCANCEL ... result.
using MessageBoxHook = std::function<int(const MessageBoxRequest&)>;

// Shows the box (or asks the hook) and returns the button pressed; 0 when
// the box could not be shown.
int ShowMessageBox(std::string_view text, UINT flags = MB_OK, HWND owner = nullptr);

// Installs a hook for the life of the object and restores the one before.
class ScopedMessageBoxHook {
public:
    explicit ScopedMessageBoxHook(MessageBoxHook hook);
    ~ScopedMessageBoxHook();
    ScopedMessageBoxHook(const ScopedMessageBoxHook&) = delete;
    ScopedMessageBoxHook& operator=(const ScopedMessageBoxHook&) = delete;

private:
    MessageBoxHook m_previous;
};

}  // namespace mxt

#include "ui/app.h"

#include <commctrl.h>

#include <utility>
#include <vector>

#include "common/utf.h"

namespace mxt {

HINSTANCE AppInstance() {
    return GetModuleHandleW(nullptr);
}

std::string AppNameFromPath(std::string_view modulePath) {
    const size_t slash = modulePath.find_last_of("\\/");
    std::string_view file =
        slash == std::string_view::npos ? modulePath : modulePath.substr(slash + 1);
    const size_t dot = file.rfind('.');
    if (dot != std::string_view::npos && dot > 0) {
        file = file.substr(0, dot);
    }
    return std::string(file);
}

namespace {

std::wstring ModulePath() {
    std::vector<wchar_t> buffer(MAX_PATH);
    for (;;) {
        const DWORD n =
            GetModuleFileNameW(nullptr, buffer.data(), static_cast<DWORD>(buffer.size()));
        if (n == 0) {
            return {};
        }
        // A full buffer means the path was cut short: try again with more room.
        if (n < buffer.size()) {
            return std::wstring(buffer.data(), n);
        }
        if (buffer.size() >= 32768) {
            return {};
        }
        buffer.resize(buffer.size() * 2);
    }
}

}  // namespace

const std::string& AppName() {
    static const std::string name = AppNameFromPath(Narrow(ModulePath()));
    return name;
}

bool InitCommonControlsOnce() {
    INITCOMMONCONTROLSEX icc{};
    icc.dwSize = sizeof icc;
    icc.dwICC = ICC_STANDARD_CLASSES | ICC_WIN95_CLASSES;
    return InitCommonControlsEx(&icc) != FALSE;
}

SingleInstanceMutex::SingleInstanceMutex(std::string_view name) {
    const std::wstring wide = Widen(name);
    UniqueHandle mutex(CreateMutexW(nullptr, FALSE, wide.c_str()));
    const DWORD error = GetLastError();
    m_alreadyRunning = error == ERROR_ALREADY_EXISTS;
    if (!m_alreadyRunning) {
        m_handle = std::move(mutex);
    }
}

}  // namespace mxt

/*
 * Wraps the Win32 calls for module, name, common controls and single-instance check, caching only
 * the name.
 */
#include "ui/app.h"

#include <commctrl.h>

#include <utility>

#include "common/utf.h"

namespace mxt {

HINSTANCE AppInstance() {
    return GetModuleHandleW(nullptr);
}

const std::string& AppName() {
    static const std::string name = AppNameFromPath(ModuleFilePath());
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
    // Read at once, before another call overwrites it: CreateMutexW also returns a valid handle
    // when the name already exists.
    const DWORD error = GetLastError();
    m_alreadyRunning = error == ERROR_ALREADY_EXISTS;
    // Otherwise the local handle closes on return.
    if (!m_alreadyRunning) {
        m_handle = std::move(mutex);
    }
}

}  // namespace mxt

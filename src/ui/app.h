// The application's identity and start-up pieces: the module handle, the
// application name, the common controls and the single-instance mutex.
#pragma once

#include <windows.h>

#include <string>
#include <string_view>

#include "common/module_path.h"
#include "common/scoped_win32.h"

namespace mxt {

// The executable's module: where dialogs, menus and icons are loaded from.
HINSTANCE AppInstance();

// The executable's file name without its extension ("MXT52" for MXT52.EXE),
// worked out once. It captions every message box, names the single-instance
// mutex and is the tray tip. Empty only if the module path cannot be had.
// AppNameFromPath (common/module_path.h) of ModuleFilePath.
const std::string& AppName();

// Registers the common control classes (version 6 through the manifest).
// Call once before the first dialog; harmless to call again.
bool InitCommonControlsOnce();

// A named mutex held for the life of the object. A second copy of the
// program finds the name taken (ERROR_ALREADY_EXISTS): it gets
// AlreadyRunning() true and holds no handle.
class SingleInstanceMutex {
public:
    explicit SingleInstanceMutex(std::string_view name);

    bool AlreadyRunning() const { return m_alreadyRunning; }
    // True when this object holds the mutex handle (first copy).
    bool Held() const { return m_handle.Valid(); }

private:
    UniqueHandle m_handle;
    bool m_alreadyRunning = false;
};

}  // namespace mxt

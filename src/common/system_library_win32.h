// A Windows library loaded when a feature first needs it rather than when the
// program starts: most runs never protect a secret or sound the alarm, and
// each library brings its own dependencies along (under Wine crypt32 maps its
// TLS libraries, some 3 MB resident).
//
// The library comes from the system folder by its full path, never from the
// program's folder or the search path, so a file of that name planted beside
// the program is never run. Whoever holds the object keeps the library
// loaded; a load that failed leaves it empty (false), and so does Proc for a
// missing name (nullptr).
#pragma once

#include <windows.h>

#include "common/scoped_win32.h"

namespace mxt {

class SystemLibrary {
public:
    explicit SystemLibrary(const wchar_t* fileName);

    explicit operator bool() const { return static_cast<bool>(m_module); }

    // The export `name` as a pointer of the caller's type, e.g.
    // `Proc<decltype(&PlaySoundW)>("PlaySoundW")`.
    template <class Fn>
    Fn Proc(const char* name) const {
        if (!m_module) {
            return nullptr;
        }
        // Through void(*)(), the one cast GCC accepts between function types.
        return reinterpret_cast<Fn>(
            reinterpret_cast<void (*)()>(GetProcAddress(m_module.Get(), name)));
    }

private:
    UniqueModule m_module;
};

}  // namespace mxt

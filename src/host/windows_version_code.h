// The environment library's Windows version code.
//
// The program gives the code 6 one meaning: at the end of a Windows session
// the outlets are switched off without asking, and the option's caption says
// so. That is the right behaviour from Windows Vista on: since Vista a
// program that is still busy when the session ends is shown on the system's
// full-screen "apps are preventing shutdown" page and ended a few seconds
// later, so a question box raised then is hidden behind that page and cannot
// be relied on to be answered. Every version from Vista (NT 6.0) on,
// Windows 10 and 11 (NT 10.0) included, therefore reports 6. Older systems
// report their NT major version (5 for 2000/XP/Server 2003), where the
// question can still be shown; nothing in the program depends on those.
#pragma once

#include <cstdint>

namespace mxt {

constexpr int32_t kVersionCodeVistaOrLater = 6;

constexpr int32_t WindowsVersionCode(uint32_t ntMajor) {
    if (ntMajor == 0) {
        return -1;  // not a version the system could report
    }
    return ntMajor >= 6 ? kVersionCodeVistaOrLater : static_cast<int32_t>(ntMajor);
}

}  // namespace mxt

/*
 * Builds the channel's name from the process's session number, using 0 when the lookup fails.
 */
#include "control/pipe_name.h"

#include <windows.h>

namespace mxt::control {

std::wstring PipeName() {
    DWORD session = 0;
    if (!::ProcessIdToSessionId(::GetCurrentProcessId(), &session)) {
        session = 0;
    }
    return L"\\\\.\\pipe\\MXT52-" + std::to_wstring(session);
}

}  // namespace mxt::control

#include "common/timer_resolution_win32.h"

#include <windows.h>

namespace mxt {

namespace {

// The current resolution of the system timer in 100 ns units, or 0 when it
// cannot be read. NtQueryTimerResolution has no import library entry in
// every toolchain, hence the look-up (once).
ULONG CurrentTimerResolution() {
    using Query = LONG(WINAPI*)(PULONG, PULONG, PULONG);
    static const Query query = [] {
        const HMODULE ntdll = ::GetModuleHandleW(L"ntdll.dll");
        return ntdll == nullptr ? nullptr
                                : reinterpret_cast<Query>(reinterpret_cast<void (*)()>(
                                      ::GetProcAddress(ntdll, "NtQueryTimerResolution")));
    }();
    ULONG coarsest = 0;
    ULONG finest = 0;
    ULONG current = 0;
    if (query == nullptr || query(&coarsest, &finest, &current) < 0) {
        return 0;
    }
    return current;
}

}  // namespace

bool SystemTimerIsFine() {
    constexpr ULONG kOneMs = 10000;  // in 100 ns units
    const ULONG current = CurrentTimerResolution();
    return current != 0 && current <= kOneMs;
}

}  // namespace mxt

// What the tests of the program's modeless windows share: the thread's
// messages run until none is left, and the windows of this process found by
// their title (other test processes run side by side on one desktop).
#pragma once

#include <windows.h>

#include <string>

#include "common/utf.h"

namespace mxt::test {

inline void Pump() {
    MSG msg;
    while (PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) {
        TranslateMessage(&msg);
        DispatchMessageW(&msg);
    }
}

inline int WindowsOfThisProcess(const std::string& title) {
    struct Search {
        std::wstring title;
        int count = 0;
    } search{Widen(title)};
    EnumWindows(
        [](HWND hwnd, LPARAM param) -> BOOL {
            auto* s = reinterpret_cast<Search*>(param);
            DWORD pid = 0;
            GetWindowThreadProcessId(hwnd, &pid);
            wchar_t text[64] = {};
            GetWindowTextW(hwnd, text, 64);
            if (pid == GetCurrentProcessId() && s->title == text) {
                ++s->count;
            }
            return TRUE;
        },
        reinterpret_cast<LPARAM>(&search));
    return search.count;
}

}  // namespace mxt::test

// Whether a top-level window is the program's main dialog: a dialog with the
// program's Exit button and COM port picker (the title follows the
// executable's name, so it is not asked). Tools that look for a running
// program from outside (the installer's closer, mxt52ctl) use this.
#pragma once

#include <windows.h>

#include "resources/resource.h"

namespace mxt {

inline bool IsProgramDialog(HWND hwnd) {
    wchar_t className[16] = {};
    GetClassNameW(hwnd, className, 16);
    return lstrcmpW(className, L"#32770") == 0 && GetDlgItem(hwnd, IDC_BUTTON_EXIT) != nullptr &&
           GetDlgItem(hwnd, IDC_COMBO_COM) != nullptr;
}

}  // namespace mxt

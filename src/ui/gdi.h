// Fonts for the controls: a private copy of the system's GUI font.
#pragma once

#include <windows.h>

#include "common/scoped_win32.h"

namespace mxt {

// A private copy of the system's default GUI font, and its description.
inline FontHandle CopyDefaultGuiFont(LOGFONTW& description) {
    description = LOGFONTW{};
    GetObjectW(GetStockObject(DEFAULT_GUI_FONT), sizeof description, &description);
    return FontHandle(CreateFontIndirectW(&description));
}

}  // namespace mxt

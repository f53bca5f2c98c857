// The user's button-face colour, from "ButtonFace" under
// HKEY_CURRENT_USER\Control Panel\Colors: the program's neutral colour for
// the connection buttons and the watts labels.
#pragma once

#include <windows.h>

#include <optional>
#include <string>

namespace mxt {

// The colour of the registry text (ButtonFaceColourFromText). When the key
// or the value is missing or cannot be read as a text of at most 255
// characters, COLOR_BTNFACE instead: black would leave the black captions
// of the buttons and labels unreadable.
COLORREF GetButtonFaceColour();

// The value's text, or nothing when the key or value is missing, is not a
// string, or holds more than 255 characters. The text ends at its first NUL.
std::optional<std::string> ReadRegistryText(HKEY root, const wchar_t* subkey, const wchar_t* value);

// GetButtonFaceColour over any key (tests use a scratch key).
COLORREF ButtonFaceColourFromKey(HKEY root, const wchar_t* subkey);

}  // namespace mxt

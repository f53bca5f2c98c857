/*
 * Fetches a text from the registry and converts it to a colour. The system colour stands in only
 * when ReadRegistryText returns nothing; a text that was read goes to the parser whatever it
 * holds. The key is a parameter down to the last step, where GetButtonFaceColour fixes it to the
 * user's own.
 */
#include "controls/button_face_colour.h"

#include "common/scoped_win32.h"
#include "common/utf.h"
#include "controls/button_face_text.h"

namespace mxt {

namespace {

// Room for 255 characters and the terminator, as the colour texts need.
constexpr DWORD kTextChars = 256;

}  // namespace

std::optional<std::string> ReadRegistryText(HKEY root, const wchar_t* subkey,
                                            const wchar_t* value) {
    UniqueKey key;
    if (RegOpenKeyExW(root, subkey, 0, KEY_QUERY_VALUE, key.Receive()) != ERROR_SUCCESS) {
        return std::nullopt;
    }
    wchar_t buffer[kTextChars + 1] = {};
    DWORD type = 0;
    // Offers 256 of the 257 elements: a terminated text of 255 characters just fits, and a longer
    // one makes the query fail.
    DWORD bytes = kTextChars * sizeof(wchar_t);
    const LONG status =
        RegQueryValueExW(key.Get(), value, nullptr, &type, reinterpret_cast<BYTE*>(buffer), &bytes);
    if (status != ERROR_SUCCESS || (type != REG_SZ && type != REG_EXPAND_SZ)) {
        return std::nullopt;
    }
    // Registry strings need not be terminated: the extra element is a NUL.
    std::wstring_view text(buffer, bytes / sizeof(wchar_t));
    const size_t nul = text.find(L'\0');
    if (nul != std::wstring_view::npos) {
        text = text.substr(0, nul);
    }
    // An unterminated value can fill all 256 characters without the query failing, so that length
    // is turned away here.
    if (text.size() >= kTextChars) {
        return std::nullopt;
    }
    return Narrow(text);
}

COLORREF ButtonFaceColourFromKey(HKEY root, const wchar_t* subkey) {
    const std::optional<std::string> text = ReadRegistryText(root, subkey, L"ButtonFace");
    if (!text) {
        return GetSysColor(COLOR_BTNFACE);
    }
    return ButtonFaceColourFromText(*text);
}

COLORREF GetButtonFaceColour() {
    return ButtonFaceColourFromKey(HKEY_CURRENT_USER, L"Control Panel\\Colors");
}

}  // namespace mxt

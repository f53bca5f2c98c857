/*
 * Reads and changes menus through the Win32 calls, addressing items by position for type and text
 * and by command id for check and grey state. Menu adds ownership: loading, moving and destruction
 * all go through Destroy, which leaves a null handle, so repeating it is harmless.
 */
#include "ui/menu.h"

#include "common/utf.h"
#include "ui/app.h"

namespace mxt {

bool MenuRef::IsSeparator(int position) const {
    MENUITEMINFOW info{};
    info.cbSize = sizeof info;
    info.fMask = MIIM_FTYPE;
    return GetMenuItemInfoW(m_menu, static_cast<UINT>(position), TRUE, &info) != FALSE &&
           (info.fType & MFT_SEPARATOR) != 0;
}

std::string MenuRef::ItemText(int position) const {
    const int length =
        GetMenuStringW(m_menu, static_cast<UINT>(position), nullptr, 0, MF_BYPOSITION);
    if (length <= 0) {
        return {};
    }
    // Room for the terminating null, which the second call writes but does not count: "Open" needs
    // 5 characters and is cut back to 4.
    std::wstring text(static_cast<size_t>(length) + 1, L'\0');
    const int n =
        GetMenuStringW(m_menu, static_cast<UINT>(position), text.data(), length + 1, MF_BYPOSITION);
    text.resize(static_cast<size_t>(n > 0 ? n : 0));
    return Narrow(text);
}

bool MenuRef::CheckCommand(UINT command, bool checked) const {
    return CheckMenuItem(m_menu, command, MF_BYCOMMAND | (checked ? MF_CHECKED : MF_UNCHECKED)) !=
           static_cast<DWORD>(-1);
}

bool MenuRef::IsCommandChecked(UINT command) const {
    const UINT state = GetMenuState(m_menu, command, MF_BYCOMMAND);
    // The failure value has every bit set, so without the first test an unknown command would
    // count as checked.
    return state != static_cast<UINT>(-1) && (state & MF_CHECKED) != 0;
}

bool MenuRef::IsCommandGrayed(UINT command) const {
    const UINT state = GetMenuState(m_menu, command, MF_BYCOMMAND);
    return state != static_cast<UINT>(-1) && (state & (MF_GRAYED | MF_DISABLED)) != 0;
}

Menu& Menu::operator=(Menu&& other) noexcept {
    if (this != &other) {
        Destroy();
        m_menu = other.m_menu;
        other.m_menu = nullptr;
    }
    return *this;
}

bool Menu::Load(int id) {
    // Loaded before the old menu is destroyed, so a failed load leaves the current one in place.
    HMENU menu = LoadMenuW(AppInstance(), MAKEINTRESOURCEW(id));
    if (menu == nullptr) {
        return false;
    }
    Destroy();
    m_menu = menu;
    return true;
}

void Menu::Destroy() {
    if (m_menu != nullptr) {
        DestroyMenu(m_menu);
        m_menu = nullptr;
    }
}

}  // namespace mxt

// Menus: a view of a menu handle, and an owning menu loaded from the
// resources (destroyed with the object).
#pragma once

#include <windows.h>

#include <string>

namespace mxt {

class MenuRef {
public:
    explicit MenuRef(HMENU menu = nullptr) : m_menu(menu) {}

    HMENU handle() const { return m_menu; }
    bool IsValid() const { return m_menu != nullptr; }

    int ItemCount() const { return GetMenuItemCount(m_menu); }
    // Command id of the item at a position; 0 for separators, -1 for sub-menus.
    UINT ItemId(int position) const { return GetMenuItemID(m_menu, position); }
    bool IsSeparator(int position) const;
    std::string ItemText(int position) const;
    MenuRef SubMenu(int position) const { return MenuRef(GetSubMenu(m_menu, position)); }

    // Check mark by command id (not position). False when no item has it.
    bool CheckCommand(UINT command, bool checked) const;
    bool IsCommandChecked(UINT command) const;
    bool IsCommandGrayed(UINT command) const;

    // TrackPopupMenu: the chosen command reaches `owner` as WM_COMMAND
    // (or is returned, with TPM_RETURNCMD).
    int TrackPopup(UINT flags, int x, int y, HWND owner) const {
        return static_cast<int>(TrackPopupMenu(m_menu, flags, x, y, 0, owner, nullptr));
    }

protected:
    HMENU m_menu;
};

class Menu : public MenuRef {
public:
    Menu() = default;
    ~Menu() { Destroy(); }
    Menu(const Menu&) = delete;
    Menu& operator=(const Menu&) = delete;
    Menu(Menu&& other) noexcept : MenuRef(other.m_menu) { other.m_menu = nullptr; }
    Menu& operator=(Menu&& other) noexcept;

    // Loads a menu resource of the executable, replacing (and destroying)
    // any menu held before. False when there is no such menu.
    bool Load(int id);
    void Destroy();
};

}  // namespace mxt

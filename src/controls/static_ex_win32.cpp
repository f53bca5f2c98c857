/*
 * Keeps a label's colours, brush and font as members and hands them over whenever CtlColor is
 * asked, so a colour change needs only a repaint to show.
 */
#include "controls/static_ex.h"

namespace mxt {

// Declaration order matters: m_backBrush is made from m_backColour, and m_logFont is zeroed before
// CopyDefaultGuiFont receives it.
CStaticEx::CStaticEx()
    : m_backColour(GetSysColor(COLOR_BTNFACE)),
      m_textColour(GetSysColor(COLOR_WINDOWTEXT)),
      m_backBrush(CreateSolidBrush(m_backColour)),
      m_logFont{},
      m_font(CopyDefaultGuiFont(m_logFont)) {}

CStaticEx& CStaticEx::SetBackColour(COLORREF colour, int redraw) {
    m_backColour = colour;
    // The brush fills the area, so it must change together with m_backColour.
    m_backBrush.Reset(CreateSolidBrush(colour));
    if (redraw == 1 && m_hwnd != nullptr) {
        Redraw(RDW_INVALIDATE | RDW_ERASE | RDW_UPDATENOW);
    }
    return *this;
}

HBRUSH CStaticEx::CtlColor(HDC dc, UINT kind) {
    if (kind != CTLCOLOR_STATIC) {
        return nullptr;
    }
    if (m_font) {
        SelectObject(dc, m_font.Get());
    }
    SetBkMode(dc, TRANSPARENT);
    SetTextColor(dc, m_textColour);
    SetBkColor(dc, m_backColour);
    return m_backBrush.Get();
}

LRESULT CStaticEx::WindowProc(UINT msg, WPARAM wParam, LPARAM lParam) {
    if (msg == WM_ERASEBKGND) {
        return 0;
    }
    return Static::WindowProc(msg, wParam, lParam);
}

}  // namespace mxt

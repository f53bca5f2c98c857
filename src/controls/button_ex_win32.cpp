/*
 * Paints the button into the device context that comes with each draw request. SetFaceColour
 * stores the colour and forces a repaint; the colour reaches the screen when DrawItem next reads
 * it. DrawItem works from back to front, face first and caption last, and puts back the colours,
 * mode and font it changed, because the context belongs to the caller.
 */
#include "controls/button_ex.h"

#include <string>

#include "common/utf.h"

namespace mxt {

namespace {

constexpr COLORREF kWhite = RGB(255, 255, 255);
constexpr COLORREF kBlack = RGB(0, 0, 0);

// ETO_OPAQUE with no text fills the rectangle in the background colour, so no brush has to be
// created or freed.
void FillSolid(HDC dc, int x, int y, int cx, int cy, COLORREF colour) {
    const RECT r{x, y, x + cx, y + cy};
    const COLORREF old = SetBkColor(dc, colour);
    ExtTextOutW(dc, 0, 0, ETO_OPAQUE, &r, nullptr, 0, nullptr);
    SetBkColor(dc, old);
}

// One-pixel outline: top and left edges in `topLeft`, right and bottom in
// `bottomRight`; the top-right and bottom-left corners belong to the latter.
void Frame3d(HDC dc, const RECT& r, COLORREF topLeft, COLORREF bottomRight) {
    const int cx = r.right - r.left;
    const int cy = r.bottom - r.top;
    FillSolid(dc, r.left, r.top, cx - 1, 1, topLeft);
    FillSolid(dc, r.left, r.top, 1, cy - 1, topLeft);
    FillSolid(dc, r.right - 1, r.top, 1, cy, bottomRight);
    FillSolid(dc, r.left, r.bottom - 1, cx, 1, bottomRight);
}

}  // namespace

CButtonEx::CButtonEx()
    : m_textColour(GetSysColor(COLOR_WINDOWTEXT)),
      m_backColour(GetSysColor(COLOR_BTNFACE)),
      m_logFont{},
      m_font(CopyDefaultGuiFont(m_logFont)) {}

CButtonEx& CButtonEx::SetFaceColour(COLORREF colour) {
    m_backColour = colour;
    // Without a window there is nothing to repaint; the first paint picks the colour up.
    if (m_hwnd != nullptr) {
        Redraw(RDW_INVALIDATE | RDW_ERASE | RDW_UPDATENOW);
    }
    return *this;
}

bool CButtonEx::DrawItem(const DRAWITEMSTRUCT& item) {
    HDC dc = item.hDC;
    RECT r = item.rcItem;
    FillSolid(dc, r.left, r.top, r.right - r.left, r.bottom - r.top, m_backColour);

    InflateRect(&r, -4, -4);
    if (item.itemState & ODS_FOCUS) {
        DrawFocusRect(dc, &r);
    }
    // Undoes the inset, so the outlines below start at the button's real edge.
    InflateRect(&r, 4, 4);

    if (item.itemState & ODS_SELECTED) {
        Frame3d(dc, r, kBlack, kBlack);
        InflateRect(&r, -1, -1);
        Frame3d(dc, r, m_backColour, m_backColour);
        // Moving only left and top by 2 shifts the centre by 1: for a button 100 wide, r runs from
        // 1 to 99 here, then from 3 to 99, and its centre goes from 50 to 51.
        r.left += 2;
        r.top += 2;
    } else {
        Frame3d(dc, r, kWhite, kBlack);
        InflateRect(&r, -1, -1);
        Frame3d(dc, r, kWhite, kBlack);
    }

    const std::wstring caption = Widen(Window(item.hwndItem).GetText());
    const int oldMode = SetBkMode(dc, TRANSPARENT);
    const COLORREF oldColour = SetTextColor(dc, m_textColour);
    // With no font of its own the button draws in the context's current font, and nothing is
    // restored afterwards.
    HGDIOBJ oldFont = m_font ? SelectObject(dc, m_font.Get()) : nullptr;
    DrawTextW(dc, caption.c_str(), static_cast<int>(caption.size()), &r,
              DT_CENTER | DT_VCENTER | DT_SINGLELINE);
    if (oldFont != nullptr) {
        SelectObject(dc, oldFont);
    }
    SetTextColor(dc, oldColour);
    SetBkMode(dc, oldMode);
    return true;
}

}  // namespace mxt

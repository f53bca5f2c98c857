// CButtonEx: an owner-drawn push button painted in a face colour that can
// change at run time (the Connect / Disconnect buttons show the connection
// state in green). Bind it to a button with BS_OWNERDRAW; the dialog
// reflects WM_DRAWITEM to DrawItem.
#pragma once

#include <windows.h>

#include "ui/gdi.h"
#include "ui/window.h"

namespace mxt {

class CButtonEx : public Button {
public:
    // Caption in COLOR_WINDOWTEXT, face COLOR_BTNFACE (read once, here),
    // caption font a private copy of DEFAULT_GUI_FONT.
    CButtonEx();

    // Stores the face colour and repaints at once (RDW_INVALIDATE |
    // RDW_ERASE | RDW_UPDATENOW), also when the colour is unchanged.
    CButtonEx& SetFaceColour(COLORREF colour);

    // Paints the whole button whatever the action: face fill, focus
    // rectangle 4 pixels inside the edge, raised (white/black double
    // outline) or pressed (black outline, caption one pixel down and right)
    // look, then the caption centred on one line.
    bool DrawItem(const DRAWITEMSTRUCT& item) override;

    COLORREF FaceColour() const { return m_backColour; }
    COLORREF TextColour() const { return m_textColour; }
    HFONT Font() const { return m_font.Get(); }

private:
    COLORREF m_textColour;
    COLORREF m_backColour;
    LOGFONTW m_logFont;
    FontHandle m_font;
};

}  // namespace mxt

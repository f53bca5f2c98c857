// CStaticEx: a static text label whose background colour can change at run
// time (a watts label turns red in alarm). The dialog reflects the label's
// WM_CTLCOLORSTATIC to CtlColor, which answers with the label's brush.
#pragma once

#include <windows.h>

#include "ui/gdi.h"
#include "ui/window.h"

namespace mxt {

class CStaticEx : public Static {
public:
    // Background COLOR_BTNFACE with a solid brush of it, text
    // COLOR_WINDOWTEXT (both read once, here), font a private copy of
    // DEFAULT_GUI_FONT.
    CStaticEx();

    // Replaces the background colour and its brush. Repaints at once only
    // when `redraw` is exactly 1; otherwise the colour shows at the next
    // ordinary repaint.
    CStaticEx& SetBackColour(COLORREF colour, int redraw);

    // For CTLCOLOR_STATIC: selects the label's font, transparent background
    // mode, its text and background colours into `dc` and returns its
    // brush. Any other kind: null, and `dc` is left alone.
    HBRUSH CtlColor(HDC dc, UINT kind) override;

    COLORREF BackColour() const { return m_backColour; }
    COLORREF TextColour() const { return m_textColour; }
    HBRUSH BackBrush() const { return m_backBrush.Get(); }
    HFONT Font() const { return m_font.Get(); }

protected:
    // WM_ERASEBKGND: 0, nothing painted; the static control fills its area
    // with the brush from CtlColor when it paints.
    LRESULT WindowProc(UINT msg, WPARAM wParam, LPARAM lParam) override;

private:
    COLORREF m_backColour;
    COLORREF m_textColour;
    BrushHandle m_backBrush;
    LOGFONTW m_logFont;
    FontHandle m_font;
};

}  // namespace mxt

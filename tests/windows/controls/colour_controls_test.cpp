// CButtonEx and CStaticEx: what they paint, when they repaint, and the
// control-colour answer.
#include <windows.h>

#include <vector>

#include <gtest/gtest.h>

#include "canvas.h"
#include "controls/button_ex.h"
#include "controls/static_ex.h"
#include "probe_dialog.h"
#include "resources/resource.h"

namespace mxt::test {
namespace {

constexpr COLORREF kWhite = RGB(255, 255, 255);
constexpr COLORREF kBlack = RGB(0, 0, 0);
constexpr COLORREF kFace = RGB(0, 200, 0);
constexpr COLORREF kRed = RGB(255, 0, 0);

// A stand-alone owner-drawn button whose caption DrawItem reads.
class LooseButton {
public:
    // The window is a popup that is never shown. It only supplies a handle and a caption, since
    // the tests call DrawItem themselves.
    explicit LooseButton(const wchar_t* caption) {
        m_hwnd = CreateWindowExW(0, L"Button", caption, WS_POPUP | BS_OWNERDRAW, 0, 0, 60, 24,
                                 nullptr, nullptr, GetModuleHandleW(nullptr), nullptr);
    }
    ~LooseButton() { DestroyWindow(m_hwnd); }
    HWND hwnd() const { return m_hwnd; }

private:
    HWND m_hwnd;
};

// Fills in by hand the structure that Windows would send to the button's parent, so that a single
// paint in a chosen state lands on the canvas. A failed ASSERT leaves only this helper; the
// calling test carries on.
void Draw(CButtonEx& button, HWND hwnd, Canvas& canvas, UINT state) {
    DRAWITEMSTRUCT item{};
    item.CtlType = ODT_BUTTON;
    item.itemAction = ODA_DRAWENTIRE;
    item.itemState = state;
    item.hwndItem = hwnd;
    item.hDC = canvas.dc();
    item.rcItem = RECT{0, 0, canvas.width(), canvas.height()};
    ASSERT_TRUE(button.DrawItem(item));
}

struct PixelCase {
    int x, y;
    COLORREF colour;
};

TEST(CButtonEx, RaisedLookHasTwoWhiteAndBlackOutlines) {
    LooseButton window(L"");
    CButtonEx button;
    ASSERT_TRUE(button.Subclass(window.hwnd()));
    button.SetFaceColour(kFace);
    // Red occurs in neither the outlines nor the face, so a pixel that DrawItem leaves unpainted
    // shows up as a mismatch.
    Canvas canvas(40, 20, kRed);
    Draw(button, window.hwnd(), canvas, 0);
    const PixelCase cases[] = {
        // outer outline: top/left white, right/bottom black, corners as the edge they end
        {0, 0, kWhite},
        {20, 0, kWhite},
        {0, 10, kWhite},
        {38, 0, kWhite},
        {39, 0, kBlack},
        {39, 10, kBlack},
        {20, 19, kBlack},
        {0, 19, kBlack},
        {39, 19, kBlack},
        // inner outline, one pixel in
        {1, 1, kWhite},
        {20, 1, kWhite},
        {1, 10, kWhite},
        {38, 1, kBlack},
        {38, 10, kBlack},
        {20, 18, kBlack},
        {1, 18, kBlack},
        // face
        {2, 2, kFace},
        {20, 10, kFace},
        {37, 17, kFace},
    };
    for (const PixelCase& c : cases) {
        EXPECT_EQ(canvas.Pixel(c.x, c.y), c.colour) << c.x << "," << c.y;
    }
}

// Unlike the raised look there is no second outline: pixel (1, 1) already has the face colour, and
// all four sides are black.
TEST(CButtonEx, PressedLookHasABlackOutlineThenFace) {
    LooseButton window(L"");
    CButtonEx button;
    ASSERT_TRUE(button.Subclass(window.hwnd()));
    button.SetFaceColour(kFace);
    Canvas canvas(40, 20, kRed);
    Draw(button, window.hwnd(), canvas, ODS_SELECTED);
    const PixelCase cases[] = {
        {0, 0, kBlack},  {20, 0, kBlack},  {39, 0, kBlack},  {0, 10, kBlack}, {39, 10, kBlack},
        {0, 19, kBlack}, {20, 19, kBlack}, {39, 19, kBlack}, {1, 1, kFace},   {20, 1, kFace},
        {38, 10, kFace}, {20, 18, kFace},  {20, 10, kFace},
    };
    for (const PixelCase& c : cases) {
        EXPECT_EQ(canvas.Pixel(c.x, c.y), c.colour) << c.x << "," << c.y;
    }
}

// The dotted focus rectangle lies 4 pixels inside the edge, in both looks,
// and only with the focus.
TEST(CButtonEx, FocusRectangleFourPixelsInside) {
    LooseButton window(L"");
    CButtonEx button;
    ASSERT_TRUE(button.Subclass(window.hwnd()));
    button.SetFaceColour(kFace);
    for (UINT look : {0u, static_cast<UINT>(ODS_SELECTED)}) {
        for (bool focus : {false, true}) {
            // A new canvas for each combination keeps the marks of one paint from being counted in
            // the next.
            Canvas canvas(40, 20, kRed);
            Draw(button, window.hwnd(), canvas, look | (focus ? ODS_FOCUS : 0));
            int marked = 0;
            int elsewhere = 0;
            // The scan skips the outer two pixels, which hold the outlines in the raised look.
            // What remains should be face colour except on the frame.
            for (int x = 2; x < 38; ++x) {
                for (int y = 2; y < 18; ++y) {
                    // Four pixels in from each edge of a 40 x 20 button puts the frame on columns
                    // 4 and 35 and rows 4 and 15.
                    const bool onFrame = ((y == 4 || y == 15) && x >= 4 && x <= 35) ||
                                         ((x == 4 || x == 35) && y >= 4 && y <= 15);
                    if (canvas.Pixel(x, y) != kFace) {
                        (onFrame ? marked : elsewhere) += 1;
                    }
                }
            }
            SCOPED_TRACE(::testing::Message() << "look " << look << " focus " << focus);
            EXPECT_EQ(elsewhere, 0);
            if (focus) {
                // Dotted: about every other pixel of the 88 on the rectangle.
                EXPECT_GE(marked, 30);
                EXPECT_LE(marked, 60);
            } else {
                EXPECT_EQ(marked, 0);
            }
        }
    }
}

TEST(CButtonEx, PressedCaptionSitsOnePixelLowerAndFurtherRight) {
    LooseButton window(L"接続");
    CButtonEx button;
    ASSERT_TRUE(button.Subclass(window.hwnd()));
    button.SetFaceColour(kWhite);
    // Leaves out the outlines on all sides, so with a white face the only other pixels in this
    // area come from the caption.
    const RECT inside{3, 3, 57, 21};
    Canvas raised(60, 24, kRed);
    Draw(button, window.hwnd(), raised, 0);
    Canvas pressed(60, 24, kRed);
    Draw(button, window.hwnd(), pressed, ODS_SELECTED);
    const RECT a = raised.BoundsOfOther(inside, kWhite);
    const RECT b = pressed.BoundsOfOther(inside, kWhite);
    // With no caption pixels both rectangles would be the same inside-out one, and the size
    // comparisons below would pass without meaning anything.
    ASSERT_LT(a.left, a.right) << "no caption drawn";
    EXPECT_EQ(b.left - a.left, 1);
    EXPECT_EQ(b.top - a.top, 1);
    // Equal width and height show that the caption was moved as a whole and not clipped or laid
    // out anew.
    EXPECT_EQ(b.right - b.left, a.right - a.left);
    EXPECT_EQ(b.bottom - b.top, a.bottom - a.top);
    // Centred: as much room on the left as on the right, give or take a pixel.
    EXPECT_LE(std::abs((a.left - 1) - (59 - a.right)), 1);
}

// A button in the main dialog that counts its paints and their states.
class CountingButton : public CButtonEx {
public:
    // Holds the item state of each paint in order. The size gives the number of paints and the
    // last entry the look now shown.
    std::vector<UINT> states;
    bool DrawItem(const DRAWITEMSTRUCT& item) override {
        states.push_back(item.itemState);
        return CButtonEx::DrawItem(item);
    }
};

// The button is bound during the dialog's data exchange, and the checks wait for a posted message
// so that they run after initialisation has finished. They draw through the real path, in which
// the dialog receives the draw request and hands it to the button.
TEST(CButtonEx, RepaintsAtOnceThroughTheDialogEvenWithTheSameColour) {
    RegisterChartStandIn();
    ProbeDialog dialog(IDD_MXT52_DIALOG);
    CountingButton connect;
    dialog.onExchange = [&](DataExchange& dx) { dx.Bind(IDC_BUTTON_CONNECT, connect); };
    dialog.onInit = [](ProbeDialog& d) { d.Post(WM_PROBE_STEP); };
    dialog.onStep = [&](ProbeDialog& d) {
        d.EndDialog(1);  // first: the checks below may return early
        // Brings any outstanding paint forward, so that it is not counted as one caused by
        // SetFaceColour.
        UpdateWindow(d.hwnd());
        connect.states.clear();
        connect.SetFaceColour(RGB(0, 255, 0));
        // No message is pumped between the call and this check, so the paint must have happened
        // before SetFaceColour returned. The second call passes the same colour and must paint
        // again; a shortcut for unchanged colours would break that.
        EXPECT_EQ(connect.states.size(), 1u);
        connect.SetFaceColour(RGB(0, 255, 0));
        EXPECT_EQ(connect.states.size(), 2u);

        // What the window shows comes from DrawItem, through the dialog.
        const RECT client = connect.GetClientRect();
        Canvas shot(client.right, client.bottom, kRed);
        ASSERT_TRUE(PrintWindow(connect.hwnd(), shot.dc(), PW_CLIENTONLY));
        EXPECT_EQ(shot.Pixel(0, 0), kWhite);
        EXPECT_EQ(shot.Pixel(client.right - 1, client.bottom - 1), kBlack);
        // Column 2 is the first one past the two outlines, so it shows the face colour just set.
        EXPECT_EQ(shot.Pixel(2, client.bottom / 2), RGB(0, 255, 0));

        // Mouse down: the pressed look; up: raised again.
        connect.states.clear();
        // BM_SETSTATE changes only the highlight. Unlike a real click it sends no BN_CLICKED, so
        // the dialog's handler for this button stays out of the test.
        connect.Send(BM_SETSTATE, TRUE);
        UpdateWindow(connect.hwnd());
        ASSERT_FALSE(connect.states.empty());
        EXPECT_NE(connect.states.back() & ODS_SELECTED, 0u);
        connect.Send(BM_SETSTATE, FALSE);
        UpdateWindow(connect.hwnd());
        EXPECT_EQ(connect.states.back() & ODS_SELECTED, 0u);
    };
    EXPECT_EQ(dialog.DoModal(), 1);
}

TEST(CButtonEx, StartsWithSystemColoursAndTheDefaultGuiFont) {
    CButtonEx button;
    EXPECT_EQ(button.FaceColour(), GetSysColor(COLOR_BTNFACE));
    EXPECT_EQ(button.TextColour(), GetSysColor(COLOR_WINDOWTEXT));
    ASSERT_NE(button.Font(), nullptr);
    // The handle differs from the stock font's, while the face name and height compared below must
    // match it.
    EXPECT_NE(button.Font(), GetStockObject(DEFAULT_GUI_FONT));  // a private copy
    LOGFONTW mine{};
    LOGFONTW stock{};
    GetObjectW(button.Font(), sizeof mine, &mine);
    GetObjectW(GetStockObject(DEFAULT_GUI_FONT), sizeof stock, &stock);
    EXPECT_EQ(std::wstring(mine.lfFaceName), std::wstring(stock.lfFaceName));
    EXPECT_EQ(mine.lfHeight, stock.lfHeight);
}

TEST(CStaticEx, AnswersOnlyForStaticControls) {
    CStaticEx label;
    label.SetBackColour(kRed, 0);
    // The kinds are consecutive numbers from CTLCOLOR_MSGBOX, 0, to CTLCOLOR_STATIC, 6, so the
    // loop covers all seven and reaches the static case last.
    for (UINT kind = CTLCOLOR_MSGBOX; kind <= CTLCOLOR_STATIC; ++kind) {
        Canvas canvas(4, 4, kWhite);
        // Gives the context a text colour and background mode that CtlColor would not set, so that
        // any change to them can be seen.
        SetTextColor(canvas.dc(), RGB(1, 2, 3));
        SetBkMode(canvas.dc(), OPAQUE);
        HBRUSH brush = label.CtlColor(canvas.dc(), kind);
        SCOPED_TRACE(kind);
        if (kind != CTLCOLOR_STATIC) {
            // A null brush means the label declines, and the context must then be exactly as it
            // was before the call.
            EXPECT_EQ(brush, nullptr);
            EXPECT_EQ(GetTextColor(canvas.dc()), RGB(1, 2, 3));
            EXPECT_EQ(GetBkMode(canvas.dc()), OPAQUE);
            continue;
        }
        ASSERT_EQ(brush, label.BackBrush());
        LOGBRUSH description{};
        // Reads the colour out of the brush itself, which proves more than asking the label what
        // colour it believes it has.
        GetObjectW(brush, sizeof description, &description);
        EXPECT_EQ(description.lbStyle, static_cast<UINT>(BS_SOLID));
        EXPECT_EQ(description.lbColor, kRed);
        EXPECT_EQ(GetTextColor(canvas.dc()), GetSysColor(COLOR_WINDOWTEXT));
        EXPECT_EQ(GetBkColor(canvas.dc()), kRed);
        EXPECT_EQ(GetBkMode(canvas.dc()), TRANSPARENT);
        EXPECT_EQ(GetCurrentObject(canvas.dc(), OBJ_FONT), label.Font());
    }
}

TEST(CStaticEx, ReplacesItsBrushWithoutLeakingTheOldOne) {
    CStaticEx label;
    EXPECT_EQ(label.BackColour(), GetSysColor(COLOR_BTNFACE));
    // This is only a copy of the handle. The label deletes the brush on the next SetBackColour, so
    // code that needs the brush must ask for it again after a change.
    HBRUSH first = label.BackBrush();
    ASSERT_NE(first, nullptr);
    label.SetBackColour(kRed, 0);
    EXPECT_NE(label.BackBrush(), first);
    // GetObjectType returns 0 for a handle that no longer names a GDI object.
    EXPECT_EQ(GetObjectType(first), 0u);  // deleted
    EXPECT_EQ(label.BackColour(), kRed);
}

class CountingLabel : public CStaticEx {
public:
    int paints = 0;

protected:
    LRESULT WindowProc(UINT msg, WPARAM wParam, LPARAM lParam) override {
        // Counts before passing the message on, so the label still paints and validates itself as
        // usual.
        if (msg == WM_PAINT) {
            ++paints;
        }
        return CStaticEx::WindowProc(msg, wParam, lParam);
    }
};

TEST(CStaticEx, RepaintsAtOnceOnlyWhenAskedWithOne) {
    RegisterChartStandIn();
    ProbeDialog dialog(IDD_MXT52_DIALOG);
    CountingLabel label;
    dialog.onExchange = [&](DataExchange& dx) { dx.Bind(IDC_POWER1, label); };
    dialog.onInit = [](ProbeDialog& d) { d.Post(WM_PROBE_STEP); };
    dialog.onStep = [&](ProbeDialog& d) {
        d.EndDialog(1);  // first: the checks below may return early
        // With no text the centre pixel checked at the end shows the brush and not part of a
        // character.
        label.SetText("");
        UpdateWindow(d.hwnd());
        const int before = label.paints;
        // Only the value 1 asks for a repaint. 2 and -1 are here to catch a test for non-zero,
        // which would accept them too.
        for (int redraw : {0, 2, -1}) {
            label.SetBackColour(kRed, redraw);
            EXPECT_EQ(label.paints, before) << redraw;
            // The label must not even be marked for a later paint, so the new colour stays
            // invisible until something else repaints it.
            EXPECT_FALSE(GetUpdateRect(label.hwnd(), nullptr, FALSE)) << redraw;
        }
        label.SetBackColour(kRed, 1);
        // The colour was already red from the loop, so the repaint depends on the argument and not
        // on a change of colour.
        EXPECT_EQ(label.paints, before + 1);

        // The dialog reflects the label's colour message to it.
        Canvas canvas(4, 4, kWhite);
        EXPECT_EQ(d.Send(WM_CTLCOLORSTATIC, reinterpret_cast<WPARAM>(canvas.dc()),
                         reinterpret_cast<LPARAM>(label.hwnd())),
                  reinterpret_cast<LRESULT>(label.BackBrush()));
        // The same label under the button message must not get its brush, because CtlColor answers
        // for the static kind alone.
        EXPECT_NE(d.Send(WM_CTLCOLORBTN, reinterpret_cast<WPARAM>(canvas.dc()),
                         reinterpret_cast<LPARAM>(label.hwnd())),
                  reinterpret_cast<LRESULT>(label.BackBrush()));

        // The label paints its area with its brush.
        const RECT client = label.GetClientRect();
        Canvas shot(client.right, client.bottom, kWhite);
        ASSERT_TRUE(PrintWindow(label.hwnd(), shot.dc(), PW_CLIENTONLY));
        EXPECT_EQ(shot.Pixel(client.right / 2, client.bottom / 2), kRed);
    };
    EXPECT_EQ(dialog.DoModal(), 1);
}

TEST(CStaticEx, DoesNotEraseItsBackground) {
    RegisterChartStandIn();
    ProbeDialog dialog(IDD_MXT52_DIALOG);
    CStaticEx label;
    dialog.onExchange = [&](DataExchange& dx) { dx.Bind(IDC_COST1, label); };
    // The message is sent straight to the label and draws on a separate canvas, so no visible
    // window and no posted step are needed.
    dialog.onInit = [&](ProbeDialog& d) {
        d.EndDialog(1);
        Canvas canvas(8, 8, RGB(1, 2, 3));
        // Zero tells Windows that the background was not erased. The label's own painting
        // therefore has to cover its whole area.
        EXPECT_EQ(label.Send(WM_ERASEBKGND, reinterpret_cast<WPARAM>(canvas.dc())), 0);
        EXPECT_EQ(canvas.Pixel(4, 4), RGB(1, 2, 3));
    };
    EXPECT_EQ(dialog.DoModal(), 1);
}

}  // namespace
}  // namespace mxt::test

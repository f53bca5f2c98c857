// Dialog templates 102 and 130 as compiled into the program, and the
// dialogs built from them: every control at its id, with its class, text,
// style, position (dialog units) and tab order, and Japanese texts that the
// dialog font can show.
#include <windows.h>

#include <commctrl.h>

#include <algorithm>
#include <cwctype>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "common/utf.h"
#include "dialog_template.h"
#include "probe_dialog.h"
#include "resources/resource.h"
#include "ui/app.h"
#include "ui/dialog.h"

namespace mxt::test {
namespace {

// Base of the visible controls. The hidden buttons start from WS_CHILD alone instead, which is
// what makes their WS_VISIBLE comparison meaningful.
constexpr DWORD kChild = WS_CHILD | WS_VISIBLE;
// Ids are compared after a cast to WORD, so this value counts as 0xFFFF and matches an id of -1
// whether it was kept in 16 or 32 bits.
constexpr DWORD kNone = 0xFFFFFFFF;  // an unnamed control (id -1)

// One row serves two checks: the raw template item, field by field, and the live window made from
// it. Position and size are in dialog units, so the live check converts them to pixels first. A
// text such as "#128" is an ordinal title, not words on the screen.
struct ExpectedControl {
    DWORD id;
    const char* windowClass;
    const char* text;
    DWORD style;
    DWORD exStyle;
    short x, y, cx, cy;
};

const DWORD kPush = kChild | BS_PUSHBUTTON | WS_TABSTOP;
// These buttons keep WS_TABSTOP but are not visible, and the dialog manager skips invisible
// controls. They therefore stand in the control table but not in the expected tab order.
const DWORD kHiddenPush = WS_CHILD | BS_PUSHBUTTON | WS_TABSTOP;
const DWORD kAutoCheck = kChild | BS_AUTOCHECKBOX | WS_TABSTOP;
const DWORD kOwnerDraw = kChild | BS_OWNERDRAW | WS_TABSTOP;
const DWORD kReading = kChild | SS_RIGHT | SS_CENTERIMAGE;
const DWORD kPriceEdit = kChild | ES_LEFT | ES_AUTOHSCROLL | WS_BORDER | WS_TABSTOP;

// The order of the rows is part of the expectation. Both checks pair row i with control i, and the
// same order decides z-order and the path of the Tab key, so a control moved in the template must
// move here as well.
const std::vector<ExpectedControl> kMainControls = {
    {IDC_BUTTON_CLOSE, "Button", "閉じる", kPush, 0, 210, 6, 45, 15},
    {IDC_BUTTON_EXIT, "Button", "終了", kPush, 0, 210, 30, 45, 15},
    {IDC_COMBO_COM, "ComboBox", "", kChild | CBS_DROPDOWNLIST | WS_VSCROLL | WS_TABSTOP, 0, 50, 5,
     76, 65},
    {IDC_CHECK_AUTOSET, "Button", "再起動後、自動的に現在の設定にする(&R)", kAutoCheck, 0, 5, 25,
     165, 10},
    {IDC_CHECK_END_MESSAGE, "Button", "OS終了後に電源を切るか問い合わせる(&S)", kAutoCheck, 0, 5,
     40, 170, 10},
    {kNone, "Static", "COMポート", kChild | SS_CENTER, 0, 5, 5, 40, 15},
    {IDC_BUTTON_CONNECT, "Button", "接続", kOwnerDraw, 0, 133, 6, 24, 14},
    {IDC_BUTTON_DISCONNECT, "Button", "切断", kOwnerDraw, 0, 158, 6, 26, 14},
    {IDC_POWER1, "Static", "スタティック", kReading, WS_EX_CLIENTEDGE, 60, 264, 30, 12},
    {IDC_POWER2, "Static", "スタティック", kReading, WS_EX_CLIENTEDGE, 102, 264, 30, 12},
    {IDC_POWER3, "Static", "スタティック", kReading, WS_EX_CLIENTEDGE, 145, 263, 30, 12},
    {IDC_POWER4, "Static", "スタティック", kReading, WS_EX_CLIENTEDGE, 189, 264, 30, 12},
    {IDC_POWER5, "Static", "スタティック", kReading, WS_EX_CLIENTEDGE, 233, 264, 30, 12},
    {IDC_POWER6, "Static", "スタティック", kReading, WS_EX_CLIENTEDGE, 278, 264, 30, 12},
    // The chart clips its siblings: the readings labels overlap its bottom edge.
    {IDC_CHART, MXT_CHART_CLASS, "", kChild | WS_CLIPSIBLINGS, 0, 6, 54, 432, 216},
    {IDC_BUTTON_HIDDEN, "Button", "Button1", kHiddenPush, 0, 366, 6, 54, 36},
    {IDC_BUTTON_CHART_TEST, "Button", "Button4", kHiddenPush, 0, 372, 270, 48, 18},
    {IDC_COST1, "Static", "スタティック", kReading, WS_EX_CLIENTEDGE, 68, 276, 30, 12},
    {IDC_COST2, "Static", "スタティック", kReading, WS_EX_CLIENTEDGE, 110, 276, 30, 12},
    {IDC_COST3, "Static", "スタティック", kReading, WS_EX_CLIENTEDGE, 153, 275, 30, 12},
    {IDC_COST4, "Static", "スタティック", kReading, WS_EX_CLIENTEDGE, 197, 276, 30, 12},
    {IDC_COST5, "Static", "スタティック", kReading, WS_EX_CLIENTEDGE, 241, 276, 30, 12},
    {IDC_COST6, "Static", "スタティック", kReading, WS_EX_CLIENTEDGE, 286, 276, 30, 12},
    {kNone, "Button", "警告", kChild | BS_GROUPBOX, 0, 18, 294, 150, 30},
    {kNone, "Button", "料金設定", kChild | BS_GROUPBOX, 0, 180, 294, 108, 30},
    {IDC_CHECK_ALARM, "Button", "警告", kAutoCheck, 0, 30, 306, 42, 12},
    {kNone, "Static", "単価(¥)", kChild | SS_LEFT, 0, 199, 309, 30, 12},
    {IDC_EDIT_PRICE, "Edit", "", kPriceEdit, 0, 230, 309, 36, 12},
    {IDC_EDIT_ALARM_WATTS, "Edit", "", kPriceEdit, 0, 84, 306, 36, 12},
    {kNone, "Static", "(W)以上", kChild | SS_LEFT, 0, 126, 306, 36, 12},
    {IDC_BUTTON_ENERGY, "Button", "電力量...", kPush, 0, 300, 306, 56, 15},
    {IDC_BUTTON_MQTT, "Button", "MQTT...", kPush, 0, 362, 306, 56, 15},
};

const DWORD kVersionLabel = kChild | SS_LEFT | SS_CENTERIMAGE | WS_GROUP;
// Read-only, yet a tab stop: the keyboard can reach the address to select and copy it.
const DWORD kAddressEdit = kChild | ES_LEFT | ES_AUTOHSCROLL | ES_READONLY | WS_TABSTOP;
const DWORD kFieldLabel = kChild | SS_RIGHT | SS_CENTERIMAGE;

// Reuses the row layout of the main dialog. The icon must stay the second row, since the live test
// finds it as the second child.
const std::vector<ExpectedControl> kVersionControls = {
    {IDC_VERSION_CLOSE, "Button", "閉じる(&C)", kPush, 0, 60, 96, 50, 15},
    {kNone, "Static", "#128", kChild | SS_ICON, 0, 5, 10, 20, 20},
    {IDC_STATIC_PRODUCT, "Static", "MXT-52 Controller Ver", kVersionLabel, 0, 30, 10, 125, 10},
    {kNone, "Static", "Copyright (C) Vornak Corporation", kVersionLabel, 0, 30, 20, 125, 10},
    {IDC_EDIT_WEB_ADDRESS, "Edit", "", kAddressEdit, 0, 47, 66, 110, 10},
    {kNone, "Static", "URL:", kFieldLabel, 0, 12, 66, 30, 10},
    {kNone, "Static", "E-Mail:", kFieldLabel, 0, 12, 76, 30, 8},
    {IDC_EDIT_SUPPORT_ADDRESS, "Edit", "", kAddressEdit, 0, 47, 76, 110, 10},
    {IDC_STATIC_LIBRARY_VERSION, "Static", "Quillon.DLL Ver", kVersionLabel, 0, 30, 34, 132, 10},
};

// Has neither WS_GROUP nor WS_TABSTOP. The first button of each pair adds both, so Tab stops once
// per pair and the arrow keys move inside it; the second button must go without them.
const DWORD kRadio = kChild | BS_AUTORADIOBUTTON;
const DWORD kListReport =
    kChild | LVS_REPORT | LVS_SINGLESEL | LVS_NOSORTHEADER | WS_BORDER | WS_TABSTOP;
const DWORD kNumberEdit = kChild | ES_LEFT | ES_NUMBER | WS_BORDER | WS_TABSTOP;

// Held against the compiled template only. The live tests open this window for its glyphs, not for
// its layout.
const std::vector<ExpectedControl> kEnergyControls = {
    {IDC_ENERGY_TABLE, "SysListView32", "", kListReport, 0, 6, 6, 458, 80},
    {IDC_ENERGY_CHART, MXT_CHART_CLASS, "", kChild, 0, 6, 90, 458, 112},
    {IDC_ENERGY_DAYS, "Button", "31日(&D)", kRadio | WS_GROUP | WS_TABSTOP, 0, 6, 205, 44, 10},
    {IDC_ENERGY_MONTHS, "Button", "12か月(&M)", kRadio, 0, 54, 205, 54, 10},
    {IDC_ENERGY_KWH, "Button", "kWh(&K)", kRadio | WS_GROUP | WS_TABSTOP, 0, 120, 205, 40, 10},
    {IDC_ENERGY_YEN, "Button", "円(&Y)", kRadio, 0, 164, 205, 36, 10},
    {IDC_ENERGY_PICKED, "Static", "", kChild | SS_LEFT | SS_NOPREFIX, 0, 6, 216, 458, 18},
    {kNone, "Button", "時間帯別の単価 (なければ単価のまま)", kChild | BS_GROUPBOX, 0, 6, 236, 458,
     50},
    {IDC_TARIFF_LIST, "SysListView32", "", kListReport | LVS_SHOWSELALWAYS, 0, 12, 246, 170, 36},
    {IDC_TARIFF_DAYS, "ComboBox", "", kChild | CBS_DROPDOWNLIST | WS_VSCROLL | WS_TABSTOP, 0, 190,
     247, 40, 60},
    {IDC_TARIFF_START, "Edit", "", kNumberEdit, 0, 236, 247, 18, 12},
    {kNone, "Static", "-", kChild | SS_CENTER, 0, 254, 249, 8, 10},
    {IDC_TARIFF_END, "Edit", "", kNumberEdit, 0, 262, 247, 18, 12},
    {kNone, "Static", "時", kChild | SS_LEFT, 0, 282, 249, 12, 10},
    {IDC_TARIFF_PRICE, "Edit", "", kNumberEdit, 0, 298, 247, 30, 12},
    {kNone, "Static", "円/kWh", kChild | SS_LEFT, 0, 330, 249, 30, 10},
    {IDC_TARIFF_ADD, "Button", "追加(&A)", kPush, 0, 366, 246, 44, 14},
    {IDC_TARIFF_REMOVE, "Button", "削除(&R)", kPush, 0, 414, 246, 44, 14},
    {IDC_TARIFF_NOW, "Static", "", kChild | SS_LEFT | SS_NOPREFIX, 0, 190, 266, 268, 18},
    {IDC_ENERGY_LOG, "Static", "", kChild | SS_LEFT | SS_NOPREFIX | SS_PATHELLIPSIS, 0, 6, 290, 458,
     10},
    {IDC_ENERGY_OPEN_FOLDER, "Button", "フォルダを開く(&O)", kPush, 0, 6, 304, 80, 15},
    {IDCANCEL, "Button", "閉じる(&C)", kPush, 0, 414, 304, 50, 15},
};

// Compares without regard to case, as Windows does with class names, so "BUTTON" equals "Button".
// The lengths are compared first, which keeps wb[i] in range in the loop.
bool SameClass(const std::wstring& a, const char* b) {
    const std::wstring wb = Widen(b);
    if (a.size() != wb.size()) {
        return false;
    }
    for (size_t i = 0; i < a.size(); ++i) {
        if (std::towlower(a[i]) != std::towlower(wb[i])) {
            return false;
        }
    }
    return true;
}

void ExpectTemplateControls(const DialogTemplate& t, const std::vector<ExpectedControl>& expected) {
    // Both lists are indexed by i below, so different lengths must end the helper here. ASSERT
    // returns from this function only; the calling test goes on.
    ASSERT_EQ(t.items.size(), expected.size());
    for (size_t i = 0; i < expected.size(); ++i) {
        const TemplateItem& item = t.items[i];
        const ExpectedControl& e = expected[i];
        // Adds the row's number and text to each failure in this pass, since unnamed controls
        // cannot be told apart by id.
        SCOPED_TRACE("template item " + std::to_string(i) + " \"" + e.text + "\"");
        EXPECT_EQ(static_cast<WORD>(item.id), static_cast<WORD>(e.id));
        EXPECT_TRUE(SameClass(item.windowClass, e.windowClass)) << Narrow(item.windowClass);
        EXPECT_EQ(Narrow(item.title), e.text);
        // The full style word is compared here, because the template still holds the bits a live
        // control may drop or change. The live check compares a masked part only.
        EXPECT_EQ(item.style, e.style) << std::hex << item.style << " vs " << e.style;
        EXPECT_EQ(item.exStyle, e.exStyle);
        EXPECT_EQ(item.x, e.x);
        EXPECT_EQ(item.y, e.y);
        EXPECT_EQ(item.cx, e.cx);
        EXPECT_EQ(item.cy, e.cy);
    }
}

TEST(Templates, MainDialogTemplate) {
    const std::optional<DialogTemplate> t = LoadDialogTemplate(IDD_MXT52_DIALOG);
    // Stops before t is dereferenced; an empty optional means there is no template to compare.
    ASSERT_TRUE(t.has_value());
    EXPECT_EQ(Narrow(t->caption), "MXT設定");
    EXPECT_EQ(Narrow(t->typeface), "ＭＳ ゴシック");
    EXPECT_EQ(t->pointSize, 9);
    EXPECT_EQ(t->x, 0);
    EXPECT_EQ(t->y, 0);
    EXPECT_EQ(t->cx, 442);
    EXPECT_EQ(t->cy, 326);
    // Pop-up, visible, caption without system menu (no close box), modal frame.
    EXPECT_EQ(t->style,
              static_cast<DWORD>(DS_SETFONT | DS_MODALFRAME | WS_POPUP | WS_VISIBLE | WS_CAPTION));
    EXPECT_EQ(t->exStyle, static_cast<DWORD>(WS_EX_APPWINDOW | WS_EX_TOOLWINDOW));
    ExpectTemplateControls(*t, kMainControls);
}

TEST(Templates, EnergyWindowTemplate) {
    const std::optional<DialogTemplate> t = LoadDialogTemplate(IDD_ENERGY);
    ASSERT_TRUE(t.has_value());
    EXPECT_EQ(Narrow(t->caption), "電力量");
    EXPECT_EQ(Narrow(t->typeface), "ＭＳ ゴシック");
    EXPECT_EQ(t->pointSize, 9);
    // Unlike the main dialog, this one has a system menu, hence a close box, and lacks WS_VISIBLE.
    // The window's own size is not compared, only that of its controls.
    EXPECT_EQ(t->style,
              static_cast<DWORD>(DS_SETFONT | DS_MODALFRAME | WS_POPUP | WS_CAPTION | WS_SYSMENU));
    ExpectTemplateControls(*t, kEnergyControls);
}

TEST(Templates, AboutBoxTemplate) {
    const std::optional<DialogTemplate> t = LoadDialogTemplate(IDD_VERSION);
    ASSERT_TRUE(t.has_value());
    EXPECT_EQ(Narrow(t->caption), "バージョン情報");
    EXPECT_EQ(Narrow(t->typeface), "ＭＳ ゴシック");
    EXPECT_EQ(t->pointSize, 9);
    EXPECT_EQ(t->cx, 172);
    EXPECT_EQ(t->cy, 115);
    // The style matches the energy window's: a system menu and no WS_VISIBLE in the template.
    EXPECT_EQ(t->style,
              static_cast<DWORD>(DS_SETFONT | DS_MODALFRAME | WS_POPUP | WS_CAPTION | WS_SYSMENU));
    EXPECT_EQ(t->exStyle, 0u);
    ExpectTemplateControls(*t, kVersionControls);
}

std::wstring ClassOf(HWND hwnd) {
    // Zeroed first, so a failed GetClassNameW yields an empty name, which matches no expected
    // class.
    wchar_t name[256] = {};
    GetClassNameW(hwnd, name, 256);
    return name;
}

// The dialog manager converts position and size each on its own, so the
// right edge is the converted x plus the converted width.
RECT DialogUnits(HWND dialog, const ExpectedControl& e) {
    // Puts width and height where RECT keeps its right and bottom edges, so MapDialogRect scales
    // them as lengths. Rounding makes this matter: with a base unit 6 pixels wide, x 5 becomes 8
    // and width 165 becomes 248, so the right edge is 256, while converting 5 + 165 = 170 in one
    // go gives 255.
    RECT r{e.x, e.y, e.cx, e.cy};
    MapDialogRect(dialog, &r);
    return RECT{r.left, r.top, r.left + r.right, r.top + r.bottom};
}

RECT ChildRect(HWND dialog, HWND child) {
    RECT r{};
    GetWindowRect(child, &r);
    // GetWindowRect answers in screen coordinates. The RECT is mapped as two points into the
    // dialog's client area, the origin that DialogUnits also counts from.
    MapWindowPoints(HWND_DESKTOP, dialog, reinterpret_cast<POINT*>(&r), 2);
    return r;
}

// The live controls, in creation (z) order: id, class, text, position,
// visibility and the style bits that the controls keep as created.
void ExpectLiveControls(HWND dialog, const std::vector<ExpectedControl>& expected) {
    std::vector<HWND> children;
    // The dialog manager creates controls in template order, each below the one before, so walking
    // from the top child down gives the rows of the table. Only direct children are visited.
    for (HWND c = GetWindow(dialog, GW_CHILD); c != nullptr; c = GetWindow(c, GW_HWNDNEXT)) {
        children.push_back(c);
    }
    // Guards the indexing of children by i in the loop below.
    ASSERT_EQ(children.size(), expected.size());
    for (size_t i = 0; i < expected.size(); ++i) {
        HWND c = children[i];
        const ExpectedControl& e = expected[i];
        SCOPED_TRACE("control " + std::to_string(i) + " \"" + e.text + "\"");
        EXPECT_EQ(static_cast<WORD>(GetDlgCtrlID(c)), static_cast<WORD>(e.id));
        EXPECT_TRUE(SameClass(ClassOf(c), e.windowClass)) << Narrow(ClassOf(c));
        // A "#" text names an icon resource by its ordinal and is not a caption to compare.
        if (e.text[0] != '#') {
            EXPECT_EQ(Window(c).GetText(), e.text);
        }
        const DWORD style = static_cast<DWORD>(GetWindowLongPtrW(c, GWL_STYLE));
        // A combo box hands WS_VSCROLL on to its list; the template test covers it.
        const DWORD kept = WS_VISIBLE | WS_TABSTOP | WS_GROUP | 0x00FF;
        // Compares visibility, tab stop, group start and the low byte, which holds the control's
        // type, such as push button or check box. Bits outside the mask, WS_BORDER for one, are
        // left to the template test.
        EXPECT_EQ(style & kept, e.style & kept) << std::hex << style;
        const RECT want = DialogUnits(dialog, e);
        const RECT got = ChildRect(dialog, c);
        // The top left corner holds for every kind of control; how the size is judged depends on
        // the kind.
        EXPECT_EQ(got.left, want.left);
        EXPECT_EQ(got.top, want.top);
        if (SameClass(ClassOf(c), "ComboBox")) {
            // A drop-down list's window is its closed field; the template
            // height is that of the opened list (which Wine trims to whole
            // items, so only "taller than the field" holds everywhere).
            RECT dropped{};
            // The message fills in screen coordinates, so the result is mapped to the dialog
            // before it is set against got and want.
            SendMessageW(c, CB_GETDROPPEDCONTROLRECT, 0, reinterpret_cast<LPARAM>(&dropped));
            MapWindowPoints(HWND_DESKTOP, dialog, reinterpret_cast<POINT*>(&dropped), 2);
            EXPECT_GT(dropped.bottom, got.bottom);
            EXPECT_LE(dropped.bottom, want.bottom);
        } else if ((e.style & SS_TYPEMASK) == SS_ICON && SameClass(ClassOf(c), "Static")) {
            // An icon control takes the size of its icon.
        } else {
            // Everything else must end exactly where its converted width and height put it.
            EXPECT_EQ(got.right, want.right);
            EXPECT_EQ(got.bottom, want.bottom);
        }
    }
}

// Walks the Tab key's path by asking the dialog manager, which passes over hidden and disabled
// controls, and returns the ids in the order visited. It moves no focus.
std::vector<int> TabOrder(HWND dialog) {
    std::vector<int> ids;
    HWND first = GetNextDlgTabItem(dialog, nullptr, FALSE);
    // The search wraps round, so the walk ends when it meets the first control again. The limit of
    // 64 ends it should that control never come back.
    for (HWND c = first; c != nullptr && ids.size() < 64;) {
        ids.push_back(GetDlgCtrlID(c));
        c = GetNextDlgTabItem(dialog, c, FALSE);
        if (c == first) {
            break;
        }
    }
    return ids;
}

// Every glyph of `text` exists in the font.
bool FontShows(HFONT font, const std::string& text) {
    std::wstring wide = Widen(text);
    // Line breaks of a text of several lines are drawn as none.
    wide.erase(std::remove_if(wide.begin(), wide.end(),
                              [](wchar_t c) { return c == L'\n' || c == L'\r'; }),
               wide.end());
    // A memory DC is enough, since nothing is drawn: the font only has to be selected somewhere to
    // be queried.
    HDC dc = CreateCompatibleDC(nullptr);
    HGDIOBJ old = SelectObject(dc, font);
    std::vector<WORD> glyphs(wide.size());
    // With this flag a character the font lacks is reported as 0xFFFF. Without it the font's
    // default glyph would come back and look like a hit.
    const DWORD n = GetGlyphIndicesW(dc, wide.c_str(), static_cast<int>(wide.size()), glyphs.data(),
                                     GGI_MARK_NONEXISTING_GLYPHS);
    // The old font goes back before the DC is deleted; the font under test belongs to the caller
    // and is not destroyed here.
    SelectObject(dc, old);
    DeleteDC(dc);
    // Also catches a failed call, whose GDI_ERROR result is not the text's length.
    if (n != wide.size()) {
        return false;
    }
    for (WORD g : glyphs) {
        if (g == 0xFFFF) {
            return false;
        }
    }
    return true;
}

// Registers the window classes the templates name before a dialog is opened. A dialog whose
// template names an unknown class would not be created.
class LiveTemplates : public ::testing::Test {
protected:
    void SetUp() override {
        RegisterChartStandIn();
        ASSERT_TRUE(InitCommonControlsOnce());  // the energy window's table
    }
};

TEST_F(LiveTemplates, MainDialogControls) {
    // The pattern of the live tests: onInit posts a step, the step runs inside the modal loop,
    // does its checks and ends the dialog with 1. DoModal returning 1 proves that the step was
    // reached; a dialog that nobody ends returns the watchdog's -99 instead.
    ProbeDialog dialog(IDD_MXT52_DIALOG);
    // Posted rather than run at once, so the checks meet a dialog whose initialisation is
    // complete.
    dialog.onInit = [](ProbeDialog& d) { d.Post(WM_PROBE_STEP); };
    dialog.onStep = [](ProbeDialog& d) {
        HWND h = d.hwnd();
        EXPECT_EQ(d.GetText(), "MXT設定");
        // No system menu, so no close box.
        EXPECT_EQ(GetWindowLongPtrW(h, GWL_STYLE) & WS_SYSMENU, 0);
        ExpectLiveControls(h, kMainControls);
        // This is kMainControls reduced to its visible tab stops. The order follows the template,
        // not the screen: the price field at x 230 comes before the alarm watts at x 84.
        const std::vector<int> tabs = {
            IDC_BUTTON_CLOSE,      IDC_BUTTON_EXIT,      IDC_COMBO_COM,         IDC_CHECK_AUTOSET,
            IDC_CHECK_END_MESSAGE, IDC_BUTTON_CONNECT,   IDC_BUTTON_DISCONNECT, IDC_CHECK_ALARM,
            IDC_EDIT_PRICE,        IDC_EDIT_ALARM_WATTS, IDC_BUTTON_ENERGY,     IDC_BUTTON_MQTT};
        EXPECT_EQ(TabOrder(h), tabs);
        // The combo box lists in the order items are added.
        EXPECT_EQ(GetWindowLongPtrW(GetDlgItem(h, IDC_COMBO_COM), GWL_STYLE) & CBS_SORT, 0);
        // Ends the loop even after failed EXPECTs, so a wrong control does not cost the wait for
        // the watchdog.
        d.EndDialog(1);
    };
    EXPECT_EQ(dialog.DoModal(), 1);
}

TEST_F(LiveTemplates, AboutBoxControls) {
    ProbeDialog dialog(IDD_VERSION);
    dialog.onInit = [](ProbeDialog& d) { d.Post(WM_PROBE_STEP); };
    dialog.onStep = [](ProbeDialog& d) {
        HWND h = d.hwnd();
        EXPECT_EQ(d.GetText(), "バージョン情報");
        EXPECT_NE(GetWindowLongPtrW(h, GWL_STYLE) & WS_SYSMENU, 0);
        ExpectLiveControls(h, kVersionControls);
        // The close button comes first in the template and so in the tab order; the labels are no
        // tab stops, and the two read-only addresses follow.
        EXPECT_EQ(TabOrder(h), (std::vector<int>{IDC_VERSION_CLOSE, IDC_EDIT_WEB_ADDRESS,
                                                 IDC_EDIT_SUPPORT_ADDRESS}));
        // The icon control shows the program's icon.
        HWND icon = GetWindow(h, GW_CHILD);
        // The icon control has no id of its own to look up, so it is reached as the second child,
        // the second row of kVersionControls.
        icon = GetWindow(icon, GW_HWNDNEXT);
        // A nonzero answer is the icon's handle; zero would mean the control exists but holds no
        // icon.
        EXPECT_NE(SendMessageW(icon, STM_GETICON, 0, 0), 0);
        d.EndDialog(1);
    };
    EXPECT_EQ(dialog.DoModal(), 1);
}

// The history and automation windows by keyboard alone: Tab visits the
// table, every field and the buttons in order, and each field's label has
// the mnemonic (Alt+letter) that reaches it, the field right after it.
TEST_F(LiveTemplates, RuleWindowsGoByKeyboard) {
    ProbeDialog history(IDD_HISTORY);
    history.onInit = [](ProbeDialog& d) { d.Post(WM_PROBE_STEP); };
    history.onStep = [](ProbeDialog& d) {
        EXPECT_EQ(d.GetText(), "履歴");
        // The list and the closing button are the only stops, so one Tab leads from either to the
        // other.
        EXPECT_EQ(TabOrder(d.hwnd()), (std::vector<int>{IDC_HISTORY_LIST, IDCANCEL}));
        d.EndDialog(1);
    };
    EXPECT_EQ(history.DoModal(), 1);

    ProbeDialog rules(IDD_AUTOMATION);
    rules.onInit = [](ProbeDialog& d) { d.Post(WM_PROBE_STEP); };
    rules.onStep = [](ProbeDialog& d) {
        HWND h = d.hwnd();
        EXPECT_EQ(d.GetText(), "自動化");
        EXPECT_EQ(TabOrder(h), (std::vector<int>{IDC_AUTO_TABLE, IDC_AUTO_SCHEDULES,
                                                 IDC_AUTO_STANDBY_WATTS, IDC_AUTO_STANDBY_MINUTES,
                                                 IDC_AUTO_TRIP_WATTS, IDC_AUTO_TRIP_SECONDS,
                                                 IDC_AUTO_TIMER_MINUTES, IDOK, IDCANCEL}));
        // Pairs each label with the field its mnemonic must reach. Where a line has two fields,
        // such as standby watts and minutes, the label belongs to the first.
        const struct {
            const char* label;
            int field;
        } labels[] = {{"スケジュール(&S) 1行に1つ:", IDC_AUTO_SCHEDULES},
                      {"待機電力カット(&B):", IDC_AUTO_STANDBY_WATTS},
                      {"過電力遮断(&T):", IDC_AUTO_TRIP_WATTS},
                      {"オフタイマー(&M):", IDC_AUTO_TIMER_MINUTES}};
        for (const auto& l : labels) {
            SCOPED_TRACE(l.label);
            HWND label = nullptr;
            // Finds the label by its full text, mnemonic included, so a changed letter fails as a
            // label not found.
            for (HWND c = GetWindow(h, GW_CHILD); c != nullptr; c = GetWindow(c, GW_HWNDNEXT)) {
                if (Window(c).GetText() == l.label) {
                    label = c;
                }
            }
            ASSERT_NE(label, nullptr);
            // A static control cannot take the focus, so its mnemonic hands it to the next control
            // that can. Alt+B reaches the standby watts only while that field directly follows its
            // label; a control put between them would take the focus.
            EXPECT_EQ(GetWindow(label, GW_HWNDNEXT), GetDlgItem(h, l.field));
        }
        // Enter in the schedules makes a new line rather than pressing OK.
        EXPECT_NE(GetWindowLongPtrW(GetDlgItem(h, IDC_AUTO_SCHEDULES), GWL_STYLE) & ES_WANTRETURN,
                  0);
        d.EndDialog(1);
    };
    EXPECT_EQ(rules.DoModal(), 1);
}

// The dialogs' font (and the default GUI font the colour controls draw
// with) must have every Japanese glyph, or the texts show as boxes.
TEST_F(LiveTemplates, JapaneseTextsHaveGlyphs) {
    // A new dialog window belongs in this list, or its texts go unchecked.
    for (int id :
         {IDD_MXT52_DIALOG, IDD_VERSION, IDD_ENERGY, IDD_MQTT, IDD_HISTORY, IDD_AUTOMATION}) {
        ProbeDialog dialog(id);
        // Runs during initialisation without a posted step, because texts and font are already set
        // by then and no layout is measured. Ending the dialog here closes it before its loop
        // starts.
        dialog.onInit = [](ProbeDialog& d) {
            // WM_GETFONT answers null for a control that uses the system font, which would mean
            // the template's font was not applied.
            auto font = reinterpret_cast<HFONT>(d.Send(WM_GETFONT));
            ASSERT_NE(font, nullptr);
            EXPECT_TRUE(FontShows(font, d.GetText())) << d.GetText();
            for (HWND c = GetWindow(d.hwnd(), GW_CHILD); c != nullptr;
                 c = GetWindow(c, GW_HWNDNEXT)) {
                // The class has to be checked along with the style: SS_ICON and BS_AUTOCHECKBOX
                // are both 3, so the style alone would skip the check boxes and their Japanese
                // texts.
                if ((GetWindowLongPtrW(c, GWL_STYLE) & SS_TYPEMASK) == SS_ICON &&
                    SameClass(ClassOf(c), "Static")) {
                    continue;  // its "text" names the icon resource
                }
                EXPECT_TRUE(FontShows(font, Window(c).GetText())) << Window(c).GetText();
            }
            d.EndDialog(1);
        };
        EXPECT_EQ(dialog.DoModal(), 1);
    }
    // The stock font belongs to no dialog and is checked on its own, with the characters of the
    // connect and disconnect buttons and of the readings' placeholder text.
    EXPECT_TRUE(
        FontShows(static_cast<HFONT>(GetStockObject(DEFAULT_GUI_FONT)), "接続切断スタティック"));
}

}  // namespace
}  // namespace mxt::test

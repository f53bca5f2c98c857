// The control as a window class: registration, creation from a dialog
// template, attaching, and what happens once the window is gone.
#include <gtest/gtest.h>

#include <cstring>
#include <optional>
#include <vector>

#include "app/chart/usage_chart.h"
#include "chart_test_window.h"

namespace mxt {
namespace {

TEST(ChartControl, RegistersOnceAndAgainWithoutComplaint) {
    const HINSTANCE instance = GetModuleHandleW(nullptr);
    EXPECT_TRUE(CMschart1::RegisterWindowClass(instance));
    EXPECT_TRUE(CMschart1::RegisterWindowClass(instance));
    WNDCLASSEXW wc{};
    wc.cbSize = sizeof wc;
    EXPECT_TRUE(GetClassInfoExW(instance, L"MXT52UsageChart", &wc));
    EXPECT_EQ(wc.hbrBackground, nullptr) << "no background erase";
}

// A dialog template in memory: DS_SETFONT with the given face, one chart
// control 1019 at 6,54 sized 432 x 216 dialog units.
std::vector<WORD> DialogTemplate(const wchar_t* face) {
    std::vector<WORD> t;
    auto add = [&t](const void* data, size_t bytes) {
        const WORD* w = static_cast<const WORD*>(data);
        t.insert(t.end(), w, w + bytes / sizeof(WORD));
    };
    auto addString = [&t](const wchar_t* s) {
        for (; *s != 0; ++s) {
            t.push_back(static_cast<WORD>(*s));
        }
        t.push_back(0);
    };
    DLGTEMPLATE dlg{};
    dlg.style = WS_POPUP | DS_SETFONT;
    dlg.cdit = 1;
    dlg.cx = 444;
    dlg.cy = 280;
    add(&dlg, sizeof dlg);
    t.push_back(0);  // no menu
    t.push_back(0);  // default dialog class
    t.push_back(0);  // no title
    t.push_back(9);  // point size
    addString(face);
    if (t.size() % 2 != 0) {
        t.push_back(0);  // items start on a DWORD boundary
    }
    DLGITEMTEMPLATE item{};
    item.style = WS_CHILD | WS_VISIBLE;
    item.x = 6;
    item.y = 54;
    item.cx = 432;
    item.cy = 216;
    item.id = 1019;
    add(&item, sizeof item);
    addString(L"MXT52UsageChart");
    t.push_back(0);  // empty text
    t.push_back(0);  // no creation data
    return t;
}

INT_PTR CALLBACK IdleDialogProc(HWND, UINT, WPARAM, LPARAM) {
    return FALSE;
}

TEST(ChartControl, ADialogCreatesItFromItsTemplateAndGivesItItsFont) {
    ASSERT_TRUE(CMschart1::RegisterWindowClass(GetModuleHandleW(nullptr)));
    const std::vector<WORD> t = DialogTemplate(L"MS Shell Dlg");
    const HWND dlg = CreateDialogIndirectParamW(GetModuleHandleW(nullptr),
                                                reinterpret_cast<const DLGTEMPLATE*>(t.data()),
                                                nullptr, IdleDialogProc, 0);
    ASSERT_NE(dlg, nullptr) << GetLastError();
    const HWND chartWindow = GetDlgItem(dlg, 1019);
    ASSERT_NE(chartWindow, nullptr);
    CMschart1 control;
    EXPECT_TRUE(control.Attach(chartWindow));
    const LRESULT dialogFont = SendMessageW(dlg, WM_GETFONT, 0, 0);
    EXPECT_NE(dialogFont, 0);
    EXPECT_EQ(SendMessageW(chartWindow, WM_GETFONT, 0, 0), dialogFont);
    RECT expected{0, 0, 432, 216};
    MapDialogRect(dlg, &expected);
    RECT client{};
    GetClientRect(chartWindow, &client);
    EXPECT_EQ(client.right, expected.right);
    EXPECT_EQ(client.bottom, expected.bottom);
    DestroyWindow(dlg);
    test::PumpMessages();
}

TEST(ChartControl, AttachAcceptsOnlyAChartControl) {
    test::ChartTestWindow window;
    CMschart1 control;
    EXPECT_FALSE(control.Attach(nullptr));
    EXPECT_FALSE(control.Attach(window.Parent()));
    EXPECT_EQ(control.GetSafeHwnd(), nullptr);
    EXPECT_FALSE(control.SetRowCount(6)) << "nothing attached";
    EXPECT_TRUE(control.Attach(window.Chart()));
    EXPECT_EQ(control.GetSafeHwnd(), window.Chart());
    EXPECT_TRUE(control.SetRowCount(6));
    EXPECT_EQ(control.Model()->RowCount(), 6);
}

TEST(ChartControl, EachWindowKeepsItsOwnModel) {
    test::ChartTestWindow one;
    test::ChartTestWindow two;
    CMschart1 a;
    CMschart1 b;
    ASSERT_TRUE(a.Attach(one.Chart()));
    ASSERT_TRUE(b.Attach(two.Chart()));
    CUsageChart chartA(&a);
    CUsageChart chartB(&b);
    chartA.UpdateOutlet(0, 500, 150);
    EXPECT_EQ(a.Model()->Cell(1, 1), 500.0);
    EXPECT_EQ(b.Model()->Cell(1, 1), 0.0);
}

// Data texts are read as numbers where they enter: the model holds the number
// or no value, and GetData reads the number back in its shortest text.
TEST(ChartControl, DataTextIsReadAsANumberOnceWhereItEnters) {
    test::ChartTestWindow window;
    CMschart1 control;
    ASSERT_TRUE(control.Attach(window.Chart()));
    ASSERT_TRUE(control.SetColumnCount(1) && control.SetRowCount(1));
    const struct {
        const char* text;
        std::optional<double> value;
        const char* readBack;
    } cases[] = {
        {"250", 250.0, "250"},  {"12.3", 12.3, "12.3"},   {"40.0", 40.0, "40"},
        {"+5", 5.0, "5"},       {"-0.5", -0.5, "-0.5"},   {"a", std::nullopt, ""},
        {"", std::nullopt, ""}, {" 5", std::nullopt, ""}, {"inf", std::nullopt, ""},
    };
    for (const auto& c : cases) {
        ASSERT_TRUE(control.SetDataValue(99.0));
        EXPECT_TRUE(control.SetData(c.text)) << c.text << ": accepted, number or not";
        EXPECT_EQ(control.Model()->Cell(1, 1), c.value) << c.text;
        EXPECT_EQ(control.GetData(), c.readBack) << c.text;
    }
    // The chart type is an accepted call (there is no state for it to change);
    // a negative number is refused.
    EXPECT_TRUE(control.SetChartType(kChartType2dCombination));
    EXPECT_FALSE(control.SetChartType(-1));
}

// The dialog destroys the control; calls made afterwards (say, a late
// readings refresh during teardown) must find no window and touch nothing.
TEST(ChartControl, CallsAfterTheWindowIsGoneAreRefused) {
    CMschart1 control;
    {
        test::ChartTestWindow window;
        ASSERT_TRUE(control.Attach(window.Chart()));
    }
    EXPECT_EQ(control.Model(), nullptr);
    EXPECT_FALSE(control.SetColumn(1));
    EXPECT_FALSE(control.SetData("1"));
    EXPECT_FALSE(control.SetDataValue(1.0));
    EXPECT_FALSE(control.SetChartType(kChartType2dCombination));
    EXPECT_EQ(control.GetData(), "");
    CUsageChart chart(&control);
    chart.UpdateOutlet(0, 500, 150);
    EXPECT_EQ(control.Model(), nullptr);
}

}  // namespace
}  // namespace mxt

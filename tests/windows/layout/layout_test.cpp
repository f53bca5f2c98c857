// The dialogs as drawn at the display's DPI: each outlet's chart columns
// stand over its watts label (measured in a rendered bitmap), both axes,
// their titles and the legend are in view, no control covers another or cuts
// its text off, and the energy window's table shows every figure.
//
// Runs at 96 DPI with the other Windows tests and again in a 144-DPI prefix;
// the alignment error of each column is printed and kept as a test property.
#include <windows.h>

#include <commctrl.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "app/chart/chart_alignment.h"
#include "app/chart/chart_window.h"
#include "app/chart/usage_chart.h"
#include "bitmap_capture.h"
#include "common/utf.h"
#include "controls/dlg_energy.h"
#include "probe_dialog.h"
#include "resources/resource.h"
#include "ui/app.h"

namespace mxt::test {
namespace {

constexpr uint32_t kGreen = Rgb(0, 255, 0);
constexpr uint32_t kBlue = Rgb(0, 0, 255);

int ScreenDpi() {
    HDC screen = GetDC(nullptr);
    const int dpi = GetDeviceCaps(screen, LOGPIXELSX);
    ReleaseDC(nullptr, screen);
    return dpi;
}

// A window's rectangle in another window's client coordinates.
RECT RectIn(HWND window, HWND reference) {
    RECT r{};
    GetWindowRect(window, &r);
    MapWindowPoints(HWND_DESKTOP, reference, reinterpret_cast<POINT*>(&r), 2);
    return r;
}

bool Overlap(const RECT& a, const RECT& b) {
    return a.left < b.right && b.left < a.right && a.top < b.bottom && b.top < a.bottom;
}

std::wstring ClassOf(HWND hwnd) {
    wchar_t name[64] = {};
    GetClassNameW(hwnd, name, 64);
    return name;
}

// The width a control's text takes in the control's own font, "&" prefixes
// as the control draws them.
int TextWidth(HWND control) {
    wchar_t text[256] = {};
    GetWindowTextW(control, text, 256);
    HDC dc = GetDC(control);
    const HGDIOBJ old =
        SelectObject(dc, reinterpret_cast<HFONT>(SendMessageW(control, WM_GETFONT, 0, 0)));
    RECT r{0, 0, 0, 0};
    DrawTextW(dc, text, -1, &r, DT_CALCRECT | DT_SINGLELINE);
    SelectObject(dc, old);
    ReleaseDC(control, dc);
    return r.right - r.left;
}

class LayoutTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        ASSERT_TRUE(InitCommonControlsOnce());
        ASSERT_TRUE(CMschart1::RegisterWindowClass(GetModuleHandleW(nullptr)));
    }
};

TEST_F(LayoutTest, RunsAtTheExpectedDpi) {
    const int dpi = ScreenDpi();
    RecordProperty("dpi", dpi);
    std::printf("screen DPI %d\n", dpi);
    if (const char* expected = std::getenv("MXT_EXPECT_DPI")) {
        EXPECT_EQ(dpi, std::atoi(expected)) << "the prefix's LogPixels did not take effect";
    }
}

// The main dialog with the chart set up as the program sets it up, some
// readings in it, and its columns lined up with the watts labels.
class MainDialogLayout : public LayoutTest {
protected:
    void Run(const std::function<void(HWND dialog, HWND chart)>& check) {
        ProbeDialog dialog(IDD_MXT52_DIALOG);
        CMschart1 control;
        dialog.onInit = [&](ProbeDialog& d) {
            ASSERT_TRUE(control.Attach(GetDlgItem(d.hwnd(), IDC_CHART)));
            CUsageChart chart(&control);
            const int watts[6] = {156, 352, 901, 588, 235, 1000};
            for (int i = 0; i < 6; ++i) {
                chart.UpdateOutlet(i, watts[i], watts[i] * 27 * 10 / 1000);
            }
            HWND labels[6];
            for (int i = 0; i < 6; ++i) {
                labels[i] = GetDlgItem(d.hwnd(), IDC_POWER1 + i);
            }
            EXPECT_TRUE(AlignGroupsWith(control, labels, 6));
            d.Post(WM_PROBE_STEP);
        };
        dialog.onStep = [&](ProbeDialog& d) {
            check(d.hwnd(), GetDlgItem(d.hwnd(), IDC_CHART));
            d.EndDialog(1);
        };
        EXPECT_EQ(dialog.DoModal(), 1);
    }
};

TEST_F(MainDialogLayout, EachOutletsColumnsStandOverItsWattsLabel) {
    Run([](HWND dialog, HWND chart) {
        const Capture capture = PrintClient(chart);
        ASSERT_GT(capture.width, 0);
        // The bars: solid areas of the series colours standing on one
        // baseline (the legend's swatches stand higher).
        std::vector<Blob> green;
        std::vector<Blob> blue;
        int baseline = 0;
        for (const Blob& b : FindBlobs(capture, kGreen)) {
            baseline = std::max(baseline, b.bottom);
        }
        for (const Blob& b : FindBlobs(capture, kGreen)) {
            if (b.bottom == baseline) {
                green.push_back(b);
            }
        }
        for (const Blob& b : FindBlobs(capture, kBlue)) {
            if (b.bottom == baseline) {
                blue.push_back(b);
            }
        }
        ASSERT_EQ(green.size(), 6u);
        ASSERT_EQ(blue.size(), 6u);
        std::string errors;
        double worst = 0.0;
        for (int i = 0; i < 6; ++i) {
            const Blob& g = green[static_cast<size_t>(i)];
            const Blob& b = blue[static_cast<size_t>(i)];
            ASSERT_LE(g.right, b.left) << "power left of cost, outlet " << i + 1;
            const double pair = (g.left + b.right) / 2.0;
            const RECT label = RectIn(GetDlgItem(dialog, IDC_POWER1 + i), chart);
            const double error = pair - (label.left + label.right) / 2.0;
            worst = std::max(worst, std::fabs(error));
            char text[48];
            std::snprintf(text, sizeof text, "%s%+.1f", i == 0 ? "" : " ", error);
            errors += text;
            // A few pixels at 96 DPI, as many more as the scale gives.
            EXPECT_LE(std::fabs(error), 3.0 * ScreenDpi() / 96) << "outlet " << i + 1;
        }
        std::printf("column pair centre minus watts label centre, outlets 1..6, at %d DPI: %s px\n",
                    ScreenDpi(), errors.c_str());
        ::testing::Test::RecordProperty("alignment_error_px", errors);
        if (::testing::Test::HasFailure()) {
            capture.SaveBmp(L"layout_alignment.bmp");
        }
    });
}

TEST_F(MainDialogLayout, AxesTitlesAndLegendStayInView) {
    Run([](HWND, HWND chart) {
        ChartFrame frame;
        ASSERT_TRUE(ChartFrameOf(chart, frame));
        RECT client{};
        GetClientRect(chart, &client);
        const ChartRect inside{0, 0, static_cast<int>(client.right),
                               static_cast<int>(client.bottom)};
        ASSERT_FALSE(frame.primaryTitle.Empty());
        ASSERT_FALSE(frame.secondaryTitle.Empty());
        ASSERT_EQ(frame.legend.size(), 2u);
        std::vector<ChartRect> parts = {frame.primaryTitle, frame.secondaryTitle};
        for (const LegendPlace& p : frame.legend) {
            parts.push_back(p.swatch);
            parts.push_back(p.text);
        }
        for (size_t i = 0; i < parts.size(); ++i) {
            EXPECT_TRUE(RectContains(inside, parts[i])) << "part " << i;
            for (size_t j = i + 1; j < parts.size(); ++j) {
                EXPECT_FALSE(RectsOverlap(parts[i], parts[j])) << "parts " << i << ", " << j;
            }
        }
        // Ink where the titles are: they were drawn, not clipped away.
        const Capture capture = PrintClient(chart);
        for (const ChartRect& title : {frame.primaryTitle, frame.secondaryTitle}) {
            int ink = 0;
            for (int y = title.top; y < title.bottom; ++y) {
                for (int x = title.left; x < title.right; ++x) {
                    ink += capture.At(x, y) != Rgb(255, 255, 255) ? 1 : 0;
                }
            }
            EXPECT_GT(ink, 10);
        }
        // Both value axes have room for their tick labels inside the control.
        EXPECT_GT(frame.plot.left, kMajorTickLength + kLabelGap + 8);
        EXPECT_LT(frame.plot.right, inside.right - kMajorTickLength - kLabelGap - 8);
    });
}

TEST_F(MainDialogLayout, NoControlCoversAnotherOrCutsItsTextOff) {
    Run([](HWND dialog, HWND chart) {
        struct Child {
            HWND hwnd;
            RECT rect;
            std::wstring cls;
            LONG_PTR style;
        };
        std::vector<Child> children;
        for (HWND c = GetWindow(dialog, GW_CHILD); c != nullptr; c = GetWindow(c, GW_HWNDNEXT)) {
            if (IsWindowVisible(c)) {
                children.push_back(
                    {c, RectIn(c, dialog), ClassOf(c), GetWindowLongPtrW(c, GWL_STYLE)});
            }
        }
        RECT client{};
        GetClientRect(dialog, &client);
        const auto isGroup = [](const Child& c) {
            return c.cls == L"Button" && (c.style & BS_TYPEMASK) == BS_GROUPBOX;
        };
        const auto isWattsLabel = [](const Child& c) {
            const int id = GetDlgCtrlID(c.hwnd);
            return id >= IDC_POWER1 && id <= IDC_POWER6;
        };
        const auto isReading = [&](const Child& c) {
            const int id = GetDlgCtrlID(c.hwnd);
            return isWattsLabel(c) || (id >= IDC_COST1 && id <= IDC_COST6);
        };
        for (size_t i = 0; i < children.size(); ++i) {
            const Child& a = children[i];
            const int id = GetDlgCtrlID(a.hwnd);
            SCOPED_TRACE("control " + std::to_string(id) + " " + Narrow(a.cls));
            EXPECT_LE(a.rect.right, client.right);
            EXPECT_LE(a.rect.bottom, client.bottom);
            for (size_t j = i + 1; j < children.size(); ++j) {
                const Child& b = children[j];
                // Group boxes frame their controls; the watts labels are laid
                // over the chart's bottom edge, which the chart keeps clear.
                if (isGroup(a) || isGroup(b) || (a.hwnd == chart && isWattsLabel(b)) ||
                    (b.hwnd == chart && isWattsLabel(a))) {
                    continue;
                }
                // Controls the template puts edge to edge may share a pixel
                // row once position and size are each rounded to pixels.
                RECT shrunk = a.rect;
                InflateRect(&shrunk, -1, -1);
                EXPECT_FALSE(Overlap(shrunk, b.rect)) << "with control " << GetDlgCtrlID(b.hwnd);
            }
            if (isReading(a)) {
                // The template's placeholder is replaced at once; what the
                // labels show is a number as wide as these.
                const std::string texts[] = {"1000", "300.0", "-99.9"};
                for (const std::string& text : texts) {
                    Window(a.hwnd).SetText(text);
                    EXPECT_LE(TextWidth(a.hwnd), a.rect.right - a.rect.left - 4) << text;
                }
            } else if (a.cls == L"Static" || (a.cls == L"Button" && !isGroup(a))) {
                int room = a.rect.right - a.rect.left;
                if (a.cls == L"Button" && (a.style & BS_TYPEMASK) == BS_AUTOCHECKBOX) {
                    room -= GetSystemMetrics(SM_CXMENUCHECK) + 2;
                }
                EXPECT_LE(TextWidth(a.hwnd), room) << Window(a.hwnd).GetText();
            }
        }
        // The chart's row labels end above the watts labels laid over it.
        ChartFrame frame;
        ASSERT_TRUE(ChartFrameOf(chart, frame));
        for (int i = 0; i < 6; ++i) {
            const RECT label = RectIn(GetDlgItem(dialog, IDC_POWER1 + i), chart);
            EXPECT_LE(frame.categoryLabelBottom, label.top) << "outlet " << i + 1;
        }
    });
}

TEST_F(LayoutTest, EnergyWindowShowsEveryFigureInFull) {
    CDlgEnergy::Figures figures;
    figures.logPath = "C:\\Users\\me\\AppData\\Roaming\\Vornak\\MXT-52\\MXT52-energy.csv";
    for (EnergyPeriods& p : figures.outlets) {
        // Years of a kilowatt: the widest figures the table should hold.
        p.today = p.yesterday = {24000000, 648000};
        p.thisMonth = p.lastMonth = {744000000, 20088000};
        p.total = {1666666666, 99999999};
    }
    CDlgEnergy window([&] { return figures; }, nullptr, [](const std::string&) {});
    ASSERT_TRUE(window.Open());
    const HWND table = GetDlgItem(window.hwnd(), IDC_ENERGY_TABLE);
    RECT client{};
    GetClientRect(table, &client);
    int columnsWidth = 0;
    for (int c = 0; c < CDlgEnergy::kColumns; ++c) {
        const int width = static_cast<int>(SendMessageW(table, LVM_GETCOLUMNWIDTH, c, 0));
        columnsWidth += width;
        for (int r = -1; r < CDlgEnergy::kRows; ++r) {
            std::wstring text;
            if (r < 0) {
                wchar_t title[64] = {};
                LVCOLUMNW col{};
                col.mask = LVCF_TEXT;
                col.pszText = title;
                col.cchTextMax = 64;
                SendMessageW(table, LVM_GETCOLUMNW, c, reinterpret_cast<LPARAM>(&col));
                text = title;
            } else {
                text = Widen(window.CellText(r, c));
            }
            const int needed = static_cast<int>(SendMessageW(
                table, LVM_GETSTRINGWIDTHW, 0, reinterpret_cast<LPARAM>(text.c_str())));
            // The list draws a few pixels of margin on either side.
            EXPECT_LE(needed + 12, width) << "row " << r << " column " << c << ": " << Narrow(text);
        }
    }
    EXPECT_LE(columnsWidth, client.right) << "no sideways scrolling";
    EXPECT_GE(SendMessageW(table, LVM_GETCOUNTPERPAGE, 0, 0), CDlgEnergy::kRows)
        << "every row in view";
    for (int id : {IDC_ENERGY_OPEN_FOLDER, IDCANCEL}) {
        const HWND button = GetDlgItem(window.hwnd(), id);
        RECT r{};
        GetClientRect(button, &r);
        EXPECT_LE(TextWidth(button) + 8, r.right) << id;
    }
    window.EndDialog(IDCANCEL);
}

}  // namespace
}  // namespace mxt::test

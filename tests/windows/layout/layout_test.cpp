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
#include "app/chart/chart_geometry.h"
#include "app/chart/chart_painter.h"
#include "app/chart/chart_window.h"
#include "app/chart/usage_chart.h"
#include "bitmap_capture.h"
#include "common/utf.h"
#include "controls/dlg_automation.h"
#include "controls/dlg_energy.h"
#include "controls/dlg_history.h"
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

// 31 days of six outlets with figures of every size (one day empty, one
// column far higher than the rest), the last day in progress; and 12 months.
CDlgEnergy::Figures ChartFigures() {
    CDlgEnergy::Figures f;
    f.logPath = "C:\\x\\MXT52-energy.csv";
    f.unitPrice = 27;
    f.days.resize(31);
    for (int i = 0; i < 31; ++i) {
        HistoryColumn& c = f.days[static_cast<size_t>(i)];
        c.key = 20240501 + i;
        for (int o = 0; o < 6; ++o) {
            const int64_t wh = i == 7 ? 0 : ((i * 37 + o * 53) % 41) * 20 + (i == 20 ? 900 : 0);
            c.outlets[static_cast<size_t>(o)] = {wh * 1000, wh * 27};
        }
    }
    f.days.back().inProgress = true;
    f.months.resize(12);
    for (int i = 0; i < 12; ++i) {
        HistoryColumn& c = f.months[static_cast<size_t>(i)];
        c.key = 202406 + (i < 7 ? i : 94 + i - 7 + 1);  // 2024-06 .. 2025-05
        for (int o = 0; o < 6; ++o) {
            const int64_t wh = ((i * 11 + o * 29) % 17 + 1) * 3000;
            c.outlets[static_cast<size_t>(o)] = {wh * 1000, wh * 31};
        }
    }
    f.months.back().inProgress = true;
    return f;
}

uint32_t CaptureColour(COLORREF c) {
    return Rgb(GetRValue(c), GetGValue(c), GetBValue(c));
}

// Reads each column of the energy chart from the pixels at its centre: the
// segments' pixel rows from the baseline up, one per outlet in its colour
// (lighter for the column in progress), and checks every running sum's edge
// is where the figures put it, within a pixel.
void ExpectColumnsMeasureTheirFigures(HWND chart, const std::vector<HistoryColumn>& columns,
                                      bool yen) {
    const ChartModel* model = ChartModelOf(chart);
    ASSERT_NE(model, nullptr);
    ChartFrame frame;
    ASSERT_TRUE(ChartFrameOf(chart, frame));
    const Capture capture = PrintClient(chart);
    ASSERT_GT(capture.width, 0);
    const ChartRect& plot = frame.plot;
    const double maximum = EffectiveRange(*model, kPrimaryValueAxis).maximum;
    const int rows = static_cast<int>(columns.size());
    double worst = 0.0;
    for (int r = 0; r < rows; ++r) {
        SCOPED_TRACE("column " + std::to_string(r + 1));
        const HistoryColumn& column = columns[static_cast<size_t>(r)];
        // The centre of the column's slot, from the plot's edges alone.
        const int x = plot.left + static_cast<int>((2LL * r + 1) * plot.Width() / (2 * rows));
        int y = plot.bottom - 1;
        double sum = 0.0;
        for (int o = 0; o < 6; ++o) {
            COLORREF colour = SeriesDrawColour(model->Series(o + 1), o + 1);
            if (column.inProgress) {
                colour = RGB((GetRValue(colour) + 255) / 2, (GetGValue(colour) + 255) / 2,
                             (GetBValue(colour) + 255) / 2);
            }
            while (y >= plot.top && capture.At(x, y) == CaptureColour(colour)) {
                --y;
            }
            const EnergyAmount& a = column.outlets[static_cast<size_t>(o)];
            sum += yen ? a.milliYen / 1e3 : a.milliWh / 1e6;
            const double expected = sum / maximum * plot.Height();
            const int measured = plot.bottom - 1 - y;
            worst = std::max(worst, std::fabs(measured - expected));
            EXPECT_NEAR(measured, expected, 1.0) << "outlet " << o + 1 << " at x " << x;
        }
        // Above the column: no outlet's colour.
        EXPECT_TRUE(y < plot.top ||
                    capture.At(x, y) != CaptureColour(SeriesDrawColour(model->Series(6), 6)));
    }
    std::printf("energy chart, %d columns at %d DPI: plot %d px high, worst edge error %.2f px\n",
                rows, ScreenDpi(), plot.Height(), worst);
    if (::testing::Test::HasFailure()) {
        capture.SaveBmp(L"energy_chart.bmp");
    }
}

TEST_F(LayoutTest, EnergyChartColumnsAreAsHighAsTheirFigures) {
    const CDlgEnergy::Figures figures = ChartFigures();
    CDlgEnergy window([&] { return figures; }, nullptr, [](const std::string&) {});
    ASSERT_TRUE(window.Open());
    const HWND chart = GetDlgItem(window.hwnd(), IDC_ENERGY_CHART);
    const struct {
        int unit;
        int value;
        const std::vector<HistoryColumn>& columns;
        bool yen;
    } views[] = {
        {IDC_ENERGY_DAYS, IDC_ENERGY_KWH, figures.days, false},
        {IDC_ENERGY_DAYS, IDC_ENERGY_YEN, figures.days, true},
        {IDC_ENERGY_MONTHS, IDC_ENERGY_KWH, figures.months, false},
        {IDC_ENERGY_MONTHS, IDC_ENERGY_YEN, figures.months, true},
    };
    for (const auto& v : views) {
        SCOPED_TRACE(std::to_string(v.unit) + " " + std::to_string(v.value));
        SendDlgItemMessageW(window.hwnd(), v.unit, BM_CLICK, 0, 0);
        SendDlgItemMessageW(window.hwnd(), v.value, BM_CLICK, 0, 0);
        ExpectColumnsMeasureTheirFigures(chart, v.columns, v.yen);
    }
    // The legend names the six outlets, and they fit in the chart.
    ChartFrame frame;
    ASSERT_TRUE(ChartFrameOf(chart, frame));
    ASSERT_EQ(frame.legend.size(), 6u);
    RECT client{};
    GetClientRect(chart, &client);
    for (const LegendPlace& p : frame.legend) {
        EXPECT_TRUE(RectContains(
            {0, 0, static_cast<int>(client.right), static_cast<int>(client.bottom)}, p.text));
    }
    window.EndDialog(IDCANCEL);
}

// Under the high-contrast theme the chart is drawn in the system's colours
// alone: the outlets' hatches in the window text colour, not their colours.
TEST_F(LayoutTest, EnergyChartUnderHighContrastUsesTheSystemColours) {
    const CDlgEnergy::Figures figures = ChartFigures();
    CDlgEnergy window([&] { return figures; }, nullptr, [](const std::string&) {});
    ASSERT_TRUE(window.Open());
    const HWND chart = GetDlgItem(window.hwnd(), IDC_ENERGY_CHART);
    const ChartModel* model = ChartModelOf(chart);
    ASSERT_NE(model, nullptr);
    RECT client{};
    GetClientRect(chart, &client);
    const HDC screen = GetDC(chart);
    const HDC dc = CreateCompatibleDC(screen);
    BITMAPINFO info{};
    info.bmiHeader.biSize = sizeof info.bmiHeader;
    info.bmiHeader.biWidth = client.right;
    info.bmiHeader.biHeight = -client.bottom;
    info.bmiHeader.biPlanes = 1;
    info.bmiHeader.biBitCount = 32;
    void* bits = nullptr;
    const HBITMAP bitmap = CreateDIBSection(dc, &info, DIB_RGB_COLORS, &bits, nullptr, 0);
    ASSERT_NE(bitmap, nullptr);
    const HGDIOBJ old = SelectObject(dc, bitmap);
    const ChartPalette palette = HighContrastChartPalette();
    PaintChart(dc, client, *model, reinterpret_cast<HFONT>(SendMessageW(chart, WM_GETFONT, 0, 0)),
               palette);
    const auto* pixels = static_cast<const uint32_t*>(bits);
    ChartFrame frame;
    ASSERT_TRUE(ChartFrameOf(chart, frame));
    int ink = 0;
    for (int y = frame.plot.top; y < frame.plot.bottom; ++y) {
        for (int x = frame.plot.left; x < frame.plot.right; ++x) {
            const uint32_t p = pixels[static_cast<size_t>(y) * client.right + x] & 0xFFFFFF;
            for (int o = 1; o <= 6; ++o) {
                ASSERT_NE(p, CaptureColour(SeriesDrawColour(model->Series(o), o)))
                    << "outlet " << o << "'s colour at " << x << "," << y;
            }
            ink += p == CaptureColour(palette.text) ? 1 : 0;
        }
    }
    EXPECT_GT(ink, 500) << "the columns' hatches and edges";
    SelectObject(dc, old);
    DeleteObject(bitmap);
    DeleteDC(dc);
    ReleaseDC(chart, screen);
    window.EndDialog(IDCANCEL);
}

// No control of a dialog over another or outside it, and every text in
// full: on one line, or within the box of a static of several lines (one
// that is two lines high or more, or whose text has line breaks). A path
// shown with an ellipsis is left out: it ends in one where it must.
void ExpectControlsInFull(HWND dialog) {
    RECT client{};
    GetClientRect(dialog, &client);
    std::vector<HWND> children;
    for (HWND c = GetWindow(dialog, GW_CHILD); c != nullptr; c = GetWindow(c, GW_HWNDNEXT)) {
        if (IsWindowVisible(c)) {
            children.push_back(c);
        }
    }
    const auto isGroup = [](HWND c) {
        return ClassOf(c) == L"Button" &&
               (GetWindowLongPtrW(c, GWL_STYLE) & BS_TYPEMASK) == BS_GROUPBOX;
    };
    for (size_t i = 0; i < children.size(); ++i) {
        const HWND a = children[i];
        SCOPED_TRACE("control " + std::to_string(GetDlgCtrlID(a)) + " " + Narrow(ClassOf(a)));
        const RECT ra = RectIn(a, dialog);
        EXPECT_LE(ra.right, client.right);
        EXPECT_LE(ra.bottom, client.bottom);
        for (size_t j = i + 1; j < children.size(); ++j) {
            if (isGroup(a) || isGroup(children[j])) {
                continue;  // group boxes frame their controls
            }
            // Controls the template puts edge to edge may share a pixel row
            // once position and size are each rounded to pixels.
            RECT shrunk = ra;
            InflateRect(&shrunk, -1, -1);
            EXPECT_FALSE(Overlap(shrunk, RectIn(children[j], dialog)))
                << "with control " << GetDlgCtrlID(children[j]);
        }
        const std::wstring cls = ClassOf(a);
        const LONG_PTR style = GetWindowLongPtrW(a, GWL_STYLE);
        if ((cls != L"Static" && cls != L"Button") ||
            (cls == L"Static" && (style & SS_TYPEMASK) == SS_PATHELLIPSIS)) {
            continue;
        }
        const std::wstring text = Widen(Window(a).GetText());
        HDC dc = GetDC(a);
        const HGDIOBJ old =
            SelectObject(dc, reinterpret_cast<HFONT>(SendMessageW(a, WM_GETFONT, 0, 0)));
        TEXTMETRICW metrics{};
        GetTextMetricsW(dc, &metrics);
        const int height = ra.bottom - ra.top;
        const int kind = static_cast<int>(style & BS_TYPEMASK);
        const bool check =
            cls == L"Button" && (kind == BS_AUTOCHECKBOX || kind == BS_AUTORADIOBUTTON);
        const int room = ra.right - ra.left -
                         (isGroup(a) ? 16
                          : check    ? GetSystemMetrics(SM_CXMENUCHECK) + 2
                                     : 0);
        RECT box{0, 0, room, 0};
        DrawTextW(dc, text.c_str(), -1, &box, DT_CALCRECT | DT_WORDBREAK);
        SelectObject(dc, old);
        ReleaseDC(a, dc);
        const bool lines = cls == L"Static" && (height >= 2 * metrics.tmHeight ||
                                                text.find(L'\n') != std::wstring::npos);
        if (lines) {
            EXPECT_LE(box.right, room) << Narrow(text);
            EXPECT_LE(box.bottom, height) << Narrow(text);
        } else {
            EXPECT_LE(TextWidth(a), room) << Narrow(text) << ": on one line";
        }
    }
}

TEST_F(LayoutTest, EnergyWindowControlsNeitherOverlapNorCutTheirTextOff) {
    CDlgEnergy::Figures figures = ChartFigures();
    figures.tariff = Tariff{{{kWorkdays, 22, 7, 18}, {kMonday | kSunday, 13, 16, 40}}};
    figures.hourNow = 2024050123;
    CDlgEnergy window([&] { return figures; }, nullptr, [](const std::string&) {});
    ASSERT_TRUE(window.Open());
    const HWND dialog = window.hwnd();
    ExpectControlsInFull(dialog);
    // The picked column's text fits its two lines.
    HWND picked = GetDlgItem(dialog, IDC_ENERGY_PICKED);
    ChartModel* model = ChartModelOf(GetDlgItem(dialog, IDC_ENERGY_CHART));
    ASSERT_NE(model, nullptr);
    model->SetPickedRow(21);  // the highest column: the longest figures
    SendMessageW(dialog, WM_COMMAND, MAKEWPARAM(IDC_ENERGY_CHART, kChartRowPicked),
                 reinterpret_cast<LPARAM>(GetDlgItem(dialog, IDC_ENERGY_CHART)));
    const std::wstring text = Widen(Window(picked).GetText());
    HDC dc = GetDC(picked);
    const HGDIOBJ old =
        SelectObject(dc, reinterpret_cast<HFONT>(SendMessageW(picked, WM_GETFONT, 0, 0)));
    RECT box = RectIn(picked, picked);
    OffsetRect(&box, -box.left, -box.top);
    const int width = box.right;
    DrawTextW(dc, text.c_str(), -1, &box, DT_CALCRECT | DT_WORDBREAK);
    SelectObject(dc, old);
    ReleaseDC(picked, dc);
    EXPECT_LE(box.right, width);
    EXPECT_LE(box.bottom, RectIn(picked, dialog).bottom - RectIn(picked, dialog).top)
        << Narrow(text);
    window.EndDialog(IDCANCEL);
}

// The history and automation windows' tables: every column as wide as its
// widest cell.
void ExpectColumnsInFull(HWND list, int rows, int columns) {
    for (int column = 0; column < columns; ++column) {
        const int width = static_cast<int>(SendMessageW(list, LVM_GETCOLUMNWIDTH, column, 0));
        for (int row = 0; row < rows; ++row) {
            wchar_t text[256] = {};
            LVITEMW item{};
            item.iSubItem = column;
            item.pszText = text;
            item.cchTextMax = 256;
            SendMessageW(list, LVM_GETITEMTEXTW, static_cast<WPARAM>(row),
                         reinterpret_cast<LPARAM>(&item));
            // The list view leaves some pixels each side of a cell's text.
            const int needed = static_cast<int>(SendMessageW(list, LVM_GETSTRINGWIDTHW, 0,
                                                             reinterpret_cast<LPARAM>(text))) +
                               12;
            EXPECT_LE(needed, width) << "column " << column << ": " << Narrow(text);
        }
    }
}

TEST_F(LayoutTest, HistoryWindowShowsEveryCellAndTextInFull) {
    CDlgHistory::Rows rows;
    rows.logPath = "C:\\Users\\me\\AppData\\Roaming\\Vornak\\MXT-52\\MXT52-events.csv";
    // The widest cell of each column.
    for (const char* line : {"2027-12-31 23:59:59,540,6,restore,off,none",
                             "2027-12-31 23:59:59,540,6,session-end,off,off",
                             "2027-12-31 23:59:59,540,6,exit,off,off"}) {
        SwitchEvent e;
        ASSERT_TRUE(ParseEventRow(line, e));
        rows.events.push_back(e);
    }
    CDlgHistory window([&] { return rows; }, nullptr);
    ASSERT_TRUE(window.Open());
    ExpectControlsInFull(window.hwnd());
    ExpectColumnsInFull(GetDlgItem(window.hwnd(), IDC_HISTORY_LIST), 3, 5);
    window.EndDialog(IDCANCEL);
}

TEST_F(LayoutTest, AutomationWindowShowsEveryCellAndTextInFull) {
    CDlgAutomation::View view;
    // The widest rules and states each column can show.
    ScheduleEntry entry;
    ASSERT_TRUE(ParseScheduleEntry("off 23:59 sun", entry));
    view.rules[0].schedules.assign(16, entry);
    view.status[0].hasNextSwitch = true;
    view.status[0].nextSwitch = LocalTime{2027, 12, 26, 23, 59, 0, 0};
    view.rules[1].standby = {1000, 1440};
    view.status[1].standby = RuleState::kCounting;
    view.status[1].standbyRemainingMs = 24 * 3600 * 1000;
    view.rules[2].trip = {1000, 3600};
    view.status[2].trip = RuleState::kTripped;
    view.rules[3].trip = {1000, 3600};
    view.status[3].trip = RuleState::kCounting;
    view.rules[4].timerMinutes = 10080;
    view.status[4].timer = RuleState::kCounting;
    view.status[4].timerRemainingMs = int64_t{10080} * 60000;
    view.rules[5] = view.rules[1];
    view.status[5].standby = RuleState::kArmed;
    CDlgAutomation window([&] { return view; }, [](const StripRules&) { return true; }, nullptr);
    ASSERT_TRUE(window.Open());
    ExpectControlsInFull(window.hwnd());
    ExpectColumnsInFull(GetDlgItem(window.hwnd(), IDC_AUTO_TABLE), kOutletCount, 5);
    // Every row in view at once, without scrolling.
    const HWND table = GetDlgItem(window.hwnd(), IDC_AUTO_TABLE);
    EXPECT_GE(SendMessageW(table, LVM_GETCOUNTPERPAGE, 0, 0), kOutletCount);
    window.EndDialog(IDCANCEL);
}

}  // namespace
}  // namespace mxt::test

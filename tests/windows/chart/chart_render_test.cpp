// The chart as drawn: bars measured in pixels of a rendered bitmap, and the
// paint path (double-buffered, no erase, repaint only on change).
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "app/chart/usage_chart.h"
#include "bitmap_capture.h"
#include "chart_test_window.h"

namespace mxt {
namespace {

using test::Blob;
using test::Capture;

constexpr uint32_t kGreen = test::Rgb(0, 255, 0);
constexpr uint32_t kBlue = test::Rgb(0, 0, 255);

// Bars are the solid areas of a series colour that stand on the common
// baseline; anything else of that colour (the legend's swatch) is not a bar.
std::vector<Blob> Bars(const Capture& capture, uint32_t colour) {
    std::vector<Blob> blobs = test::FindBlobs(capture, colour);
    int baseline = 0;
    for (const Blob& b : blobs) {
        baseline = std::max(baseline, b.bottom);
    }
    std::vector<Blob> bars;
    for (const Blob& b : blobs) {
        if (b.bottom == baseline) {
            bars.push_back(b);
        }
    }
    return bars;
}

// Saves the capture beside the test for a look when a measurement fails.
void SaveForInspection(const Capture& capture, const char* name) {
    capture.SaveBmp(std::wstring(L"chart_") + std::wstring(name, name + std::strlen(name)) +
                    L".bmp");
}

class ChartRenderTest : public testing::Test {
protected:
    void SetUp() override {
        ASSERT_NE(m_window.Chart(), nullptr);
        ASSERT_TRUE(m_control.Attach(m_window.Chart()));
    }

    test::ChartTestWindow m_window;
    CMschart1 m_control;
};

TEST_F(ChartRenderTest, BarHeightsAreProportionalToTheirValuesOnTheirOwnAxes) {
    CUsageChart chart(&m_control);
    // index, watts, cost in tenths; outlet 4 draws no bar of either kind.
    chart.UpdateOutlet(0, 500, 150);
    chart.UpdateOutlet(1, 1000, 300);
    chart.UpdateOutlet(2, 250, 400);  // 40.0 yen: above the axis
    chart.UpdateOutlet(3, 0, -5);     // -0.5 yen: below it
    chart.UpdateOutlet(4, 750, 75);
    chart.UpdateOutlet(5, 100, 123);
    const Capture capture = test::PrintClient(m_window.Chart());
    ASSERT_GT(capture.width, 0);

    const std::vector<Blob> green = Bars(capture, kGreen);
    const std::vector<Blob> blue = Bars(capture, kBlue);
    ASSERT_EQ(green.size(), 5u);
    ASSERT_EQ(blue.size(), 5u);
    // Outlets 1, 2, 3, 5, 6 from left to right.
    const int outlets[] = {0, 1, 2, 4, 5};
    const double power[] = {500, 1000, 250, 750, 100};
    const double cost[] = {15.0, 30.0, 30.0 /* clipped */, 7.5, 12.3};
    const double full = green[1].Height();
    EXPECT_GT(full, capture.height / 2) << "the plot takes most of the control";
    EXPECT_EQ(blue[1].Height(), full) << "both axes span the same height";
    for (size_t i = 0; i < 5; ++i) {
        SCOPED_TRACE("outlet " + std::to_string(outlets[i] + 1));
        EXPECT_TRUE(green[i].Solid());
        EXPECT_TRUE(blue[i].Solid());
        EXPECT_NEAR(green[i].Height(), full * power[i] / 1000.0, 1.0);
        EXPECT_NEAR(blue[i].Height(), full * cost[i] / 30.0, 1.0);
        EXPECT_EQ(green[i].bottom, blue[i].bottom);
        // Power to the left of cost, side by side in the outlet's group.
        EXPECT_LE(green[i].right, blue[i].left);
        EXPECT_LT(blue[i].left - green[i].right, green[i].Width());
        if (i > 0) {
            EXPECT_GT(green[i].left, blue[i - 1].right);
        }
    }
    // Outlet 4's group is empty: the gap between outlets 3 and 5 is about two
    // group widths.
    const int pitch = green[1].left - green[0].left;
    EXPECT_NEAR(green[3].left - green[2].left, 2 * pitch, 2);
    EXPECT_NEAR(green[2].left - green[1].left, pitch, 1);
    if (HasFailure()) {
        SaveForInspection(capture, "proportions");
    }
}

TEST_F(ChartRenderTest, AfterConfigurationOnlyTheLegendShowsTheSeriesColours) {
    CUsageChart chart(&m_control);
    const Capture capture = test::PrintClient(m_window.Chart());
    ASSERT_GT(capture.width, 0);
    // All values are 0: no bar has a pixel; each colour appears once, as a
    // small square swatch in the legend.
    for (uint32_t colour : {kGreen, kBlue}) {
        const std::vector<Blob> blobs = test::FindBlobs(capture, colour);
        ASSERT_EQ(blobs.size(), 1u) << std::hex << colour;
        EXPECT_TRUE(blobs[0].Solid());
        EXPECT_EQ(blobs[0].Width(), blobs[0].Height());
        EXPECT_LT(blobs[0].Height(), 20);
        EXPECT_LT(blobs[0].top, capture.height / 5) << "in the band above the plot";
    }
}

TEST_F(ChartRenderTest, ScreenShowsWhatThePrintShows) {
    CUsageChart chart(&m_control);
    chart.UpdateOutlet(0, 500, 150);
    chart.UpdateOutlet(3, 900, 250);
    m_window.ShowAndPaint();
    const Capture printed = test::PrintClient(m_window.Chart());
    const Capture screen = test::ScreenClient(m_window.Chart());
    ASSERT_EQ(screen.width, printed.width);
    ASSERT_EQ(screen.height, printed.height);
    int differing = 0;
    for (size_t i = 0; i < printed.pixels.size(); ++i) {
        differing += printed.pixels[i] != screen.pixels[i];
    }
    EXPECT_EQ(differing, 0);
    if (differing != 0) {
        SaveForInspection(printed, "printed");
        SaveForInspection(screen, "screen");
    }
}

TEST_F(ChartRenderTest, EraseIsSkippedAndOnlyChangesInvalidate) {
    CUsageChart chart(&m_control);
    chart.UpdateOutlet(2, 100, 300);
    m_window.ShowAndPaint();
    const HWND hwnd = m_window.Chart();
    // Erasing first and painting after is what would flicker.
    HDC dc = GetDC(hwnd);
    EXPECT_NE(SendMessageW(hwnd, WM_ERASEBKGND, reinterpret_cast<WPARAM>(dc), 0), 0);
    ReleaseDC(hwnd, dc);

    ValidateRect(hwnd, nullptr);
    chart.UpdateOutlet(2, 100, 300);  // same texts
    EXPECT_FALSE(GetUpdateRect(hwnd, nullptr, FALSE)) << "nothing changed, nothing to paint";
    chart.UpdateOutlet(2, 100, 299);
    EXPECT_TRUE(GetUpdateRect(hwnd, nullptr, FALSE));
    ValidateRect(hwnd, nullptr);
    EXPECT_TRUE(m_control.SetRow(5)) << "moving the cursor";
    EXPECT_FALSE(GetUpdateRect(hwnd, nullptr, FALSE)) << "the cursor is not drawn";
    EXPECT_TRUE(m_control.SetRowLabel(5, "AC5*"));
    EXPECT_TRUE(GetUpdateRect(hwnd, nullptr, FALSE));
}

TEST_F(ChartRenderTest, ResizingRedrawsForTheNewSize) {
    CUsageChart chart(&m_control);
    chart.UpdateOutlet(1, 1000, 300);
    const Capture before = test::PrintClient(m_window.Chart());
    SetWindowPos(m_window.Chart(), nullptr, 0, 0, 400, 250, SWP_NOMOVE | SWP_NOZORDER);
    const Capture after = test::PrintClient(m_window.Chart());
    ASSERT_EQ(after.width, 400);
    ASSERT_EQ(after.height, 250);
    const std::vector<Blob> big = Bars(before, kGreen);
    const std::vector<Blob> small = Bars(after, kGreen);
    ASSERT_EQ(big.size(), 1u);
    ASSERT_EQ(small.size(), 1u);
    EXPECT_LT(small[0].Height(), big[0].Height());
    EXPECT_LT(small[0].bottom, 250);
}

}  // namespace
}  // namespace mxt

// The usage chart paints only what changed, and only while it can be seen:
// a reading that repeats the last one paints nothing, readings that come
// while the window is hidden paint nothing until it is shown, and then once.
// Counted at the chart control's own WM_PAINT (the program's seam for it is
// the control: CUsageChart reaches the screen only through it).
#include <windows.h>

#include <commctrl.h>
#include <gtest/gtest.h>

#include <memory>

#include "app/chart/usage_chart.h"
#include "chart_test_window.h"

namespace mxt {
namespace {

constexpr UINT_PTR kPaintCounterId = 0x5041;

LRESULT CALLBACK CountPaints(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam, UINT_PTR,
                             DWORD_PTR counter) {
    if (msg == WM_PAINT) {
        ++*reinterpret_cast<int*>(counter);
    }
    return DefSubclassProc(hwnd, msg, wParam, lParam);
}

class ChartRedrawTest : public testing::Test {
protected:
    void SetUp() override {
        ASSERT_NE(m_window.Chart(), nullptr);
        ASSERT_TRUE(m_control.Attach(m_window.Chart()));
        ASSERT_TRUE(SetWindowSubclass(m_window.Chart(), &CountPaints, kPaintCounterId,
                                      reinterpret_cast<DWORD_PTR>(&m_paints)));
        m_chart = std::make_unique<CUsageChart>(&m_control);
        m_window.ShowAndPaint();
        m_paints = 0;
    }
    void TearDown() override {
        RemoveWindowSubclass(m_window.Chart(), &CountPaints, kPaintCounterId);
    }

    // The paints the messages waiting now bring.
    int PaintsNow() {
        const int before = m_paints;
        test::PumpMessages();
        return m_paints - before;
    }

    test::ChartTestWindow m_window;
    CMschart1 m_control;
    std::unique_ptr<CUsageChart> m_chart;
    int m_paints = 0;
};

TEST_F(ChartRedrawTest, AReadingPaintsOnceAndTheSameReadingAgainNotAtAll) {
    m_chart->UpdateOutlet(2, 400, 108);
    EXPECT_EQ(PaintsNow(), 1);
    m_chart->UpdateOutlet(2, 400, 108);
    m_chart->UpdateOutlet(2, 400, 108);
    EXPECT_EQ(PaintsNow(), 0) << "nothing changed, nothing painted";
}

TEST_F(ChartRedrawTest, ReadingsWhileHiddenPaintNothingUntilShownThenOnce) {
    ShowWindow(m_window.Parent(), SW_HIDE);
    test::PumpMessages();
    m_paints = 0;
    for (int watts = 100; watts <= 500; watts += 100) {
        m_chart->UpdateOutlet(0, watts, watts / 4);
        EXPECT_EQ(PaintsNow(), 0) << watts << " W painted while hidden";
    }
    const int hidden = m_paints;
    ShowWindow(m_window.Parent(), SW_SHOW);
    UpdateWindow(m_window.Parent());
    test::PumpMessages();
    EXPECT_EQ(m_paints - hidden, 1) << "shown: painted once, with the latest reading";
    EXPECT_EQ(m_control.Model()->Cell(1, 1), 500.0);
}

}  // namespace
}  // namespace mxt

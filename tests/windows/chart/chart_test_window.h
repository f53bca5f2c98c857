// A plain top-level window holding one chart control, for the chart tests and
// the snapshot tool.
#pragma once

#include <windows.h>

namespace mxt::test {

class ChartTestWindow {
public:
    // The control gets the client size the dialog gives it (432 x 216 dialog
    // units with the dialog's 9-point font: about 648 x 351 pixels).
    explicit ChartTestWindow(int width = 648, int height = 351);
    ~ChartTestWindow();
    ChartTestWindow(const ChartTestWindow&) = delete;
    ChartTestWindow& operator=(const ChartTestWindow&) = delete;

    HWND Parent() const { return m_parent; }
    HWND Chart() const { return m_chart; }

    // Shows the window and lets it paint.
    void ShowAndPaint();

private:
    HWND m_parent = nullptr;
    HWND m_chart = nullptr;
};

// Handles every message waiting for this thread.
void PumpMessages();

}  // namespace mxt::test

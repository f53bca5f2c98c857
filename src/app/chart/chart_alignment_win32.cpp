/*
 * Takes each window's centre in the chart's client pixels, has FitGroupSpan run a straight line
 * through them, and gives the chart the resulting plot edges as fractions of its width.
 */
#include "app/chart/chart_alignment.h"

#include <algorithm>
#include <vector>

#include "app/chart/chart_frame.h"

namespace mxt {

bool AlignGroupsWith(CMschart1& chart, const HWND* windows, int count) {
    const HWND hwnd = chart.GetSafeHwnd();
    RECT client{};
    if (hwnd == nullptr || !GetClientRect(hwnd, &client) || client.right <= 0 || count < 2) {
        return false;
    }
    std::vector<double> centres;
    for (int i = 0; i < count; ++i) {
        RECT r{};
        if (windows[i] == nullptr || !GetWindowRect(windows[i], &r)) {
            return false;
        }
        // Into the chart's client coordinates.
        MapWindowPoints(HWND_DESKTOP, hwnd, reinterpret_cast<POINT*>(&r), 2);
        centres.push_back((r.left + r.right) / 2.0);
    }
    double left = 0.0;
    double right = 0.0;
    if (!FitGroupSpan(centres.data(), count, left, right)) {
        return false;
    }
    const double width = client.right;
    // The fitted edges may fall outside the chart, so they are clamped: -12 in a 600-pixel chart
    // becomes 0.
    return chart.SetPlotSpan(std::clamp(left / width, 0.0, 1.0),
                             std::clamp(right / width, 0.0, 1.0));
}

}  // namespace mxt

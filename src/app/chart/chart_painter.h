// Draws the chart model with GDI.
#pragma once

#include <windows.h>

#include "app/chart/chart_frame.h"
#include "app/chart/chart_model.h"

namespace mxt {

// Draws the whole chart into `client` of `dc`. `font` is the font of the
// labels and the legend (the dialog's); null picks a Japanese-capable
// default. Axis titles use the same face at their own point size.
void PaintChart(HDC dc, const RECT& client, const ChartModel& model, HFONT font);

// Where PaintChart puts the plot, the titles, the legend and the row labels
// (measured with the same fonts in `dc`).
ChartFrame LayoutChart(HDC dc, const RECT& client, const ChartModel& model, HFONT font);

// The same, drawn first into an off-screen bitmap and then copied to `dc` in
// one BitBlt, so the screen never shows a half-drawn chart. Falls back to
// drawing straight into `dc` when no bitmap can be had.
void PaintChartBuffered(HDC dc, const RECT& client, const ChartModel& model, HFONT font);

}  // namespace mxt

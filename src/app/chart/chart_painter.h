// Draws the chart model with GDI.
#pragma once

#include <windows.h>

#include "app/chart/chart_frame.h"
#include "app/chart/chart_model.h"

namespace mxt {

// The colours of a painting. The classic ones are the chart's own; under the
// high-contrast theme they are the system's, and the series are told apart
// by hatch patterns (in the window text colour) instead of colours, which
// that theme does not have six of.
struct ChartPalette {
    COLORREF background;
    COLORREF border;
    COLORREF grid;
    COLORREF axis;
    COLORREF text;
    COLORREF pick;     // the frame of the picked row
    COLORREF partial;  // high contrast: the hatch of a partial row
    bool highContrast;
};

ChartPalette ClassicChartPalette();
ChartPalette HighContrastChartPalette();  // from the system colours
// The high-contrast palette while that theme is on, else the classic one.
ChartPalette CurrentChartPalette();

// Draws the whole chart into `client` of `dc`. `font` is the font of the
// labels and the legend (the dialog's); null picks a Japanese-capable
// default. Axis titles use the same face at their own point size.
void PaintChart(HDC dc, const RECT& client, const ChartModel& model, HFONT font);
void PaintChart(HDC dc, const RECT& client, const ChartModel& model, HFONT font,
                const ChartPalette& palette);

// Where PaintChart puts the plot, the titles, the legend and the row labels
// (measured with the same fonts in `dc`).
ChartFrame LayoutChart(HDC dc, const RECT& client, const ChartModel& model, HFONT font);

// The same, drawn first into an off-screen bitmap and then copied to `dc` in
// one BitBlt, so the screen never shows a half-drawn chart. Falls back to
// drawing straight into `dc` when no bitmap can be had.
void PaintChartBuffered(HDC dc, const RECT& client, const ChartModel& model, HFONT font);

}  // namespace mxt

// Where the parts of the chart go inside the plot rectangle: the column groups
// (one per row of the grid), the bars (one per cell holding a number, against
// the value axis of its series) and the ticks of both value axes. Pure
// arithmetic on whole pixels, so it is tested without a window.
//
// Pixel rectangles are half-open like Windows RECTs: right and bottom are one
// past the last pixel. A bar's height is therefore exactly the number of pixel
// rows it covers.
#pragma once

#include <string>
#include <vector>

#include "app/chart/chart_model.h"

namespace mxt {

struct ChartRect {
    int left = 0;
    int top = 0;
    int right = 0;
    int bottom = 0;

    int Width() const { return right - left; }
    int Height() const { return bottom - top; }
    bool Empty() const { return right <= left || bottom <= top; }
};

bool RectsOverlap(const ChartRect& a, const ChartRect& b);
bool RectContains(const ChartRect& outer, const ChartRect& inner);

struct AxisRange {
    double minimum = 0.0;
    double maximum = 0.0;
    bool Valid() const { return maximum > minimum; }
};

// The range an axis is drawn over: its fixed limits, or with automatic scaling
// a range from zero out to round numbers beyond the values of the series drawn
// against it (0..1 when there are none).
AxisRange EffectiveRange(const ChartModel& model, int axis);

// The value axis that series `column` reads against.
int SeriesAxis(const ChartModel& model, int column);

// True when some visible series reads against the secondary axis; only then
// is that axis drawn.
bool UsesSecondaryAxis(const ChartModel& model);

// Pixel row of `value` on an axis spanning plot.top (maximum) to plot.bottom
// (minimum). Values beyond the range are clipped at the plot's edge; an empty
// range puts everything on the bottom edge.
int ValueToY(double value, const AxisRange& range, const ChartRect& plot);

struct AxisTick {
    double value = 0.0;
    bool major = false;
    int y = 0;
};

// Ticks of one axis in rising value order: majorDivision + 1 major ticks from
// minimum to maximum, and minorDivision - 1 minor ticks inside each major
// division (left out when they would be closer than two pixels).
std::vector<AxisTick> AxisTicks(const ChartModel& model, int axis, const ChartRect& plot);

// The major tick values alone, for measuring their labels before the plot
// rectangle is known.
std::vector<double> MajorTickValues(const ChartModel& model, int axis);

// A tick label with as many decimals as the step between major ticks needs
// (none for 100, one for 1.5), never "-0".
std::string FormatAxisValue(double value, double step);

// Step between major ticks of an axis (0 for an empty range).
double MajorStep(const ChartModel& model, int axis);

struct CategorySlot {
    int left = 0;
    int right = 0;
    int centre = 0;
};

struct ChartBar {
    int row = 0;     // 1-based
    int column = 0;  // 1-based, the series
    ChartRect rect;  // zero height for a value on the baseline or clipped below it
};

struct ChartGeometry {
    std::vector<CategorySlot> groups;  // row 1 at the left
    std::vector<ChartBar> bars;        // cells that hold a value
    std::vector<AxisTick> primaryTicks;
    std::vector<AxisTick> secondaryTicks;  // empty when the axis is not drawn
};

ChartGeometry ComputeChartGeometry(const ChartModel& model, const ChartRect& plot);

}  // namespace mxt

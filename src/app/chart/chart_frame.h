// How the control's client area is shared out: a band at the top with the two
// axis titles over their tick labels and the legend between them (or on a
// line of its own when it does not fit there), the tick labels left and right
// of the plot, and the row labels under it. The painter measures its texts and
// hands the sizes in; the arithmetic stays here, where it is tested without a
// window.
#pragma once

#include <vector>

#include "app/chart/chart_geometry.h"

namespace mxt {

struct FrameMetrics {
    int textHeight = 0;           // line height of the labels' font
    int titleHeight = 0;          // line height of the axis titles' font
    int primaryLabelWidth = 0;    // widest tick label of the primary axis
    int secondaryLabelWidth = 0;  // same for the secondary axis
    bool secondaryAxis = false;   // whether the secondary axis is drawn
    int primaryTitleWidth = 0;    // 0 when the axis has no title
    int secondaryTitleWidth = 0;
    std::vector<int> legendTextWidths;  // one per entry; empty when hidden
};

struct LegendPlace {
    ChartRect swatch;  // the colour square
    ChartRect text;
};

struct ChartFrame {
    ChartRect plot;
    ChartRect primaryTitle;  // empty when there is no title
    ChartRect secondaryTitle;
    std::vector<LegendPlace> legend;
    int categoryLabelTop = 0;     // top of the row labels under the plot
    int categoryLabelBottom = 0;  // and their bottom
};

// Fixed spacing, in pixels.
constexpr int kFramePadding = 8;
constexpr int kMajorTickLength = 5;
constexpr int kMinorTickLength = 3;
constexpr int kLabelGap = 4;
constexpr int kLegendSwatchGap = 5;
constexpr int kLegendEntryGap = 18;

// A plot's requested left and right edge in client pixels; empty (right <=
// left) for the automatic width.
struct HorizontalSpan {
    int left = 0;
    int right = 0;
    bool Requested() const { return right > left; }
};

// The plot goes where `span` asks, as far as the tick labels of both axes
// still fit inside the control; without a span it takes all the width they
// leave.
ChartFrame LayoutChartFrame(const ChartRect& client, const FrameMetrics& metrics,
                            const HorizontalSpan& span = {});

// The plot's left and right edge (in the centres' coordinates) that puts the
// centres of `count` equal column groups as near as can be, in the least
// squares sense, to `centres` (one per group, left to right). False for
// fewer than two centres or ones that do not rise.
bool FitGroupSpan(const double* centres, int count, double& left, double& right);

}  // namespace mxt

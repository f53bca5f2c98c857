#include "app/chart/chart_frame.h"

#include <algorithm>

namespace mxt {
namespace {

// The legend's entries side by side, starting at `left`, centred on the line
// that starts at `top` and is `lineHeight` high.
std::vector<LegendPlace> PlaceLegend(const FrameMetrics& m, int left, int top, int lineHeight) {
    std::vector<LegendPlace> places;
    const int swatch = std::max(6, m.textHeight * 2 / 3);
    int x = left;
    for (int width : m.legendTextWidths) {
        LegendPlace p;
        const int swatchTop = top + (lineHeight - swatch) / 2;
        p.swatch = {x, swatchTop, x + swatch, swatchTop + swatch};
        x += swatch + kLegendSwatchGap;
        const int textTop = top + (lineHeight - m.textHeight) / 2;
        p.text = {x, textTop, x + width, textTop + m.textHeight};
        x += width + kLegendEntryGap;
        places.push_back(p);
    }
    return places;
}

int LegendWidth(const FrameMetrics& m) {
    if (m.legendTextWidths.empty()) {
        return 0;
    }
    const int swatch = std::max(6, m.textHeight * 2 / 3);
    int width = -kLegendEntryGap;
    for (int w : m.legendTextWidths) {
        width += swatch + kLegendSwatchGap + w + kLegendEntryGap;
    }
    return width;
}

}  // namespace

ChartFrame LayoutChartFrame(const ChartRect& client, const FrameMetrics& m,
                            const HorizontalSpan& span) {
    ChartFrame f;
    const int pad = kFramePadding;
    const int text = std::max(m.textHeight, 1);
    const bool hasTitles = m.primaryTitleWidth > 0 || m.secondaryTitleWidth > 0;
    const bool hasLegend = !m.legendTextWidths.empty();

    // Across: tick labels, a gap, tick marks and the one-pixel axis line on
    // either side of the plot, or (without a secondary axis) room for the
    // half of a row label or tick label that may overhang.
    const int widest = client.left + pad + m.primaryLabelWidth + kLabelGap + kMajorTickLength + 1;
    const int rightmost =
        client.right - pad - 1 -
        (m.secondaryAxis ? m.secondaryLabelWidth + kLabelGap + kMajorTickLength : pad);
    f.plot.left = span.Requested() ? std::max(span.left, widest) : widest;
    f.plot.right = span.Requested() ? std::min(span.right, rightmost) : rightmost;
    f.plot.right = std::max(f.plot.right, f.plot.left);

    const int bandTop = client.top + pad;
    int bandHeight = 0;
    if (hasTitles) {
        bandHeight = std::max(bandHeight, m.titleHeight);
    }
    if (hasLegend) {
        bandHeight = std::max(bandHeight, text);
    }

    // Each title over its axis's tick labels: the primary one from their
    // left edge, the secondary one up to their right edge, never past the
    // padding.
    if (m.primaryTitleWidth > 0) {
        const int labelsLeft = f.plot.left - 1 - kMajorTickLength - kLabelGap - m.primaryLabelWidth;
        const int left = std::min(std::max(client.left + pad, labelsLeft),
                                  client.right - pad - m.primaryTitleWidth);
        f.primaryTitle = {left, bandTop, left + m.primaryTitleWidth, bandTop + m.titleHeight};
    }
    if (m.secondaryTitleWidth > 0) {
        const int labelsRight =
            f.plot.right + 1 + kMajorTickLength + kLabelGap + m.secondaryLabelWidth;
        const int right = std::max(std::min(client.right - pad, labelsRight),
                                   client.left + pad + m.secondaryTitleWidth);
        f.secondaryTitle = {right - m.secondaryTitleWidth, bandTop, right, bandTop + m.titleHeight};
    }

    int bandBottom = bandTop + bandHeight;
    if (hasLegend) {
        // Centred over the plot, moved aside if a title is in the way, and
        // on a line of its own when the titles leave too little room.
        const int width = LegendWidth(m);
        const int roomLeft =
            m.primaryTitleWidth > 0 ? f.primaryTitle.right + kLegendEntryGap : client.left + pad;
        const int roomRight = m.secondaryTitleWidth > 0 ? f.secondaryTitle.left - kLegendEntryGap
                                                        : client.right - pad;
        int left = (f.plot.left + f.plot.right - width) / 2;
        if (width <= roomRight - roomLeft) {
            left = std::clamp(left, roomLeft, roomRight - width);
            f.legend = PlaceLegend(m, left, bandTop, bandHeight);
        } else {
            const int lineTop = bandBottom + kLabelGap;
            left = std::max(left, client.left + pad);
            f.legend = PlaceLegend(m, left, lineTop, text);
            bandBottom = lineTop + text;
        }
    }

    // The top tick label sits centred on the plot's top edge: leave it half
    // a line of room, and a little air below the band.
    f.plot.top = (bandHeight > 0 ? bandBottom + kLabelGap : client.top + pad) + text / 2 + 1;
    // Under the plot: the axis line, tick marks, then a line of row labels,
    // and a line's height kept clear at the bottom edge, where the main
    // dialog lays its readings labels over the control.
    f.plot.bottom = client.bottom - pad - text - text - kLabelGap / 2 - kMajorTickLength - 1;
    f.plot.bottom = std::max(f.plot.bottom, f.plot.top);
    f.categoryLabelTop = f.plot.bottom + 1 + kMajorTickLength + kLabelGap / 2;
    f.categoryLabelBottom = f.categoryLabelTop + text;
    return f;
}

bool FitGroupSpan(const double* centres, int count, double& left, double& right) {
    if (centres == nullptr || count < 2) {
        return false;
    }
    // Group i's centre is left + (i + 1/2) * pitch: a straight line through
    // the centres, fitted by least squares.
    const double meanIndex = (count - 1) / 2.0;
    double meanCentre = 0.0;
    for (int i = 0; i < count; ++i) {
        meanCentre += centres[i];
    }
    meanCentre /= count;
    double num = 0.0;
    double den = 0.0;
    for (int i = 0; i < count; ++i) {
        num += (i - meanIndex) * (centres[i] - meanCentre);
        den += (i - meanIndex) * (i - meanIndex);
    }
    const double pitch = num / den;
    if (!(pitch > 0.0)) {
        return false;
    }
    left = meanCentre - (meanIndex + 0.5) * pitch;
    right = left + count * pitch;
    return true;
}

}  // namespace mxt

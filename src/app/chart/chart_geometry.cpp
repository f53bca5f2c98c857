/*
 * Turns the chart model's grid and axis settings into pixel positions inside a given plot
 * rectangle. ComputeChartGeometry drives the work: ticks first, then one slot per row, then the
 * bars, with stacked charts branching off to their own loop. Bars and ticks share EffectiveRange
 * and ValueToY, so a bar that reaches a tick's value ends on that tick's pixel row. Nothing is
 * kept between calls. The model counts rows and columns from 1, the groups vector from 0.
 */
#include "app/chart/chart_geometry.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <optional>

namespace mxt {
namespace {

// Bars of one group fill this share of the group's width; the rest is the
// gap between groups.
constexpr int kGroupFillPercent = 70;

// The smallest of 1, 2, 2.5, 5 times a power of ten that is >= x (x > 0).
double NiceCeiling(double x) {
    // The power of ten at or below x: for 230 it is 100, and the loop passes over 100 and 200
    // before settling on 250.
    const double power = std::pow(10.0, std::floor(std::log10(x)));
    for (double m : {1.0, 2.0, 2.5, 5.0, 10.0}) {
        // The slack keeps a value that rounding pushed just above a step, such as
        // 200.00000000000003, on 200 instead of 250.
        if (m * power >= x * (1.0 - 1e-12)) {
            return m * power;
        }
    }
    return 10.0 * power;
}

// Each row one column of segments, series 1 at the bottom. The segments'
// edges are the running sums' pixel rows, so they tile the column without a
// gap and its height is that of the row's sum, whatever the rounding.
void AddStackedBars(const ChartModel& model, const ChartRect& plot, const AxisRange ranges[2],
                    ChartGeometry& g) {
    for (int r = 1; r <= model.RowCount(); ++r) {
        const CategorySlot& slot = g.groups[static_cast<size_t>(r - 1)];
        const int width = std::max(1, (slot.right - slot.left) * kGroupFillPercent / 100);
        const int left = std::clamp(slot.centre - width / 2, plot.left, plot.right);
        const int right = std::clamp(slot.centre - width / 2 + width, plot.left, plot.right);
        // One running sum per axis: where a row has series on both axes, each axis's segments
        // stack from zero on their own.
        double sums[2] = {0.0, 0.0};
        for (int c = 1; c <= model.ColumnCount(); ++c) {
            const std::optional<double> cell = model.Cell(r, c);
            if (!cell) {
                continue;
            }
            const int axis = SeriesAxis(model, c) == kSecondaryValueAxis ? 1 : 0;
            const AxisRange& range = ranges[axis];
            const double below = sums[axis];
            // A negative cell adds nothing and gets a segment without height; EffectiveRange sums
            // the same way.
            sums[axis] += std::max(*cell, 0.0);
            ChartBar bar;
            bar.row = r;
            bar.column = c;
            // The bottom reuses the sum that gave the previous top. Three cells of 1 on an axis
            // 0..3, 100 pixels high, reach 33, 67 and 100 pixels up, so the segments are 33, 34
            // and 33 high.
            bar.rect = {left, ValueToY(sums[axis], range, plot), right,
                        ValueToY(below, range, plot)};
            g.bars.push_back(bar);
        }
    }
}

}  // namespace

bool RectsOverlap(const ChartRect& a, const ChartRect& b) {
    if (a.Empty() || b.Empty()) {
        return false;
    }
    return a.left < b.right && b.left < a.right && a.top < b.bottom && b.top < a.bottom;
}

bool RectContains(const ChartRect& outer, const ChartRect& inner) {
    return inner.left >= outer.left && inner.right <= outer.right && inner.top >= outer.top &&
           inner.bottom <= outer.bottom;
}

int SeriesAxis(const ChartModel& model, int column) {
    return model.Series(column).secondaryAxis ? kSecondaryValueAxis : kPrimaryValueAxis;
}

bool UsesSecondaryAxis(const ChartModel& model) {
    for (int c = 1; c <= model.ColumnCount(); ++c) {
        if (SeriesAxis(model, c) == kSecondaryValueAxis) {
            return true;
        }
    }
    return false;
}

AxisRange EffectiveRange(const ChartModel& model, int axis) {
    const ValueScale& scale = model.Axis(axis).scale;
    if (!scale.automatic) {
        // Fixed limits are returned as they are, even when the maximum is not above the minimum,
        // so callers must test Valid() before relying on the span.
        return {scale.minimum, scale.maximum};
    }
    double low = 0.0;
    double high = 0.0;
    if (model.Stacked()) {
        for (int r = 1; r <= model.RowCount(); ++r) {
            double sum = 0.0;
            for (int c = 1; c <= model.ColumnCount(); ++c) {
                const std::optional<double> v = model.Cell(r, c);
                if (v && SeriesAxis(model, c) == axis) {
                    sum += std::max(*v, 0.0);
                }
            }
            high = std::max(high, sum);
        }
    }
    // Side-by-side bars need the extremes of single cells. For a stacked chart the extra condition
    // ends this loop at once, as the highest row sum is already known.
    for (int c = 1; c <= model.ColumnCount() && !model.Stacked(); ++c) {
        if (SeriesAxis(model, c) != axis) {
            continue;
        }
        for (int r = 1; r <= model.RowCount(); ++r) {
            if (const std::optional<double> v = model.Cell(r, c)) {
                low = std::min(low, *v);
                high = std::max(high, *v);
            }
        }
    }
    AxisRange range;
    // Values from -3 to 230 give -5..250. With only negative values the top stays at 0; with
    // nothing but zeros or empty cells it becomes 1, so the range is still valid.
    range.minimum = low < 0.0 ? -NiceCeiling(-low) : 0.0;
    range.maximum = high > 0.0 ? NiceCeiling(high) : (low < 0.0 ? 0.0 : 1.0);
    return range;
}

int ValueToY(double value, const AxisRange& range, const ChartRect& plot) {
    if (!range.Valid() || plot.Height() <= 0) {
        return plot.bottom;
    }
    double fraction = (value - range.minimum) / (range.maximum - range.minimum);
    fraction = std::clamp(fraction, 0.0, 1.0);
    // Pixel rows grow downwards, hence the subtraction. On a plot from 10 to 110 with the range
    // 0..250, the value 100 lies 0.4 of the way, 40 pixels up, at row 70.
    return plot.bottom - static_cast<int>(std::floor(fraction * plot.Height() + 0.5));
}

double MajorStep(const ChartModel& model, int axis) {
    const AxisRange range = EffectiveRange(model, axis);
    if (!range.Valid()) {
        return 0.0;
    }
    return (range.maximum - range.minimum) / model.Axis(axis).scale.majorDivision;
}

std::vector<double> MajorTickValues(const ChartModel& model, int axis) {
    std::vector<double> values;
    const AxisRange range = EffectiveRange(model, axis);
    if (!range.Valid()) {
        return values;
    }
    const int majors = model.Axis(axis).scale.majorDivision;
    const double span = range.maximum - range.minimum;
    for (int k = 0; k <= majors; ++k) {
        // Multiply before dividing, so the last tick is exactly the maximum.
        values.push_back(range.minimum + span * k / majors);
    }
    return values;
}

std::vector<AxisTick> AxisTicks(const ChartModel& model, int axis, const ChartRect& plot) {
    std::vector<AxisTick> ticks;
    const AxisRange range = EffectiveRange(model, axis);
    if (!range.Valid()) {
        return ticks;
    }
    const ValueScale& scale = model.Axis(axis).scale;
    const int majors = scale.majorDivision;
    // Minor ticks closer than two pixels would merge into a solid bar.
    const int minors = static_cast<long long>(majors) * scale.minorDivision * 2 <= plot.Height()
                           ? scale.minorDivision
                           : 1;
    // Five major and four minor divisions need 5 * 4 * 2 = 40 pixels. A lower plot falls back to 5
    // steps, and every tick is then a major one.
    const long long steps = static_cast<long long>(majors) * minors;
    const double span = range.maximum - range.minimum;
    for (long long i = 0; i <= steps; ++i) {
        AxisTick tick;
        tick.value = range.minimum + span * static_cast<double>(i) / static_cast<double>(steps);
        tick.major = i % minors == 0;
        tick.y = ValueToY(tick.value, range, plot);
        ticks.push_back(tick);
    }
    return ticks;
}

std::string FormatAxisValue(double value, double step) {
    int decimals = 0;
    step = std::fabs(step);
    // Adds decimals until the scaled step is whole: 2.5 fails at none and passes at one, as 25. A
    // step of 1/3 never gets there and stops at six.
    while (decimals < 6) {
        const double scaled = step * std::pow(10.0, decimals);
        if (std::fabs(scaled - std::round(scaled)) < 1e-6 * std::max(1.0, scaled)) {
            break;
        }
        ++decimals;
    }
    // Rounding noise around zero (0.1 * 3 - 0.3) must not print as "-0".
    if (std::fabs(value) < 0.5 * std::pow(10.0, -decimals)) {
        value = 0.0;
    }
    char buffer[64];
    const auto result =
        std::to_chars(buffer, buffer + sizeof buffer, value, std::chars_format::fixed, decimals);
    // A huge value such as 1e100 does not fit the buffer in fixed notation and is shown as a
    // question mark.
    if (result.ec != std::errc()) {
        return "?";
    }
    return std::string(buffer, result.ptr);
}

ChartGeometry ComputeChartGeometry(const ChartModel& model, const ChartRect& plot) {
    ChartGeometry g;
    // Ticks come before the early returns below, so a chart without rows still gets its axes.
    g.primaryTicks = AxisTicks(model, kPrimaryValueAxis, plot);
    if (UsesSecondaryAxis(model)) {
        g.secondaryTicks = AxisTicks(model, kSecondaryValueAxis, plot);
    }
    const int rows = model.RowCount();
    const int columns = model.ColumnCount();
    if (rows == 0 || plot.Empty()) {
        return g;
    }
    const long long width = plot.Width();
    for (int i = 0; i < rows; ++i) {
        CategorySlot slot;
        // Each edge is worked out from the full width, so one slot's right is the next one's left
        // and no pixel is lost: 100 pixels for 3 rows split into 33, 33 and 34.
        slot.left = plot.left + static_cast<int>(width * i / rows);
        slot.right = plot.left + static_cast<int>(width * (i + 1) / rows);
        slot.centre = (slot.left + slot.right) / 2;
        g.groups.push_back(slot);
    }
    if (columns == 0) {
        return g;
    }
    const AxisRange ranges[2] = {EffectiveRange(model, kPrimaryValueAxis),
                                 EffectiveRange(model, kSecondaryValueAxis)};
    if (model.Stacked()) {
        AddStackedBars(model, plot, ranges, g);
        return g;
    }
    for (int r = 1; r <= rows; ++r) {
        const CategorySlot& slot = g.groups[static_cast<size_t>(r - 1)];
        const int fill = (slot.right - slot.left) * kGroupFillPercent / 100;
        const int barWidth = std::max(1, fill / columns);
        // The bars are centred as a block: in a slot 100 wide, 3 series share 70 pixels, get 23
        // each, and the block of 69 starts 34 left of the centre.
        const int start = slot.centre - barWidth * columns / 2;
        for (int c = 1; c <= columns; ++c) {
            const std::optional<double> cell = model.Cell(r, c);
            // The cell's place stays open, because positions follow the column number and not the
            // bars drawn so far.
            if (!cell) {
                continue;
            }
            const double value = *cell;
            // Fixed limits may be reversed, and std::clamp needs its lower bound first, hence the
            // min and max below.
            const AxisRange& range = ranges[SeriesAxis(model, c) == kSecondaryValueAxis ? 1 : 0];
            // Bars stand on zero, or on the nearer edge when zero is off the axis.
            const int base = ValueToY(std::clamp(0.0, std::min(range.minimum, range.maximum),
                                                 std::max(range.minimum, range.maximum)),
                                      range, plot);
            const int y = ValueToY(value, range, plot);
            ChartBar bar;
            bar.row = r;
            bar.column = c;
            bar.rect.left = std::clamp(start + barWidth * (c - 1), plot.left, plot.right);
            bar.rect.right = std::clamp(start + barWidth * c, plot.left, plot.right);
            bar.rect.top = std::min(y, base);
            bar.rect.bottom = std::max(y, base);
            g.bars.push_back(bar);
        }
    }
    return g;
}

}  // namespace mxt

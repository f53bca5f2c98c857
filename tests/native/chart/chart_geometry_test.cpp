/*
 * Checks how chart cells turn into pixels. A test fills a ChartModel, usually through Put, hands
 * it with a plot rectangle to ComputeChartGeometry or a smaller helper, and compares bars, slots
 * and ticks with numbers worked out by hand. Rows and columns count from 1, while the vectors in
 * the result count from 0, and y grows downwards, so a taller bar has a smaller top. The later
 * tests cover labels, automatic ranges, stacked columns and the model's own bookkeeping of partial
 * and picked rows.
 */
#include "app/chart/chart_geometry.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <optional>
#include <string>
#include <vector>

namespace mxt {
namespace {

// Six rows, power on the primary axis 0..1000, cost on the secondary 0..30:
// the usage chart's shape, built directly on the model.
ChartModel UsageModel() {
    ChartModel m;
    m.SetRowCount(6);
    m.SetColumnCount(2);
    // Column 1 is left alone and relies on the primary axis being the default. Both ranges are set
    // by hand, so no automatic scaling enters the expected heights.
    m.SetSeriesSecondaryAxis(2, true);
    m.SetMinimum(kPrimaryValueAxis, 0.0);
    m.SetMaximum(kPrimaryValueAxis, 1000.0);
    m.SetMinimum(kSecondaryValueAxis, 0.0);
    m.SetMaximum(kSecondaryValueAxis, 30.0);
    return m;
}

// SetData writes to the cell chosen by the preceding SetColumn and SetRow, so the selection must
// come first, and it stays on that cell afterwards. Storing a value that is already there passes,
// since only kRejected fails. A failed ASSERT leaves this helper but not the calling test.
void Put(ChartModel& m, int row, int column, std::optional<double> value) {
    ASSERT_NE(m.SetColumn(column), ChartEdit::kRejected);
    ASSERT_NE(m.SetRow(row), ChartEdit::kRejected);
    ASSERT_NE(m.SetData(value), ChartEdit::kRejected);
}

// The pointer refers into g.bars, so it must not outlive g. Calling it on a temporary geometry
// works only within the same full expression. A cell without a bar gives null, which is how the
// tests tell "no bar" from "bar of height 0".
const ChartBar* FindBar(const ChartGeometry& g, int row, int column) {
    for (const ChartBar& b : g.bars) {
        if (b.row == row && b.column == column) {
            return &b;
        }
    }
    return nullptr;
}

struct RowValues {
    double watts;
    double cost;
    double powerFraction;  // expected share of the plot height
    double costFraction;
};

// Each bar's height is its value's share of its own axis, clipped to 0..1.
TEST(ChartGeometry, BarHeightsAreProportionalOnTheirOwnAxes) {
    // Values off the axis are clipped rather than dropped: 1500 W gives the full height, -20 W and
    // a cost of -0.5 give 0. The last cost, 12.3 of 30, is 0.41 of the plot, or 82.41 pixels at
    // height 201.
    const RowValues rows[] = {
        {500, 15.0, 0.5, 0.5},  {1000, 30.0, 1.0, 1.0},
        {250, 7.5, 0.25, 0.25}, {100, 40.0, 0.1, 1.0},  // cost above the axis
        {1500, -0.5, 1.0, 0.0}, {-20, 12.3, 0.0, 12.3 / 30.0},
    };
    // 201 and 333 make the exact heights fall between pixels. Half of 201 is 100.5, so both 100
    // and 101 pass the tolerance of 0.5.
    for (int height : {200, 201, 333}) {
        ChartModel m = UsageModel();
        for (int r = 1; r <= 6; ++r) {
            Put(m, r, 1, rows[r - 1].watts);
            Put(m, r, 2, rows[r - 1].cost);
        }
        // The plot starts away from the origin, so a bar placed without adding the plot's offset
        // would fail the edge checks.
        const ChartRect plot{40, 30, 640, 30 + height};
        const ChartGeometry g = ComputeChartGeometry(m, plot);
        for (int r = 1; r <= 6; ++r) {
            const ChartBar* power = FindBar(g, r, 1);
            const ChartBar* cost = FindBar(g, r, 2);
            ASSERT_NE(power, nullptr);
            ASSERT_NE(cost, nullptr);
            SCOPED_TRACE("height " + std::to_string(height) + " row " + std::to_string(r));
            EXPECT_NEAR(power->rect.Height(), rows[r - 1].powerFraction * height, 0.5);
            EXPECT_NEAR(cost->rect.Height(), rows[r - 1].costFraction * height, 0.5);
            // All bars stand on the plot's bottom edge (zero on both axes).
            EXPECT_EQ(power->rect.bottom, plot.bottom);
            EXPECT_EQ(cost->rect.bottom, plot.bottom);
            EXPECT_GE(power->rect.top, plot.top);
            EXPECT_GE(cost->rect.top, plot.top);
        }
    }
}

TEST(ChartGeometry, TheCostSeriesReadsAgainstWhicheverAxisItIsSetTo) {
    ChartModel m = UsageModel();
    Put(m, 1, 2, 15.0);
    const ChartRect plot{0, 0, 600, 400};
    // 15 of 30 is half of the 400 pixel plot.
    EXPECT_EQ(FindBar(ComputeChartGeometry(m, plot), 1, 2)->rect.Height(), 200);
    // Only the axis assignment changes, while the value and both ranges stay. The same 15 now
    // gives 0.015 * 400 = 6 pixels.
    m.SetSeriesSecondaryAxis(2, false);
    // On the power axis 15 is 1.5 % of 1000.
    EXPECT_EQ(FindBar(ComputeChartGeometry(m, plot), 1, 2)->rect.Height(), 6);
}

TEST(ChartGeometry, BarsSitSideBySideInTheirRowsGroupInRowOrder) {
    // 600 divides evenly into slots of 100 pixels, 431 does not (71.83 each), and 37 leaves about
    // six pixels for a pair of bars.
    for (int width : {600, 431, 37}) {
        ChartModel m = UsageModel();
        for (int r = 1; r <= 6; ++r) {
            // Both values sit at their axis maximum, so the bars are full height and RectContains
            // also tests the plot's top and bottom edges.
            Put(m, r, 1, 1000.0);
            Put(m, r, 2, 30.0);
        }
        const ChartRect plot{50, 10, 50 + width, 210};
        const ChartGeometry g = ComputeChartGeometry(m, plot);
        SCOPED_TRACE("width " + std::to_string(width));
        ASSERT_EQ(g.groups.size(), 6u);
        // The groups tile the plot from left to right in equal shares.
        EXPECT_EQ(g.groups.front().left, plot.left);
        EXPECT_EQ(g.groups.back().right, plot.right);
        for (size_t i = 0; i < g.groups.size(); ++i) {
            const CategorySlot& s = g.groups[i];
            // Slot edges are whole pixels, so slots of 71 and 72 are both right for a width of
            // 431.
            EXPECT_NEAR(s.right - s.left, width / 6.0, 1.0);
            EXPECT_TRUE(s.left <= s.centre && s.centre <= s.right);
            // Shared edges mean rounding can neither leave a gap nor make two slots overlap.
            if (i > 0) {
                EXPECT_EQ(s.left, g.groups[i - 1].right);
            }
        }
        for (int r = 1; r <= 6; ++r) {
            const ChartBar* power = FindBar(g, r, 1);
            const ChartBar* cost = FindBar(g, r, 2);
            ASSERT_NE(power, nullptr);
            ASSERT_NE(cost, nullptr);
            const CategorySlot& s = g.groups[static_cast<size_t>(r - 1)];
            // Even at width 37 a bar must keep at least one pixel, or its value would vanish from
            // the chart.
            EXPECT_GT(power->rect.Width(), 0);
            EXPECT_EQ(power->rect.Width(), cost->rect.Width());
            EXPECT_LE(power->rect.right, cost->rect.left) << "power left of cost, no overlap";
            // The pair stays inside the plot and sits on the group's centre.
            EXPECT_TRUE(RectContains(plot, power->rect));
            EXPECT_TRUE(RectContains(plot, cost->rect));
            EXPECT_NEAR((power->rect.left + cost->rect.right) / 2.0, s.centre, 1.0);
            // In a 37 pixel plot the pair may spill out of its own slot. It must still stay inside
            // the plot and near the slot's centre, which the checks above hold for each width.
            if (width >= 60) {
                EXPECT_GE(power->rect.left, s.left);
                EXPECT_LE(cost->rect.right, s.right);
                // Room between neighbouring groups, so the pairs read apart.
                EXPECT_GT(power->rect.left, s.left);
            }
        }
    }
}

TEST(ChartGeometry, CellsWithoutAValueDrawNoBar) {
    ChartModel m = UsageModel();
    Put(m, 1, 1, 500.0);
    // An empty optional is a legal value for SetData, as Put asserts, and leaves the cell without
    // a bar.
    Put(m, 1, 2, std::nullopt);
    // NaN is stored like a number but must be filtered out before pixels are computed, because
    // converting NaN to an integer is undefined in C++.
    Put(m, 2, 1, std::numeric_limits<double>::quiet_NaN());
    Put(m, 2, 2, 12.3);
    const ChartGeometry g = ComputeChartGeometry(m, {0, 0, 600, 300});
    EXPECT_NE(FindBar(g, 1, 1), nullptr);
    EXPECT_EQ(FindBar(g, 1, 2), nullptr);
    EXPECT_EQ(FindBar(g, 2, 1), nullptr);
    EXPECT_NE(FindBar(g, 2, 2), nullptr);
}

// Keeps the order of the input, so the counts and positions of major ticks can be checked apart
// from the minors.
std::vector<AxisTick> Majors(const std::vector<AxisTick>& ticks) {
    std::vector<AxisTick> majors;
    for (const AxisTick& t : ticks) {
        if (t.major) {
            majors.push_back(t);
        }
    }
    return majors;
}

TEST(ChartGeometry, TenMajorDivisionsEvenlySpacedOnBothAxes) {
    ChartModel m = UsageModel();
    m.SetMajorDivision(kPrimaryValueAxis, 10);
    m.SetMinorDivision(kPrimaryValueAxis, 1);
    m.SetMajorDivision(kSecondaryValueAxis, 10);
    m.SetMinorDivision(kSecondaryValueAxis, 1);
    // The plot is 300 pixels high, so ten divisions are exactly 30 pixels each and the tick
    // positions need no rounding tolerance.
    const ChartRect plot{0, 20, 500, 320};
    const ChartGeometry g = ComputeChartGeometry(m, plot);
    const struct {
        const std::vector<AxisTick>* ticks;
        int axis;
        double maximum;
        const char* topLabel;
    } axes[] = {{&g.primaryTicks, kPrimaryValueAxis, 1000.0, "1000"},
                {&g.secondaryTicks, kSecondaryValueAxis, 30.0, "30"}};
    for (const auto& a : axes) {
        // One minor division per major one: no ticks between the majors.
        ASSERT_EQ(a.ticks->size(), 11u);
        // Ten divisions make steps of 100 and 3, both whole numbers, so the labels at either end
        // carry no decimals.
        const double step = MajorStep(m, a.axis);
        for (int k = 0; k <= 10; ++k) {
            const AxisTick& t = (*a.ticks)[static_cast<size_t>(k)];
            EXPECT_TRUE(t.major);
            EXPECT_DOUBLE_EQ(t.value, a.maximum * k / 10);
            EXPECT_EQ(t.y, plot.bottom - 30 * k);
        }
        EXPECT_EQ(FormatAxisValue(a.ticks->front().value, step), "0");
        EXPECT_EQ(FormatAxisValue(a.ticks->back().value, step), a.topLabel);
    }
}

TEST(ChartGeometry, MinorTicksDivideEachMajorDivision) {
    ChartModel m = UsageModel();
    m.SetMajorDivision(kPrimaryValueAxis, 10);
    m.SetMinorDivision(kPrimaryValueAxis, 5);
    const ChartRect plot{0, 0, 500, 300};
    const std::vector<AxisTick> ticks = AxisTicks(m, kPrimaryValueAxis, plot);
    // Ten major divisions of five minor ones make 50 intervals, and counting both ends gives 51
    // ticks.
    ASSERT_EQ(ticks.size(), 51u);
    EXPECT_EQ(Majors(ticks).size(), 11u);
    for (size_t i = 0; i < ticks.size(); ++i) {
        // Ticks run upwards from the minimum, so each fifth one, starting with index 0, is major.
        // One interval is 1000 / 50 = 20.
        EXPECT_EQ(ticks[i].major, i % 5 == 0) << i;
        EXPECT_NEAR(ticks[i].value, 20.0 * static_cast<double>(i), 1e-9);
    }
    // Too dense to draw: the minors are dropped, the majors stay.
    const std::vector<AxisTick> crowded = AxisTicks(m, kPrimaryValueAxis, {0, 0, 500, 60});
    EXPECT_EQ(crowded.size(), 11u);
    EXPECT_EQ(Majors(crowded).size(), 11u);
}

TEST(ChartGeometry, AxisLabelsUseTheDecimalsTheStepNeeds) {
    // The step alone sets the number of decimals, and floating-point residue must not show. 0.1 *
    // 3 is slightly above 0.3 yet reads "0.3", and -1e-13 reads "0" without a minus sign.
    const struct {
        double value;
        double step;
        const char* text;
    } cases[] = {{0.0, 100.0, "0"},   {1000.0, 100.0, "1000"}, {27.0, 3.0, "27"},
                 {1.5, 1.5, "1.5"},   {0.1 * 3, 0.1, "0.3"},   {0.1 * 3 - 0.3, 0.1, "0.0"},
                 {-2.5, 2.5, "-2.5"}, {12.25, 0.25, "12.25"},  {-1e-13, 1.0, "0"}};
    for (const auto& c : cases) {
        EXPECT_EQ(FormatAxisValue(c.value, c.step), c.text) << c.value << " step " << c.step;
    }
}

TEST(ChartGeometry, EmptyOrInvertedRangesAndPlotsDrawNothingAndDoNotFail) {
    ChartModel m = UsageModel();
    Put(m, 1, 1, 500.0);
    Put(m, 1, 2, 15.0);
    m.SetMaximum(kPrimaryValueAxis, 0.0);     // range 0..0
    m.SetMinimum(kSecondaryValueAxis, 50.0);  // range 50..30
    // The primary span is 0 and the secondary span is -20. Dividing by either would give infinite
    // or upside-down bars, so the range has to be checked before scaling.
    const ChartGeometry g = ComputeChartGeometry(m, {0, 0, 600, 300});
    EXPECT_TRUE(g.primaryTicks.empty());
    EXPECT_TRUE(g.secondaryTicks.empty());
    // The loop passes with zero-height bars and also with no bars, so the test leaves that choice
    // open.
    for (const ChartBar& b : g.bars) {
        EXPECT_EQ(b.rect.Height(), 0) << "row " << b.row << " column " << b.column;
    }
    // A plot with no room at all.
    const ChartGeometry flat = ComputeChartGeometry(UsageModel(), {10, 10, 10, 10});
    EXPECT_TRUE(flat.bars.empty());
    // The model has six rows here, yet no slots are made. Code that indexes groups by row must
    // allow for an empty vector.
    EXPECT_TRUE(flat.groups.empty());
}

TEST(ChartGeometry, ZeroOffTheAxisPutsTheBaseOnTheNearerEdge) {
    ChartModel m = UsageModel();
    // Zero now lies below the axis, so bars start from the bottom edge, the side nearer to zero.
    // 600 is (600 - 200) / 800 = half of the 400 pixels, and 100 lies under the minimum and gets
    // no height.
    m.SetMinimum(kPrimaryValueAxis, 200.0);  // 200..1000
    Put(m, 1, 1, 600.0);
    Put(m, 2, 1, 100.0);
    const ChartRect plot{0, 0, 600, 400};
    const ChartGeometry g = ComputeChartGeometry(m, plot);
    EXPECT_EQ(FindBar(g, 1, 1)->rect.bottom, plot.bottom);
    EXPECT_EQ(FindBar(g, 1, 1)->rect.Height(), 200);
    EXPECT_EQ(FindBar(g, 2, 1)->rect.Height(), 0);
}

TEST(ChartGeometry, AutomaticRangeReachesARoundNumberBeyondTheData) {
    // The range takes in zero, so -37 alone gives -50..0. Each end is rounded outwards on its own:
    // 210 goes to 250, 12 to 20, and 5 is already round. No data, or only zeros, gives 0..1, so
    // the range never has zero width.
    const struct {
        std::vector<std::optional<double>> values;
        double minimum;
        double maximum;
    } cases[] = {
        {{420.0, 17.0}, 0.0, 500.0}, {{1000.0}, 0.0, 1000.0}, {{0.7, 0.2}, 0.0, 1.0},
        {{0.0, 0.0}, 0.0, 1.0},      {{}, 0.0, 1.0},          {{-37.0, 5.0}, -50.0, 5.0},
        {{-37.0}, -50.0, 0.0},       {{210.0}, 0.0, 250.0},   {{std::nullopt, 12.0}, 0.0, 20.0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << "case " << (&c - cases));
        // A fresh model with no minimum or maximum set, which leaves the scaling automatic.
        ChartModel m;
        // One row more than there are values. The case without values still needs row 1, or the
        // Put on column 2 below would be rejected.
        m.SetRowCount(static_cast<int>(c.values.size()) + 1);
        m.SetColumnCount(2);
        m.SetSeriesSecondaryAxis(2, true);
        for (size_t i = 0; i < c.values.size(); ++i) {
            Put(m, static_cast<int>(i) + 1, 1, c.values[i]);
        }
        // Data on the other axis must not stretch this one.
        Put(m, 1, 2, 99999.0);
        const AxisRange range = EffectiveRange(m, kPrimaryValueAxis);
        EXPECT_DOUBLE_EQ(range.minimum, c.minimum);
        EXPECT_DOUBLE_EQ(range.maximum, c.maximum);
        EXPECT_TRUE(range.Valid());
    }
}

}  // namespace
}  // namespace mxt

namespace mxt {
namespace {

// Three rows of six series stacked (the energy chart's shape), on an
// automatic axis.
TEST(ChartGeometry, StackedSegmentsTileOneColumnAsHighAsTheRowsSum) {
    ChartModel m;
    m.SetRowCount(3);
    m.SetColumnCount(6);
    m.SetStacked(true);
    const double rows[3][6] = {
        {0.4, 1.3, 0.0, 2.25, 0.05, 0.7},  // 4.7
        {0.0, 0.0, 0.0, 0.0, 0.0, 0.0},
        {1.0, -0.5, 2.0, 0.0, 0.0, 0.0},  // a negative value counts as 0: 3.0
    };
    for (int r = 0; r < 3; ++r) {
        for (int c = 0; c < 6; ++c) {
            Put(m, r + 1, c + 1, rows[r][c]);
        }
    }
    // Automatic scaling follows the largest sum (4.7), not the largest cell.
    EXPECT_EQ(EffectiveRange(m, kPrimaryValueAxis).maximum, 5.0);

    const ChartRect plot{10, 20, 310, 220};  // 200 pixel rows for 0..5
    const ChartGeometry g = ComputeChartGeometry(m, plot);
    const double sums[3] = {4.7, 0.0, 3.0};
    for (int r = 1; r <= 3; ++r) {
        SCOPED_TRACE(r);
        // Walks up the column: each segment has to start at the pixel where the previous one
        // ended. Empty segments still have a bar of height 0, so the chain is not broken.
        int bottom = plot.bottom;
        int top = plot.bottom;
        for (int c = 1; c <= 6; ++c) {
            const ChartBar* bar = FindBar(g, r, c);
            ASSERT_NE(bar, nullptr);
            EXPECT_EQ(bar->rect.bottom, bottom) << "segment " << c << " stands on the one below";
            EXPECT_EQ(bar->rect.left, FindBar(g, r, 1)->rect.left);
            EXPECT_EQ(bar->rect.right, FindBar(g, r, 1)->rect.right);
            bottom = bar->rect.top;
            top = bar->rect.top;
        }
        // Row 1 reaches 4.7 / 5 * 200 = 188 pixels, row 3 reaches 120, and the row of zeros stays
        // at 0.
        EXPECT_EQ(plot.bottom - top, std::lround(sums[r - 1] / 5.0 * 200));
        // One column inside the row's slot.
        const CategorySlot& slot = g.groups[static_cast<size_t>(r - 1)];
        EXPECT_GE(FindBar(g, r, 1)->rect.left, slot.left);
        EXPECT_LE(FindBar(g, r, 1)->rect.right, slot.right);
    }
    // The height is the difference of two rounded edges, 68 - 16 = 52. Rounding the edges instead
    // of each height keeps errors from adding up along the column.
    EXPECT_EQ(FindBar(g, 1, 2)->rect.Height(),
              std::lround(1.7 / 5 * 200) - std::lround(0.4 / 5 * 200));
    EXPECT_EQ(FindBar(g, 3, 2)->rect.Height(), 0);
}

TEST(ChartModel, PartialAndPickedRowsStayInsideTheGrid) {
    ChartModel m;
    m.SetRowCount(3);
    EXPECT_EQ(m.SetRowPartial(3, true), ChartEdit::kChanged);
    EXPECT_EQ(m.SetRowPartial(3, true), ChartEdit::kUnchanged);
    EXPECT_EQ(m.SetRowPartial(4, true), ChartEdit::kRejected);
    EXPECT_TRUE(m.RowPartial(3));
    EXPECT_FALSE(m.RowPartial(2));
    // Row 0 does not exist, and asking about it answers false. For the picked row, 0 means that
    // none is picked.
    EXPECT_FALSE(m.RowPartial(0));

    EXPECT_EQ(m.SetPickedRow(4), ChartEdit::kRejected);
    EXPECT_EQ(m.SetPickedRow(2), ChartEdit::kChanged);
    // Shrinking to one row drops both the pick on row 2 and the partial mark on row 3, so growing
    // again cannot bring old state back.
    m.SetRowCount(1);  // the picked row goes with its row
    EXPECT_EQ(m.PickedRow(), 0);
    EXPECT_FALSE(m.RowPartial(1));
    m.SetRowCount(3);
    EXPECT_FALSE(m.RowPartial(3)) << "a row made again starts final";

    m.SetRowPicking(true);
    // A row has to be picked first, so that the 0 read after switching picking off shows the pick
    // was cleared.
    m.SetPickedRow(1);
    EXPECT_EQ(m.SetRowPicking(false), ChartEdit::kChanged);
    EXPECT_EQ(m.PickedRow(), 0);
}

}  // namespace
}  // namespace mxt

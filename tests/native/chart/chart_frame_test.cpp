#include "app/chart/chart_frame.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace mxt {
namespace {

// Sizes like those of the usage chart's fonts: labels "1000" and "30",
// titles "電力" and "料金", legend "電力(W)" and "料金(¥/kWh)".
FrameMetrics UsageMetrics() {
    FrameMetrics m;
    m.textHeight = 15;
    m.titleHeight = 18;
    m.primaryLabelWidth = 28;
    m.secondaryLabelWidth = 14;
    m.secondaryAxis = true;
    m.primaryTitleWidth = 30;
    m.secondaryTitleWidth = 30;
    m.legendTextWidths = {48, 76};
    return m;
}

// Everything the painter places must lie inside the control and keep clear
// of everything else.
void ExpectCleanLayout(const ChartRect& client, const FrameMetrics& m, const ChartFrame& f) {
    ASSERT_FALSE(f.plot.Empty());
    EXPECT_TRUE(RectContains(client, f.plot));
    std::vector<ChartRect> parts = {f.primaryTitle, f.secondaryTitle};
    for (const LegendPlace& p : f.legend) {
        parts.push_back(p.swatch);
        parts.push_back(p.text);
    }
    for (size_t i = 0; i < parts.size(); ++i) {
        SCOPED_TRACE("part " + std::to_string(i));
        EXPECT_TRUE(RectContains(client, parts[i]));
        EXPECT_FALSE(RectsOverlap(parts[i], f.plot));
        // The top tick label is centred on the plot's top edge.
        const ChartRect topLabel{
            f.plot.left - 1 - kMajorTickLength - kLabelGap - m.primaryLabelWidth,
            f.plot.top - m.textHeight / 2, f.plot.left - 1 - kMajorTickLength - kLabelGap,
            f.plot.top - m.textHeight / 2 + m.textHeight};
        EXPECT_FALSE(RectsOverlap(parts[i], topLabel));
        for (size_t j = i + 1; j < parts.size(); ++j) {
            EXPECT_FALSE(RectsOverlap(parts[i], parts[j])) << "with part " << j;
        }
    }
    // The tick label columns and the row labels fit inside the control.
    EXPECT_GE(f.plot.left - 1 - kMajorTickLength - kLabelGap - m.primaryLabelWidth, client.left);
    if (m.secondaryAxis) {
        EXPECT_LE(f.plot.right + 1 + kMajorTickLength + kLabelGap + m.secondaryLabelWidth,
                  client.right);
    }
    EXPECT_GT(f.categoryLabelTop, f.plot.bottom + kMajorTickLength);
    EXPECT_LE(f.categoryLabelTop + m.textHeight, client.bottom);
    // Legend entries in series order.
    for (size_t i = 1; i < f.legend.size(); ++i) {
        EXPECT_GT(f.legend[i].swatch.left, f.legend[i - 1].text.right);
    }
}

TEST(ChartFrame, PartsFitAndKeepClearAtUsualSizes) {
    const ChartRect clients[] = {{0, 0, 648, 351}, {0, 0, 864, 468}, {20, 30, 500, 300}};
    for (const ChartRect& client : clients) {
        SCOPED_TRACE(testing::Message() << client.Width() << "x" << client.Height());
        const FrameMetrics m = UsageMetrics();
        const ChartFrame f = LayoutChartFrame(client, m);
        ExpectCleanLayout(client, m, f);
        ASSERT_EQ(f.legend.size(), 2u);
        // Titles in the top corners, the legend on the same line between them.
        EXPECT_EQ(f.primaryTitle.top, f.secondaryTitle.top);
        EXPECT_LT(f.primaryTitle.left, f.legend.front().swatch.left);
        EXPECT_GT(f.secondaryTitle.right, f.legend.back().text.right);
        EXPECT_LT(f.legend.front().swatch.top, f.primaryTitle.bottom);
        // The plot takes most of the control.
        EXPECT_GT(f.plot.Width(), client.Width() * 3 / 4);
        EXPECT_GT(f.plot.Height(), client.Height() / 2);
    }
}

TEST(ChartFrame, ALegendWiderThanTheRoomBetweenTheTitlesGetsItsOwnLine) {
    const ChartRect client{0, 0, 260, 220};
    FrameMetrics m = UsageMetrics();
    m.legendTextWidths = {70, 100};
    const ChartFrame f = LayoutChartFrame(client, m);
    ExpectCleanLayout(client, m, f);
    ASSERT_EQ(f.legend.size(), 2u);
    EXPECT_GE(f.legend.front().text.top, f.primaryTitle.bottom);
}

TEST(ChartFrame, WithoutTheSecondaryAxisThePlotUsesTheRightSide) {
    const ChartRect client{0, 0, 648, 351};
    FrameMetrics with = UsageMetrics();
    FrameMetrics without = with;
    without.secondaryAxis = false;
    without.secondaryTitleWidth = 0;
    const ChartFrame a = LayoutChartFrame(client, with);
    const ChartFrame b = LayoutChartFrame(client, without);
    ExpectCleanLayout(client, without, b);
    EXPECT_GT(b.plot.right, a.plot.right);
    EXPECT_TRUE(b.secondaryTitle.Empty());
}

TEST(ChartFrame, NoBandWithoutTitlesOrLegend) {
    const ChartRect client{0, 0, 648, 351};
    FrameMetrics m = UsageMetrics();
    const int withBand = LayoutChartFrame(client, m).plot.top;
    m.primaryTitleWidth = m.secondaryTitleWidth = 0;
    m.legendTextWidths.clear();
    const ChartFrame f = LayoutChartFrame(client, m);
    EXPECT_LT(f.plot.top, withBand);
    EXPECT_TRUE(f.legend.empty());
}

TEST(ChartFrame, ATinyControlGivesAnEmptyPlotNeverAnInvertedOne) {
    for (const ChartRect& client :
         {ChartRect{0, 0, 10, 10}, ChartRect{0, 0, 0, 0}, ChartRect{5, 5, 60, 40}}) {
        const ChartFrame f = LayoutChartFrame(client, UsageMetrics());
        EXPECT_GE(f.plot.Width(), 0);
        EXPECT_GE(f.plot.Height(), 0);
    }
}

TEST(ChartFrame, ARequestedSpanPlacesThePlotWithTitlesOverTheirLabels) {
    const ChartRect client{0, 0, 648, 351};
    const FrameMetrics m = UsageMetrics();
    const ChartFrame f = LayoutChartFrame(client, m, HorizontalSpan{70, 463});
    ExpectCleanLayout(client, m, f);
    EXPECT_EQ(f.plot.left, 70);
    EXPECT_EQ(f.plot.right, 463);
    // The primary title starts where its tick labels start; the secondary
    // one ends where its tick labels end, not at the control's far edge.
    EXPECT_EQ(f.primaryTitle.left, 70 - 1 - kMajorTickLength - kLabelGap - m.primaryLabelWidth);
    EXPECT_EQ(f.secondaryTitle.right,
              463 + 1 + kMajorTickLength + kLabelGap + m.secondaryLabelWidth);
    EXPECT_EQ(f.legend.size(), 2u);
}

TEST(ChartFrame, ARequestedSpanGivesWayToTheTickLabels) {
    const ChartRect client{0, 0, 648, 351};
    const FrameMetrics m = UsageMetrics();
    const ChartFrame automatic = LayoutChartFrame(client, m);
    // Wider than the control: both axes stay inside it, as without a span.
    const ChartFrame f = LayoutChartFrame(client, m, HorizontalSpan{-40, 700});
    ExpectCleanLayout(client, m, f);
    EXPECT_EQ(f.plot.left, automatic.plot.left);
    EXPECT_EQ(f.plot.right, automatic.plot.right);
    // Only its left edge too far: that edge alone moves in.
    const ChartFrame g = LayoutChartFrame(client, m, HorizontalSpan{3, 400});
    ExpectCleanLayout(client, m, g);
    EXPECT_EQ(g.plot.left, automatic.plot.left);
    EXPECT_EQ(g.plot.right, 400);
}

TEST(ChartFrame, FittedSpanCentresEqualGroupsOnTheGivenCentres) {
    double left = 0.0;
    double right = 0.0;
    const double even[] = {50, 150, 250, 350, 450, 550};
    ASSERT_TRUE(FitGroupSpan(even, 6, left, right));
    EXPECT_DOUBLE_EQ(left, 0.0);
    EXPECT_DOUBLE_EQ(right, 600.0);

    // The main dialog's watts labels: centres 75, 117, 160, 204, 248 and 293
    // dialog units, not evenly spaced. Equal groups over them miss each by
    // less than one and a half units.
    const double labels[] = {75, 117, 160, 204, 248, 293};
    ASSERT_TRUE(FitGroupSpan(labels, 6, left, right));
    const double pitch = (right - left) / 6;
    for (int i = 0; i < 6; ++i) {
        EXPECT_NEAR(left + (i + 0.5) * pitch, labels[i], 1.5) << "label " << i + 1;
    }
    EXPECT_NEAR(pitch, 43.6, 0.1);

    const double falling[] = {300, 200, 100};
    EXPECT_FALSE(FitGroupSpan(falling, 3, left, right));
    EXPECT_FALSE(FitGroupSpan(even, 1, left, right));
}

}  // namespace
}  // namespace mxt

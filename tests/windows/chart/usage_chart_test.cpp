// CUsageChart against a real chart control: what the configuration leaves in
// the control, and the values UpdateOutlet writes.
#include "app/chart/usage_chart.h"

#include <gtest/gtest.h>

#include <climits>
#include <string>

#include "chart_test_window.h"

namespace mxt {
namespace {

// Each test starts with a new window and control and builds its own CUsageChart, whose constructor
// does the configuring. The ASSERTs in SetUp keep the test body from running without a model, so
// Model() can dereference the pointer unchecked. The window is declared before the control and so
// outlives it.
class UsageChartTest : public testing::Test {
protected:
    void SetUp() override {
        ASSERT_NE(m_window.Chart(), nullptr);
        ASSERT_TRUE(m_control.Attach(m_window.Chart()));
    }

    const ChartModel& Model() const { return *m_control.Model(); }

    test::ChartTestWindow m_window;
    CMschart1 m_control;
};

TEST_F(UsageChartTest, ConfigurationGivesTheUsageChart) {
    CUsageChart chart(&m_control);
    const ChartModel& m = Model();
    const struct {
        int axis;
        double maximum;
        const char* title;
    } axes[] = {{kPrimaryValueAxis, 1000.0, "電力"}, {kSecondaryValueAxis, 30.0, "料金"}};
    for (const auto& a : axes) {
        SCOPED_TRACE(a.title);
        const ValueAxisModel& axis = m.Axis(a.axis);
        EXPECT_FALSE(axis.scale.automatic);
        EXPECT_EQ(axis.scale.minimum, 0.0);
        EXPECT_EQ(axis.scale.maximum, a.maximum);
        EXPECT_EQ(axis.scale.majorDivision, 10);
        EXPECT_EQ(axis.scale.minorDivision, 1);
        EXPECT_EQ(axis.title, a.title);
        EXPECT_EQ(axis.titleFontSize, 10.0);
    }
    const SeriesModel power = m.Series(1);
    const SeriesModel cost = m.Series(2);
    EXPECT_EQ(power.legendText, "電力(W)");
    EXPECT_EQ(cost.legendText, "料金(¥/kWh)");
    // A COLORREF holds blue, green and red from high byte to low, so the power series is green
    // here and the cost series, in the next line, is blue.
    EXPECT_EQ(SeriesDrawColour(power, 1), 0x0000FF00u);
    EXPECT_EQ(SeriesDrawColour(cost, 2), 0x00FF0000u);
    EXPECT_FALSE(power.secondaryAxis);
    EXPECT_TRUE(cost.secondaryAxis);
    EXPECT_TRUE(m.ShowLegend());
    ASSERT_EQ(m.ColumnCount(), 2);
    ASSERT_EQ(m.RowCount(), 6);
    for (int r = 1; r <= 6; ++r) {
        EXPECT_EQ(m.RowLabel(r), "AC" + std::to_string(r));
        EXPECT_EQ(m.Cell(r, 1), 0.0);
        EXPECT_EQ(m.Cell(r, 2), 0.0);
    }
}

TEST_F(UsageChartTest, UpdateOutletWritesBothColumnsOfItsRow) {
    const struct {
        int index;
        int watts;
        int costTenths;
        double wattsValue;
        double costValue;
        // The cost arrives in tenths and is stored divided by ten: 123 becomes 12.3 and -5 becomes
        // -0.5. The 400 case gives 40.0, above the axis maximum of 30, and must still be stored
        // unclipped. Whole values read back without a decimal point.
        const char* costText;  // what GetData reads back for the cost
    } cases[] = {
        {0, 250, 123, 250.0, 12.3, "12.3"}, {5, 0, 0, 0.0, 0.0, "0"},
        {2, 100, 300, 100.0, 30.0, "30"},   {3, 40, -5, 40.0, -0.5, "-0.5"},
        {4, 1000, 400, 1000.0, 40.0, "40"}, {1, 501, 135, 501.0, 13.5, "13.5"},
        {1, -7, 5, -7.0, 0.5, "0.5"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << "index " << c.index);
        CUsageChart chart(&m_control);  // every row back to 0
        chart.UpdateOutlet(c.index, c.watts, c.costTenths);
        const ChartModel& m = Model();
        for (int r = 1; r <= 6; ++r) {
            // Outlets count from 0 and chart rows from 1, so index 5 belongs to row 6. The other
            // five rows must still hold 0.
            const bool mine = r == c.index + 1;
            EXPECT_EQ(m.Cell(r, 1), mine ? c.wattsValue : 0.0) << "row " << r;
            EXPECT_EQ(m.Cell(r, 2), mine ? c.costValue : 0.0) << "row " << r;
        }
        // The cursor stays on the cost cell of the row written.
        EXPECT_EQ(m_control.GetData(), c.costText);
    }
}

TEST_F(UsageChartTest, ARowIsRewrittenWholeWhicheverValueChanged) {
    CUsageChart chart(&m_control);
    chart.UpdateOutlet(1, 250, 123);
    chart.UpdateOutlet(1, 250, 124);
    EXPECT_EQ(Model().Cell(2, 1), 250.0);
    // The comparison is exact. Dividing 124 by 10.0 gives the same double as the literal 12.4,
    // while multiplying by 0.1 can round differently.
    EXPECT_EQ(Model().Cell(2, 2), 12.4);
    chart.UpdateOutlet(1, 300, 124);
    EXPECT_EQ(Model().Cell(2, 1), 300.0);
    EXPECT_EQ(Model().Cell(2, 2), 12.4);
}

// An index without a row must not write into the row chosen by the call before.
TEST_F(UsageChartTest, AnIndexOutsideTheRowsWritesNothing) {
    CUsageChart chart(&m_control);
    chart.UpdateOutlet(1, 250, 123);
    // 6 is the first index past the end and -1 the last before the start. 65535 would turn into -1
    // if cut to 16 bits, and adding 1 to INT_MAX before checking the range would overflow.
    for (int index : {6, -1, 65535, INT_MAX, INT_MIN}) {
        chart.UpdateOutlet(index, 999, 999);
    }
    const ChartModel& m = Model();
    for (int r = 1; r <= 6; ++r) {
        EXPECT_EQ(m.Cell(r, 1), r == 2 ? 250.0 : 0.0) << "row " << r;
        EXPECT_EQ(m.Cell(r, 2), r == 2 ? 12.3 : 0.0) << "row " << r;
    }
}

}  // namespace
}  // namespace mxt

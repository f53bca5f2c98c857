// The energy window's chart model: one stacked row per day or month with
// the outlets' figures in kWh or yen, the day in progress partial, labels
// by day of month or by month; and the picked column's text.
#include "controls/energy_chart.h"

#include <gtest/gtest.h>

#include <vector>

namespace mxt {
namespace {

// Feeds hand-made history columns to FillEnergyChart and PickedColumnText and checks the chart
// model and the text they produce. A column carries a date key, yyyymmdd for days or yyyymm for
// months, and for each outlet a pair of milliwatt-hours and thousandths of a yen. The model counts
// rows, series and cells from 1, while the outlets in a column count from 0. The three days cross
// a month end, have a day without use in the middle and end with one in progress.
std::vector<HistoryColumn> ThreeDays() {
    std::vector<HistoryColumn> columns(3);
    columns[0].key = 20240229;
    columns[0].outlets[0] = {412345, 11133};
    columns[0].outlets[5] = {1000000, 27000};
    columns[1].key = 20240301;
    columns[2].key = 20240302;
    columns[2].inProgress = true;
    columns[2].outlets[2] = {2500, 68};
    return columns;
}

TEST(EnergyChartTest, EachDayIsAStackedRowOfTheSixOutlets) {
    // The same columns give either value: 412345 milliwatt-hours divided by 1000000 are 0.412345
    // kWh, and 11133 thousandths divided by 1000 are 11.133 yen.
    const struct {
        EnergyChartValue value;
        const char* title;
        double outlet1;  // day 1, outlet 1
        double outlet6;
        double partial;  // day 3, outlet 3
    } cases[] = {
        {EnergyChartValue::kKwh, "kWh", 0.412345, 1.0, 0.0025},
        {EnergyChartValue::kYen, "円", 11.133, 27.0, 0.068},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.title);
        ChartModel model;
        FillEnergyChart(model, ThreeDays(), HistoryUnit::kDay, c.value);
        EXPECT_TRUE(model.Stacked());
        EXPECT_TRUE(model.ShowLegend());
        EXPECT_TRUE(model.RowPicking());
        EXPECT_TRUE(model.Axis(kPrimaryValueAxis).scale.automatic);
        EXPECT_EQ(model.Axis(kPrimaryValueAxis).scale.majorDivision, 5);
        EXPECT_EQ(model.Axis(kPrimaryValueAxis).title, c.title);
        // Fatal checks, so that a chart of the wrong size ends the test before the cells below are
        // dereferenced.
        ASSERT_EQ(model.RowCount(), 3);
        ASSERT_EQ(model.ColumnCount(), 6);
        EXPECT_EQ(model.RowLabel(1), "29");
        EXPECT_EQ(model.RowLabel(2), "1");
        EXPECT_EQ(model.Series(6).legendText, "コンセント6");
        EXPECT_DOUBLE_EQ(*model.Cell(1, 1), c.outlet1);
        EXPECT_DOUBLE_EQ(*model.Cell(1, 6), c.outlet6);
        EXPECT_DOUBLE_EQ(*model.Cell(2, 4), 0.0);
        EXPECT_DOUBLE_EQ(*model.Cell(3, 3), c.partial);
        EXPECT_FALSE(model.RowPartial(1));
        EXPECT_TRUE(model.RowPartial(3));
    }
    // Six outlets' colours, all different.
    for (int a = 1; a <= 6; ++a) {
        // Compares the colours as drawn, which SeriesDrawColour works out from the series and its
        // number, over all 15 pairs.
        for (int b = a + 1; b <= 6; ++b) {
            ChartModel model;
            FillEnergyChart(model, ThreeDays(), HistoryUnit::kDay, EnergyChartValue::kKwh);
            EXPECT_NE(SeriesDrawColour(model.Series(a), a), SeriesDrawColour(model.Series(b), b));
        }
    }
}

TEST(EnergyChartTest, RefillingForMonthsReplacesTheDays) {
    ChartModel model;
    FillEnergyChart(model, ThreeDays(), HistoryUnit::kDay, EnergyChartValue::kKwh);
    model.SetPickedRow(3);
    std::vector<HistoryColumn> months(2);
    months[0].key = 202412;
    months[1].key = 202501;
    months[1].inProgress = true;
    FillEnergyChart(model, months, HistoryUnit::kMonth, EnergyChartValue::kKwh);
    ASSERT_EQ(model.RowCount(), 2);
    EXPECT_EQ(model.RowLabel(1), "12月");
    EXPECT_EQ(model.RowLabel(2), "1月");
    EXPECT_FALSE(model.RowPartial(1));
    EXPECT_TRUE(model.RowPartial(2));
    // Row 3 was picked and the refilled chart has only two rows, so the pick has to be dropped; 0
    // means none.
    EXPECT_EQ(model.PickedRow(), 0);
    EXPECT_DOUBLE_EQ(*model.Cell(1, 1), 0.0);
}

TEST(EnergyChartTest, ThePickedColumnGivesEveryOutletAndTheSum) {
    const std::vector<HistoryColumn> days = ThreeDays();
    // The total is taken from the unrounded figures: 412345 + 1000000 gives 1.412 kWh, and 11133 +
    // 27000 gives 38.1 yen.
    EXPECT_EQ(PickedColumnText(days[0], HistoryUnit::kDay),
              "2024-02-29  1: 0.412 kWh 11.1円  2: 0.000 kWh 0.0円  3: 0.000 kWh 0.0円  "
              "4: 0.000 kWh 0.0円  5: 0.000 kWh 0.0円  6: 1.000 kWh 27.0円  "
              "合計: 1.412 kWh 38.1円");
    const std::string partial = PickedColumnText(days[2], HistoryUnit::kDay);
    EXPECT_EQ(partial.rfind("2024-03-02 (集計中)  1: 0.000 kWh", 0), 0u) << partial;
    // 2500 milliwatt-hours are 0.0025 kWh, shown rounded up as 0.003.
    EXPECT_NE(partial.find("  3: 0.003 kWh 0.1円  "), std::string::npos) << partial;
    HistoryColumn month;
    month.key = 202405;
    EXPECT_EQ(PickedColumnText(month, HistoryUnit::kMonth).substr(0, 9), "2024-05  ");
}

}  // namespace
}  // namespace mxt

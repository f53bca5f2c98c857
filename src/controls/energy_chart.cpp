/*
 * Turns history columns into the energy chart's model and into the text for a picked column. One
 * history column becomes one chart row, and each outlet one series within it. FillEnergyChart sets
 * the model's options, sizes, labels and values on every call, so it can be repeated on the same
 * model.
 */
#include "controls/energy_chart.h"

#include "energy/energy_text.h"

namespace mxt {
namespace {

// The last two digits of the key, without a leading zero: a key ending in 07 gives "7" for a day
// and "7月" for a month.
std::string RowLabel(int key, HistoryUnit unit) {
    return unit == HistoryUnit::kDay ? std::to_string(key % 100) : std::to_string(key % 100) + "月";
}

std::string Figures(const EnergyAmount& a) {
    return FormatKwh(a.milliWh) + " kWh " + FormatYen(a.milliYen) + "円";
}

}  // namespace

void FillEnergyChart(ChartModel& model, const std::vector<HistoryColumn>& columns, HistoryUnit unit,
                     EnergyChartValue value) {
    model.SetStacked(true);
    model.SetRowPicking(true);
    model.SetShowLegend(true);
    model.SetAxisTitle(kPrimaryValueAxis, value == EnergyChartValue::kKwh ? "kWh" : "円");
    model.SetAxisTitleFontSize(kPrimaryValueAxis, 9.0);
    model.SetColumnCount(kOutletCount);
    for (int c = 1; c <= kOutletCount; ++c) {
        model.SetSeriesLegendText(c, "コンセント" + std::to_string(c));
        model.SetSeriesAutomaticColour(c, true);
        model.SetSeriesSecondaryAxis(c, false);
    }
    const int rows = static_cast<int>(columns.size());
    model.SetRowCount(rows);
    for (int r = 1; r <= rows; ++r) {
        // Model rows and columns count from 1, the vectors from 0.
        const HistoryColumn& column = columns[static_cast<size_t>(r - 1)];
        model.SetRowLabel(r, RowLabel(column.key, unit));
        model.SetRowPartial(r, column.inProgress);
        // SetRow and SetColumn choose the cell that SetData writes, so both must come before it.
        model.SetRow(r);
        for (int c = 1; c <= kOutletCount; ++c) {
            const EnergyAmount& a = column.outlets[static_cast<size_t>(c - 1)];
            model.SetColumn(c);
            // Dividing by a floating-point number keeps the fraction: 1500000 mWh becomes 1.5 kWh,
            // and 12500 thousandths of a yen become 12.5.
            model.SetData(value == EnergyChartValue::kKwh ? a.milliWh / 1e6 : a.milliYen / 1e3);
        }
    }
    // The automatic range (up to a round number beyond the highest column)
    // in five steps, so the labels never crowd. Setting a division turns
    // automatic scaling off: it goes back on after.
    model.SetMajorDivision(kPrimaryValueAxis, 5);
    model.SetMinorDivision(kPrimaryValueAxis, 1);
    model.SetAutoScale(kPrimaryValueAxis, true);
}

std::string PickedColumnText(const HistoryColumn& column, HistoryUnit unit) {
    std::string text = HistoryPeriodText(column.key, unit);
    if (column.inProgress) {
        text += " (集計中)";
    }
    for (int i = 0; i < kOutletCount; ++i) {
        text +=
            "  " + std::to_string(i + 1) + ": " + Figures(column.outlets[static_cast<size_t>(i)]);
    }
    return text + "  合計: " + Figures(column.Sum());
}

}  // namespace mxt

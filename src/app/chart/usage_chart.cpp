#include "app/chart/usage_chart.h"

#include <climits>
#include <string>

namespace mxt {
namespace {

constexpr int kOutlets = 6;

// The two value axes share everything but their range and title.
bool ConfigureAxis(CMschart1& chart, int axis, double maximum, const char* title) {
    return chart.SetValueScaleAuto(axis, false) && chart.SetValueScaleMaximum(axis, maximum) &&
           chart.SetValueScaleMinimum(axis, 0.0) && chart.SetValueScaleMajorDivision(axis, 10) &&
           chart.SetValueScaleMinorDivision(axis, 1) && chart.SetAxisTitleText(axis, title) &&
           chart.SetAxisTitleFontSize(axis, 10.0f);
}

bool ConfigureSeries(CMschart1& chart, int series, const char* legend, int red, int green,
                     int blue) {
    return chart.SetSeriesLegendText(series, legend) &&
           chart.SetSeriesAutomaticColour(series, false) &&
           chart.SetSeriesFillColour(series, red, green, blue);
}

}  // namespace

CUsageChart::CUsageChart(CMschart1* chart) : m_chart(chart) {
    Configure();
}

// The set-up runs step by step and stops at the first step the control
// refuses, leaving the steps before it in effect.
void CUsageChart::Configure() {
    if (m_chart == nullptr) {
        return;
    }
    CMschart1& c = *m_chart;
    const bool done = c.SetChartType(kChartType2dCombination) &&
                      // The cost series reads against the secondary axis.
                      c.SetSeriesSecondaryAxis(2, true) &&
                      ConfigureAxis(c, kPrimaryValueAxis, 1000.0, "電力") &&
                      ConfigureAxis(c, kSecondaryValueAxis, 30.0, "料金") &&
                      ConfigureSeries(c, 1, "電力(W)", 0, 255, 0) &&
                      ConfigureSeries(c, 2, "料金(¥/kWh)", 0, 0, 255) && c.SetShowLegend(true) &&
                      c.SetColumnCount(2) && c.SetRowCount(kOutlets);
    if (!done) {
        return;
    }
    for (int r = 1; r <= kOutlets; ++r) {
        if (!c.SetRowLabel(r, "AC" + std::to_string(r))) {
            return;
        }
    }
    for (int r = 1; r <= kOutlets; ++r) {
        for (int col = 1; col <= 2; ++col) {
            if (!(c.SetColumn(col) && c.SetRow(r) && c.SetDataValue(0.0))) {
                return;
            }
        }
    }
}

void CUsageChart::UpdateOutlet(int index, int watts, int costTenths) {
    if (m_chart == nullptr) {
        return;
    }
    // Row 0 for an index that has no row: the control refuses it, and since
    // the steps stop there, neither value can land in the row chosen before.
    const int row = index >= 0 && index < INT_MAX ? index + 1 : 0;
    CMschart1& c = *m_chart;
    // tenths / 10.0 is the double nearest the decimal, the same one the text
    // "%.1f" of it would read back as.
    static_cast<void>(c.SetColumn(1) && c.SetRow(row) && c.SetDataValue(watts) && c.SetColumn(2) &&
                      c.SetDataValue(costTenths / 10.0));
}

}  // namespace mxt

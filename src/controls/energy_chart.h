// The energy window's chart: the day or month columns of the history
// (energy_history.h) put into a chart model (the usage chart's engine),
// stacked per outlet in six colours with a legend, in kWh or in yen, the
// day or month in progress drawn lighter; and the text that gives a picked
// column's figures per outlet.
#pragma once

#include <string>
#include <vector>

#include "app/chart/chart_model.h"
#include "energy/energy_history.h"

namespace mxt {

enum class EnergyChartValue { kKwh, kYen };

// How many columns the window shows.
constexpr int kEnergyChartDays = 31;
constexpr int kEnergyChartMonths = 12;

// Rows are the columns in order (oldest at the left), series 1..6 the
// outlets; row labels are the day of the month ("1".."31") or the month
// ("1月".."12月"): the picked column's text gives the full date.
void FillEnergyChart(ChartModel& model, const std::vector<HistoryColumn>& columns, HistoryUnit unit,
                     EnergyChartValue value);

// "2024-05-03 (集計中)  コンセント1 0.412 kWh 11.1円  ...  合計 1.235 kWh 33.3円".
std::string PickedColumnText(const HistoryColumn& column, HistoryUnit unit);

}  // namespace mxt

// CUsageChart: sets the usage chart up once and then writes one outlet's
// power and cost into it whenever the readings panel asks.
//
// The chart has six rows, AC1..AC6 (outlet 1 in row 1), and two columns:
// column 1 the power in watts, green, on the primary axis 0..1000 titled
// "電力"; column 2 the running cost in yen per hour, blue, on the secondary
// axis 0..30 titled "料金". Both axes have 10 major divisions with 1 minor
// division each, fixed ranges, and a legend "電力(W)" / "料金(¥/kWh)"
// (the yen sign as U+00A5, which every font draws as such).
//
// The object does not own the control (the dialog does) and makes no call to
// it when destroyed. User-interface thread only.
#pragma once

#include "app/chart/mschart1.h"

namespace mxt {

class CUsageChart {
public:
    // Runs the configuration; every cell starts at 0.
    explicit CUsageChart(CMschart1* chart);
    CUsageChart(const CUsageChart&) = delete;
    CUsageChart& operator=(const CUsageChart&) = delete;

    // Writes row index + 1 (index 0..5 for outlets 1..6): column 1 the watts,
    // column 2 costTenths / 10 (123 -> 12.3, the value the text "%.1f" would
    // read as). Both columns are written every time, as numbers; a cost above
    // the axis (40.0) is stored unchanged and drawn clipped. An index outside
    // the chart's rows writes nothing.
    void UpdateOutlet(int index, int watts, int costTenths);

private:
    void Configure();

    CMschart1* m_chart;
};

}  // namespace mxt

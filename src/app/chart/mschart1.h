// CMschart1: the program's handle on chart control 1019.
//
// The control is a window class of ours, "MXT52UsageChart", drawn with GDI.
// The program registers it once with CMschart1::RegisterWindowClass before it
// creates a dialog that holds one, then attaches a CMschart1 to the control's
// window and sets the chart up through the property setters below (chart
// type, value scales, axis titles, series, legend, grid size, row labels and
// the Column/Row/Data cursor).
//
// Numbering follows the control's callers: axes 1 (primary) and 2
// (secondary), series/columns and rows from 1. Texts are UTF-8.
//
// Every setter returns true when the control took the value, false when no
// control is attached or the value is refused (a cursor outside the grid, a
// count or scale out of range); a refused value changes nothing. The control
// repaints only when the visible chart changed.
//
// The object does not own the window; the dialog destroys it. User-interface
// thread only.
#pragma once

#include <windows.h>

#include <string>

#include "app/chart/chart_model.h"
#include "app/chart/chart_window.h"

namespace mxt {

// The two-dimensional combination chart, the type the usage chart asks for.
constexpr int kChartType2dCombination = 9;

class CMschart1 {
public:
    static constexpr const wchar_t* kClassName = kChartWindowClass;

    // Registers the control's window class for `instance` (once per
    // process; later calls return true at once).
    static bool RegisterWindowClass(HINSTANCE instance);

    CMschart1() = default;
    CMschart1(const CMschart1&) = delete;
    CMschart1& operator=(const CMschart1&) = delete;

    // False, and nothing attached, unless `hwnd` is a chart control of this
    // process.
    bool Attach(HWND hwnd);
    void Detach() { m_hwnd = nullptr; }
    HWND GetSafeHwnd() const { return m_hwnd; }

    // The chart type by its automation number (kChartType2dCombination). The
    // control draws every type as grouped columns, so the call is accepted
    // (true when attached and the number is not negative) and changes nothing.
    bool SetChartType(int type);

    // Value scale of axis 1 or 2. Setting a limit or a division turns
    // automatic scaling off.
    bool SetValueScaleAuto(int axis, bool automatic);
    bool SetValueScaleMinimum(int axis, double value);
    bool SetValueScaleMaximum(int axis, double value);
    bool SetValueScaleMajorDivision(int axis, int count);
    bool SetValueScaleMinorDivision(int axis, int count);
    bool SetAxisTitleText(int axis, const std::string& text);
    bool SetAxisTitleFontSize(int axis, float points);

    bool SetSeriesLegendText(int series, const std::string& text);
    // Components 0..255; turns the series' automatic colour off.
    bool SetSeriesFillColour(int series, int red, int green, int blue);
    bool SetSeriesAutomaticColour(int series, bool automatic);
    // Draws the series against the secondary value axis.
    bool SetSeriesSecondaryAxis(int series, bool secondary);

    bool SetShowLegend(bool show);
    // The plot's horizontal place, as fractions of the client width (both 0:
    // automatic). See PlotSpan.
    bool SetPlotSpan(double left, double right);
    bool SetColumnCount(int count);
    bool SetRowCount(int count);
    bool SetRowLabel(int row, const std::string& text);

    // The Data cursor. SetData reads the text as a number once, here
    // (ParseChartValue); a text that is not a number ("a", "", " 5") leaves
    // the cell without a value, drawn as no bar. SetDataValue writes a number
    // as it is (one that is not finite leaves no value). GetData gives the
    // cell's number as its shortest text (FormatChartValue: "40.0" reads back
    // as "40"), empty for a cell without a value or when nothing is attached.
    bool SetColumn(int column);
    bool SetRow(int row);
    bool SetData(const std::string& text);
    bool SetDataValue(double value);
    std::string GetData() const;

    // Read access to everything set above; null when nothing is attached.
    const ChartModel* Model() const;

private:
    HWND m_hwnd = nullptr;
};

}  // namespace mxt

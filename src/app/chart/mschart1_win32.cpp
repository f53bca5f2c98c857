/*
 * Turns each property call into one edit of the chart model that belongs to the attached window,
 * followed by a repaint request when the picture changed. The setters that edit go through
 * EditChart, which finds the model, runs a small lambda on it and reduces the ChartEdit result to
 * a bool. The object holds nothing but the window handle, so settings, cell values and the
 * Column/Row cursor live with the window and are shared by every CMschart1 attached to it.
 */
#include "app/chart/mschart1.h"

#include <optional>

#include "app/chart/chart_value.h"

namespace mxt {

bool CMschart1::RegisterWindowClass(HINSTANCE instance) {
    return RegisterChartWindowClass(instance);
}

bool CMschart1::Attach(HWND hwnd) {
    // A failed attach also drops the window attached before, so after false the setters refuse
    // until a later Attach succeeds.
    m_hwnd = ChartModelOf(hwnd) != nullptr ? hwnd : nullptr;
    return m_hwnd != nullptr;
}

// The model is looked up on every call: the window may have been destroyed
// since Attach, and then there is nothing to write to.
const ChartModel* CMschart1::Model() const {
    return ChartModelOf(m_hwnd);
}

namespace {

// Every setter: refused when no control is attached; otherwise edit the
// model and repaint if that changed the picture.
template <typename Edit>
bool EditChart(HWND hwnd, Edit edit) {
    ChartModel* model = ChartModelOf(hwnd);
    if (model == nullptr) {
        return false;
    }
    // The edit runs before this call returns, which is why the setters' lambdas may capture their
    // arguments by reference.
    const ChartEdit result = edit(*model);
    if (result == ChartEdit::kChanged) {
        ChartModelChanged(hwnd);
    }
    // An edit that is accepted but alters nothing visible still returns true; it only skips the
    // repaint above.
    return result != ChartEdit::kRejected;
}

}  // namespace

bool CMschart1::SetChartType(int type) {
    // There is nothing to edit, so EditChart is bypassed and the model serves only as the test for
    // a live window.
    return Model() != nullptr && type >= 0;
}

bool CMschart1::SetValueScaleAuto(int axis, bool automatic) {
    return EditChart(m_hwnd, [&](ChartModel& m) { return m.SetAutoScale(axis, automatic); });
}

bool CMschart1::SetValueScaleMinimum(int axis, double value) {
    return EditChart(m_hwnd, [&](ChartModel& m) { return m.SetMinimum(axis, value); });
}

bool CMschart1::SetValueScaleMaximum(int axis, double value) {
    return EditChart(m_hwnd, [&](ChartModel& m) { return m.SetMaximum(axis, value); });
}

bool CMschart1::SetValueScaleMajorDivision(int axis, int count) {
    return EditChart(m_hwnd, [&](ChartModel& m) { return m.SetMajorDivision(axis, count); });
}

bool CMschart1::SetValueScaleMinorDivision(int axis, int count) {
    return EditChart(m_hwnd, [&](ChartModel& m) { return m.SetMinorDivision(axis, count); });
}

bool CMschart1::SetAxisTitleText(int axis, const std::string& text) {
    return EditChart(m_hwnd, [&](ChartModel& m) { return m.SetAxisTitle(axis, text); });
}

bool CMschart1::SetAxisTitleFontSize(int axis, float points) {
    return EditChart(m_hwnd, [&](ChartModel& m) { return m.SetAxisTitleFontSize(axis, points); });
}

bool CMschart1::SetSeriesLegendText(int series, const std::string& text) {
    return EditChart(m_hwnd, [&](ChartModel& m) { return m.SetSeriesLegendText(series, text); });
}

bool CMschart1::SetSeriesFillColour(int series, int red, int green, int blue) {
    // Checked before RGB, which keeps just the low byte of each component: 256 would otherwise be
    // stored as 0.
    if (red < 0 || red > 255 || green < 0 || green > 255 || blue < 0 || blue > 255) {
        return false;
    }
    return EditChart(
        m_hwnd, [&](ChartModel& m) { return m.SetSeriesColour(series, RGB(red, green, blue)); });
}

bool CMschart1::SetSeriesAutomaticColour(int series, bool automatic) {
    return EditChart(m_hwnd,
                     [&](ChartModel& m) { return m.SetSeriesAutomaticColour(series, automatic); });
}

bool CMschart1::SetSeriesSecondaryAxis(int series, bool secondary) {
    return EditChart(m_hwnd,
                     [&](ChartModel& m) { return m.SetSeriesSecondaryAxis(series, secondary); });
}

bool CMschart1::SetShowLegend(bool show) {
    return EditChart(m_hwnd, [&](ChartModel& m) { return m.SetShowLegend(show); });
}

bool CMschart1::SetPlotSpan(double left, double right) {
    return EditChart(m_hwnd, [&](ChartModel& m) { return m.SetPlotSpan(left, right); });
}

// Set the counts before moving the cursor, since a position outside the grid is refused.
bool CMschart1::SetColumnCount(int count) {
    return EditChart(m_hwnd, [&](ChartModel& m) { return m.SetColumnCount(count); });
}

bool CMschart1::SetRowCount(int count) {
    return EditChart(m_hwnd, [&](ChartModel& m) { return m.SetRowCount(count); });
}

bool CMschart1::SetRowLabel(int row, const std::string& text) {
    return EditChart(m_hwnd, [&](ChartModel& m) { return m.SetRowLabel(row, text); });
}

// Moving to another column keeps the row: SetColumn(1), SetRow(3), SetDataValue, SetColumn(2),
// SetDataValue fills both cells of row 3.
bool CMschart1::SetColumn(int column) {
    return EditChart(m_hwnd, [&](ChartModel& m) { return m.SetColumn(column); });
}

bool CMschart1::SetRow(int row) {
    return EditChart(m_hwnd, [&](ChartModel& m) { return m.SetRow(row); });
}

bool CMschart1::SetData(const std::string& text) {
    double value = 0.0;
    // Text that fails to parse is still written, as an empty cell, so it replaces the old number
    // and does not by itself make the call return false.
    const std::optional<double> cell =
        ParseChartValue(text, value) ? std::optional<double>(value) : std::nullopt;
    return EditChart(m_hwnd, [&](ChartModel& m) { return m.SetData(cell); });
}

bool CMschart1::SetDataValue(double value) {
    return EditChart(m_hwnd, [&](ChartModel& m) { return m.SetData(value); });
}

std::string CMschart1::GetData() const {
    const ChartModel* model = Model();
    // A detached chart and an empty cell both end as nullopt here, so callers who must tell them
    // apart need Model().
    const std::optional<double> cell = model != nullptr ? model->Data() : std::nullopt;
    return cell ? FormatChartValue(*cell) : std::string();
}

}  // namespace mxt

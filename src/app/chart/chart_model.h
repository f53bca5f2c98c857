// What the usage chart control shows: two value axes, the series' legend texts
// and colours, row labels and the data grid. The grid holds numbers: a cell
// either has a value or has none (never written, or written with something
// that is not a number) and then draws no bar. Text is read as a number where
// it enters the control (CMschart1::SetData), not here.
//
// Rows, columns, series and axes are numbered from 1, as the control's callers
// number them. Column c of the grid is series c.
//
// Every edit returns a ChartEdit: kRejected leaves the model untouched (an
// out-of-range cursor, count or scale), kUnchanged means the visible chart did
// not change (so the window need not repaint), kChanged that it did.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace mxt {

enum class ChartEdit { kRejected, kUnchanged, kChanged };

constexpr int kPrimaryValueAxis = 1;
constexpr int kSecondaryValueAxis = 2;

// Upper bounds that keep a mistaken call from asking for a huge grid or a
// million gridlines.
constexpr int kMaxChartRows = 1000;
constexpr int kMaxChartColumns = 100;
constexpr int kMaxAxisDivisions = 1000;

struct ValueScale {
    bool automatic = true;  // range follows the data (see EffectiveRange)
    double minimum = 0.0;
    double maximum = 100.0;
    int majorDivision = 10;  // major divisions over the whole range
    int minorDivision = 1;   // minor divisions per major division
};

struct ValueAxisModel {
    ValueScale scale;
    std::string title;            // UTF-8, empty for none
    double titleFontSize = 10.0;  // points
};

struct SeriesModel {
    std::string legendText;  // UTF-8; empty shows "C<n>" in the legend
    bool automaticColour = true;
    uint32_t colour = 0;  // COLORREF layout 0x00BBGGRR, used when not automatic
    bool secondaryAxis = false;
};

// Where the plot area spans horizontally, as fractions of the control's
// client width (0 its left edge, 1 its right edge). Both 0: automatic, the
// plot takes all the width the axes leave. A caller that lines the columns up
// with something outside the control sets it; fractions keep the plot in
// place when the control is scaled (a change of DPI).
struct PlotSpan {
    double left = 0.0;
    double right = 0.0;
    bool Automatic() const { return !(right > left); }
    bool operator==(const PlotSpan& o) const { return left == o.left && right == o.right; }
};

// The colour a series is drawn in: its own, or a default from a fixed palette.
uint32_t SeriesDrawColour(const SeriesModel& series, int seriesNumber);

class ChartModel {
public:
    ChartModel();

    // `axis` is kPrimaryValueAxis or kSecondaryValueAxis; the setters reject
    // any other number, the getter reads the primary axis for it.
    const ValueAxisModel& Axis(int axis) const;
    ChartEdit SetAutoScale(int axis, bool automatic);
    // Setting a limit or a division turns automatic scaling off, so the value
    // takes effect at once.
    ChartEdit SetMinimum(int axis, double value);
    ChartEdit SetMaximum(int axis, double value);
    ChartEdit SetMajorDivision(int axis, int count);
    ChartEdit SetMinorDivision(int axis, int count);
    ChartEdit SetAxisTitle(int axis, const std::string& text);
    ChartEdit SetAxisTitleFontSize(int axis, double points);

    // Series 1..kMaxChartColumns may be formatted before the column count
    // makes them visible.
    SeriesModel Series(int series) const;
    ChartEdit SetSeriesLegendText(int series, const std::string& text);
    ChartEdit SetSeriesColour(int series, uint32_t colour);
    ChartEdit SetSeriesAutomaticColour(int series, bool automatic);
    ChartEdit SetSeriesSecondaryAxis(int series, bool secondary);

    bool ShowLegend() const { return m_showLegend; }
    ChartEdit SetShowLegend(bool show);

    // Stacked: the bars of a row stand one on another in series order, one
    // column per row (a negative value counts as 0); automatic scaling then
    // follows the rows' sums. Side by side (the default): one bar per series.
    bool Stacked() const { return m_stacked; }
    ChartEdit SetStacked(bool stacked);

    // A partial row is drawn lighter: its figures are not final yet (the day
    // in progress). False outside the grid.
    bool RowPartial(int row) const;
    ChartEdit SetRowPartial(int row, bool partial);

    // With row picking on, the window follows the mouse: the row under it is
    // picked (framed) and the parent told (chart_window.h). 0: none picked.
    bool RowPicking() const { return m_rowPicking; }
    ChartEdit SetRowPicking(bool on);
    int PickedRow() const { return m_pickedRow; }
    ChartEdit SetPickedRow(int row);  // 0 or a row of the grid

    const PlotSpan& Span() const { return m_span; }
    // 0 <= left < right <= 1, or both 0 for automatic.
    ChartEdit SetPlotSpan(double left, double right);

    // Growing keeps the existing cells and labels; new cells are empty.
    int ColumnCount() const { return m_columns; }
    int RowCount() const { return m_rows; }
    ChartEdit SetColumnCount(int count);
    ChartEdit SetRowCount(int count);

    const std::string& RowLabel(int row) const;  // empty outside the grid
    ChartEdit SetRowLabel(int row, const std::string& text);

    // The Data cursor: Column and Row select a cell, Data reads or writes it.
    int Column() const { return m_column; }
    int Row() const { return m_row; }
    ChartEdit SetColumn(int column);
    ChartEdit SetRow(int row);
    // A value that is not finite is kept as no value, like a text that is not
    // a number.
    std::optional<double> Data() const { return Cell(m_row, m_column); }
    ChartEdit SetData(std::optional<double> value);

    std::optional<double> Cell(int row, int column) const;  // none outside the grid

private:
    ValueAxisModel* MutableAxis(int axis);
    SeriesModel* MutableSeries(int series);
    bool InGrid(int row, int column) const;
    void Resize(int rows, int columns);

    ValueAxisModel m_axes[2];
    std::vector<SeriesModel> m_series;  // formatted series, index = number - 1
    bool m_showLegend = false;
    bool m_stacked = false;
    bool m_rowPicking = false;
    int m_pickedRow = 0;
    std::vector<bool> m_partialRows;
    PlotSpan m_span;
    int m_rows = 0;
    int m_columns = 0;
    std::vector<std::string> m_rowLabels;
    std::vector<std::optional<double>> m_cells;  // row-major, m_rows x m_columns
    int m_row = 1;
    int m_column = 1;
};

}  // namespace mxt

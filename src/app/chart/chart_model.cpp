/*
 * Holds the state the chart is drawn from: a grid of optional numbers with its row labels, the two
 * value axes, the series settings and the plot's span. Setters report whether an edit was refused,
 * left the drawn state as it was, or changed it, and a refused edit leaves the model untouched.
 * Cells are written through a cursor: SetRow and SetColumn place it, then SetData fills the cell.
 * Series settings live apart from the grid, so they survive a change of the column count.
 */
#include "app/chart/chart_model.h"

#include <cmath>

namespace mxt {
namespace {

// RowLabel returns a reference, so its empty answer needs a string that outlives the call.
const std::string kEmpty;  // a row label outside the grid

template <typename T>
ChartEdit Assign(T& field, const T& value) {
    if (field == value) {
        return ChartEdit::kUnchanged;
    }
    field = value;
    return ChartEdit::kChanged;
}

}  // namespace

uint32_t SeriesDrawColour(const SeriesModel& series, int seriesNumber) {
    if (!series.automaticColour) {
        return series.colour & 0x00FFFFFFu;
    }
    // Muted colours that stay apart from each other on white.
    static const uint32_t kPalette[] = {0x00B47C1F, 0x000E7FFF, 0x002CA02C, 0x002827D6,
                                        0x00BD6794, 0x004B568C, 0x00C277E3, 0x007F7F7F};
    const int n = static_cast<int>(sizeof kPalette / sizeof kPalette[0]);
    // Series 1 to 8 take the entries in order and series 9 starts again at the first; a number
    // below 1 also gets the first.
    const int i = seriesNumber > 0 ? (seriesNumber - 1) % n : 0;
    return kPalette[i];
}

ChartModel::ChartModel() = default;

const ValueAxisModel& ChartModel::Axis(int axis) const {
    // Any number other than the secondary axis reads the primary one, whereas MutableAxis turns
    // unknown numbers away, so a wrong number can be read but not written.
    return m_axes[axis == kSecondaryValueAxis ? 1 : 0];
}

ValueAxisModel* ChartModel::MutableAxis(int axis) {
    if (axis == kPrimaryValueAxis) {
        return &m_axes[0];
    }
    if (axis == kSecondaryValueAxis) {
        return &m_axes[1];
    }
    return nullptr;
}

ChartEdit ChartModel::SetAutoScale(int axis, bool automatic) {
    ValueAxisModel* a = MutableAxis(axis);
    if (a == nullptr) {
        return ChartEdit::kRejected;
    }
    return Assign(a->scale.automatic, automatic);
}

ChartEdit ChartModel::SetMinimum(int axis, double value) {
    ValueAxisModel* a = MutableAxis(axis);
    if (a == nullptr || !std::isfinite(value)) {
        return ChartEdit::kRejected;
    }
    // Giving a limit ends automatic scaling. Both assignments run before their results are
    // combined, because a short-circuiting test could skip the second and leave the value
    // unstored. An axis that was automatic reports a change even if the minimum is the same.
    const ChartEdit e1 = Assign(a->scale.automatic, false);
    const ChartEdit e2 = Assign(a->scale.minimum, value);
    return e1 == ChartEdit::kChanged ? e1 : e2;
}

ChartEdit ChartModel::SetMaximum(int axis, double value) {
    ValueAxisModel* a = MutableAxis(axis);
    if (a == nullptr || !std::isfinite(value)) {
        return ChartEdit::kRejected;
    }
    const ChartEdit e1 = Assign(a->scale.automatic, false);
    // The maximum is not compared with the minimum, since each limit is set by its own call; until
    // the two are in order the axis has no valid range.
    const ChartEdit e2 = Assign(a->scale.maximum, value);
    return e1 == ChartEdit::kChanged ? e1 : e2;
}

ChartEdit ChartModel::SetMajorDivision(int axis, int count) {
    ValueAxisModel* a = MutableAxis(axis);
    if (a == nullptr || count < 1 || count > kMaxAxisDivisions) {
        return ChartEdit::kRejected;
    }
    const ChartEdit e1 = Assign(a->scale.automatic, false);
    const ChartEdit e2 = Assign(a->scale.majorDivision, count);
    return e1 == ChartEdit::kChanged ? e1 : e2;
}

ChartEdit ChartModel::SetMinorDivision(int axis, int count) {
    ValueAxisModel* a = MutableAxis(axis);
    if (a == nullptr || count < 1 || count > kMaxAxisDivisions) {
        return ChartEdit::kRejected;
    }
    const ChartEdit e1 = Assign(a->scale.automatic, false);
    const ChartEdit e2 = Assign(a->scale.minorDivision, count);
    return e1 == ChartEdit::kChanged ? e1 : e2;
}

ChartEdit ChartModel::SetAxisTitle(int axis, const std::string& text) {
    ValueAxisModel* a = MutableAxis(axis);
    if (a == nullptr) {
        return ChartEdit::kRejected;
    }
    return Assign(a->title, text);
}

ChartEdit ChartModel::SetAxisTitleFontSize(int axis, double points) {
    ValueAxisModel* a = MutableAxis(axis);
    // Beyond 200 points a title would not fit any chart; refuse rather than
    // ask GDI for an absurd font.
    if (a == nullptr || !std::isfinite(points) || points <= 0.0 || points > 200.0) {
        return ChartEdit::kRejected;
    }
    return Assign(a->titleFontSize, points);
}

SeriesModel ChartModel::Series(int series) const {
    if (series >= 1 && series <= static_cast<int>(m_series.size())) {
        return m_series[static_cast<size_t>(series - 1)];
    }
    // Returning by value lets a series that was never set read as defaults without being added to
    // the list.
    return SeriesModel{};
}

SeriesModel* ChartModel::MutableSeries(int series) {
    if (series < 1 || series > kMaxChartColumns) {
        return nullptr;
    }
    if (static_cast<int>(m_series.size()) < series) {
        // Setting series 5 first also creates 1 to 4 with defaults. Growing may move the storage,
        // so a pointer from an earlier call must not be kept.
        m_series.resize(static_cast<size_t>(series));
    }
    return &m_series[static_cast<size_t>(series - 1)];
}

ChartEdit ChartModel::SetSeriesLegendText(int series, const std::string& text) {
    SeriesModel* s = MutableSeries(series);
    if (s == nullptr) {
        return ChartEdit::kRejected;
    }
    return Assign(s->legendText, text);
}

ChartEdit ChartModel::SetSeriesColour(int series, uint32_t colour) {
    SeriesModel* s = MutableSeries(series);
    if (s == nullptr) {
        return ChartEdit::kRejected;
    }
    const ChartEdit e1 = Assign(s->automaticColour, false);
    // The top byte is cleared before the comparison, so colours that differ only there count as
    // the same.
    const ChartEdit e2 = Assign(s->colour, colour & 0x00FFFFFFu);
    return e1 == ChartEdit::kChanged ? e1 : e2;
}

ChartEdit ChartModel::SetSeriesAutomaticColour(int series, bool automatic) {
    SeriesModel* s = MutableSeries(series);
    if (s == nullptr) {
        return ChartEdit::kRejected;
    }
    return Assign(s->automaticColour, automatic);
}

ChartEdit ChartModel::SetSeriesSecondaryAxis(int series, bool secondary) {
    SeriesModel* s = MutableSeries(series);
    if (s == nullptr) {
        return ChartEdit::kRejected;
    }
    return Assign(s->secondaryAxis, secondary);
}

ChartEdit ChartModel::SetShowLegend(bool show) {
    return Assign(m_showLegend, show);
}

ChartEdit ChartModel::SetStacked(bool stacked) {
    return Assign(m_stacked, stacked);
}

bool ChartModel::RowPartial(int row) const {
    return row >= 1 && row <= m_rows && m_partialRows[static_cast<size_t>(row - 1)];
}

ChartEdit ChartModel::SetRowPartial(int row, bool partial) {
    if (row < 1 || row > m_rows) {
        return ChartEdit::kRejected;
    }
    if (m_partialRows[static_cast<size_t>(row - 1)] == partial) {
        return ChartEdit::kUnchanged;
    }
    m_partialRows[static_cast<size_t>(row - 1)] = partial;
    return ChartEdit::kChanged;
}

ChartEdit ChartModel::SetRowPicking(bool on) {
    const ChartEdit e = Assign(m_rowPicking, on);
    // Turning picking off also drops the picked row, which counts as a change even when the switch
    // was already off.
    if (!on && m_pickedRow != 0) {
        m_pickedRow = 0;
        return ChartEdit::kChanged;
    }
    return e;
}

ChartEdit ChartModel::SetPickedRow(int row) {
    if (row < 0 || row > m_rows) {
        return ChartEdit::kRejected;
    }
    return Assign(m_pickedRow, row);
}

ChartEdit ChartModel::SetPlotSpan(double left, double right) {
    // Two zeros ask for the automatic width. Otherwise 0.25 and 0.75 pass, 0.5 and 0.5 are refused
    // as empty, and NaN fails the finite test.
    const bool automatic = left == 0.0 && right == 0.0;
    const bool valid =
        std::isfinite(left) && std::isfinite(right) && left >= 0.0 && right <= 1.0 && left < right;
    if (!automatic && !valid) {
        return ChartEdit::kRejected;
    }
    return Assign(m_span, PlotSpan{left, right});
}

// Rebuilds the grid cell by cell, because a new column count shifts the rows after the first:
// going from 3 columns to 2, the first cell of row 2 moves from index 3 to index 2. Added cells
// start empty. The callers have already checked the counts against their limits.
void ChartModel::Resize(int rows, int columns) {
    std::vector<std::optional<double>> cells(static_cast<size_t>(rows) *
                                             static_cast<size_t>(columns));
    for (int r = 0; r < rows && r < m_rows; ++r) {
        for (int c = 0; c < columns && c < m_columns; ++c) {
            cells[static_cast<size_t>(r) * columns + c] =
                m_cells[static_cast<size_t>(r) * m_columns + c];
        }
    }
    m_cells = std::move(cells);
    m_rowLabels.resize(static_cast<size_t>(rows));
    m_partialRows.resize(static_cast<size_t>(rows));
    // A picked row that was cut off is dropped; the cursor is left alone, and SetData checks it
    // instead.
    if (m_pickedRow > rows) {
        m_pickedRow = 0;
    }
    // The copy above still needs the old counts, so they change last.
    m_rows = rows;
    m_columns = columns;
}

ChartEdit ChartModel::SetColumnCount(int count) {
    if (count < 0 || count > kMaxChartColumns) {
        return ChartEdit::kRejected;
    }
    if (count == m_columns) {
        return ChartEdit::kUnchanged;
    }
    Resize(m_rows, count);
    return ChartEdit::kChanged;
}

ChartEdit ChartModel::SetRowCount(int count) {
    if (count < 0 || count > kMaxChartRows) {
        return ChartEdit::kRejected;
    }
    if (count == m_rows) {
        return ChartEdit::kUnchanged;
    }
    Resize(count, m_columns);
    return ChartEdit::kChanged;
}

const std::string& ChartModel::RowLabel(int row) const {
    if (row < 1 || row > m_rows) {
        return kEmpty;
    }
    return m_rowLabels[static_cast<size_t>(row - 1)];
}

ChartEdit ChartModel::SetRowLabel(int row, const std::string& text) {
    if (row < 1 || row > m_rows) {
        return ChartEdit::kRejected;
    }
    return Assign(m_rowLabels[static_cast<size_t>(row - 1)], text);
}

ChartEdit ChartModel::SetColumn(int column) {
    if (column < 1 || column > m_columns) {
        return ChartEdit::kRejected;
    }
    m_column = column;
    return ChartEdit::kUnchanged;  // the cursor is not drawn
}

ChartEdit ChartModel::SetRow(int row) {
    if (row < 1 || row > m_rows) {
        return ChartEdit::kRejected;
    }
    m_row = row;
    return ChartEdit::kUnchanged;
}

ChartEdit ChartModel::SetData(std::optional<double> value) {
    // The counts may have shrunk under the cursor since it was set.
    if (!InGrid(m_row, m_column)) {
        return ChartEdit::kRejected;
    }
    if (value && !std::isfinite(*value)) {
        // Infinity and NaN are stored as an empty cell. NaN never equals itself, so keeping it
        // would report a change each time it was written.
        value.reset();
    }
    // Cells lie row by row: with 4 columns, row 2, column 3 is index 1 * 4 + 2 = 6.
    return Assign(m_cells[static_cast<size_t>(m_row - 1) * m_columns + (m_column - 1)], value);
}

bool ChartModel::InGrid(int row, int column) const {
    return row >= 1 && row <= m_rows && column >= 1 && column <= m_columns;
}

std::optional<double> ChartModel::Cell(int row, int column) const {
    if (!InGrid(row, column)) {
        // A place outside the grid reads the same as an empty cell, so callers cannot tell the two
        // apart.
        return std::nullopt;
    }
    return m_cells[static_cast<size_t>(row - 1) * m_columns + (column - 1)];
}

}  // namespace mxt

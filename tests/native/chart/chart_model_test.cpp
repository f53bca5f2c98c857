/*
 * Checks how a chart model takes edits: each setter answers kChanged, kUnchanged or kRejected, and
 * getters then show what was kept. Two helpers do the groundwork: Grid sizes a fresh model, and
 * Put moves the cursor and writes through it. Cell values go in through the cursor and mostly come
 * back through Cell, which addresses the grid directly, so a write that lands in the wrong place
 * shows. Rows, columns and series count from 1. A refused edit must leave the cursor, sizes and
 * formats as they were.
 */
#include "app/chart/chart_model.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <optional>
#include <string>
#include <utility>

namespace mxt {
namespace {

// Both setters must report kChanged, so the sizes asked for have to differ from those of a fresh
// model. A failure is recorded with EXPECT and the model is still returned.
ChartModel Grid(int rows, int columns) {
    ChartModel m;
    EXPECT_EQ(m.SetRowCount(rows), ChartEdit::kChanged);
    EXPECT_EQ(m.SetColumnCount(columns), ChartEdit::kChanged);
    return m;
}

// Writes through the cursor and reads back through it. The moves may report anything but a
// refusal, while the write must be a real change, so the value has to differ from what the cell
// holds. The cursor stays on the cell afterwards, and callers rely on that when they call SetData
// directly.
std::optional<double> Put(ChartModel& m, int row, int column, std::optional<double> value) {
    EXPECT_NE(m.SetColumn(column), ChartEdit::kRejected);
    EXPECT_NE(m.SetRow(row), ChartEdit::kRejected);
    EXPECT_EQ(m.SetData(value), ChartEdit::kChanged);
    return m.Data();
}

TEST(ChartModel, DataCursorWritesOnlyTheAddressedCell) {
    ChartModel m = Grid(6, 2);
    for (int r = 1; r <= 6; ++r) {
        for (int c = 1; c <= 2; ++c) {
            // Each cell gets a value that names its place, from 11 at row 1, column 1 to 62 at row
            // 6, column 2, so a misplaced write cannot hide behind an equal number.
            Put(m, r, c, r * 10 + c);
        }
    }
    // This cell held 32; the loop below expects the other eleven to keep their first values.
    EXPECT_EQ(Put(m, 3, 2, 40.5), 40.5);
    for (int r = 1; r <= 6; ++r) {
        for (int c = 1; c <= 2; ++c) {
            const std::optional<double> expected = r == 3 && c == 2 ? 40.5 : r * 10 + c;
            EXPECT_EQ(m.Cell(r, c), expected) << "row " << r << " column " << c;
        }
    }
}

TEST(ChartModel, CursorOutsideTheGridIsRefusedAndKeepsItsPlace) {
    ChartModel m = Grid(6, 2);
    // An accepted move reports kUnchanged: moving the cursor alone changes nothing in the picture.
    ASSERT_EQ(m.SetColumn(2), ChartEdit::kUnchanged);
    ASSERT_EQ(m.SetRow(4), ChartEdit::kUnchanged);
    // Rows run from 1 to 6, so 0 and 7 are the nearest misses on either side. 65536 would turn
    // into 0 if it were cut to 16 bits.
    for (int bad : {0, -1, 7, 65536}) {
        EXPECT_EQ(m.SetRow(bad), ChartEdit::kRejected) << bad;
        EXPECT_EQ(m.Row(), 4);
    }
    for (int bad : {0, 3}) {
        EXPECT_EQ(m.SetColumn(bad), ChartEdit::kRejected) << bad;
        EXPECT_EQ(m.Column(), 2);
    }
    // A refused move must not redirect the next write.
    EXPECT_EQ(m.SetData(7.0), ChartEdit::kChanged);
    // Row 4, column 2 is the last accepted position, so that is where 7.0 must arrive.
    EXPECT_EQ(m.Cell(4, 2), 7.0);
}

TEST(ChartModel, DataUnderACursorLeftOutsideByShrinkingIsRefused) {
    ChartModel m = Grid(6, 2);
    Put(m, 6, 2, 5.0);
    ASSERT_EQ(m.SetRowCount(3), ChartEdit::kChanged);
    // The cursor still points at row 6 of a grid that now has three rows. Were it pulled back to
    // row 3, this write would be accepted and change that cell.
    EXPECT_EQ(m.SetData(9.0), ChartEdit::kRejected);
    EXPECT_EQ(m.Data(), std::nullopt);
    // Growing back shows empty cells, not the value from before.
    ASSERT_EQ(m.SetRowCount(6), ChartEdit::kChanged);
    EXPECT_EQ(m.Cell(6, 2), std::nullopt);
}

TEST(ChartModel, ResizingKeepsCellsAndLabelsThatStillFit) {
    ChartModel m = Grid(2, 2);
    Put(m, 1, 1, 1.0);
    Put(m, 1, 2, 2.0);
    Put(m, 2, 1, 3.0);
    Put(m, 2, 2, 4.0);
    ASSERT_EQ(m.SetRowLabel(2, "AC2"), ChartEdit::kChanged);
    // Columns grow before rows, while two rows are filled. In a row-by-row array, cell (2, 1) sits
    // at index 2 with two columns but at index 3 with three, so growth must move values, not just
    // append room.
    ASSERT_EQ(m.SetColumnCount(3), ChartEdit::kChanged);
    ASSERT_EQ(m.SetRowCount(3), ChartEdit::kChanged);
    EXPECT_EQ(m.Cell(1, 1), 1.0);
    EXPECT_EQ(m.Cell(1, 2), 2.0);
    EXPECT_EQ(m.Cell(2, 1), 3.0);
    EXPECT_EQ(m.Cell(2, 2), 4.0);
    EXPECT_EQ(m.Cell(1, 3), std::nullopt);
    EXPECT_EQ(m.Cell(3, 1), std::nullopt);
    EXPECT_EQ(m.RowLabel(2), "AC2");
    ASSERT_EQ(m.SetColumnCount(1), ChartEdit::kChanged);
    EXPECT_EQ(m.Cell(2, 1), 3.0);
    // A cell outside the grid reads as no value; asking for it is not an error.
    EXPECT_EQ(m.Cell(2, 2), std::nullopt);
}

TEST(ChartModel, OnlyRealChangesAskForARepaint) {
    ChartModel m = Grid(6, 2);
    Put(m, 1, 1, 250.0);
    // Put left the cursor on row 1, column 1, so this writes the same 250 to the same cell.
    EXPECT_EQ(m.SetData(250.0), ChartEdit::kUnchanged);
    // A row starts with an empty label, so setting an empty one is no change.
    EXPECT_EQ(m.SetRowLabel(1, ""), ChartEdit::kUnchanged);
    EXPECT_EQ(m.SetRowLabel(1, "AC1"), ChartEdit::kChanged);
    EXPECT_EQ(m.SetRowLabel(1, "AC1"), ChartEdit::kUnchanged);
    EXPECT_EQ(m.SetRowCount(6), ChartEdit::kUnchanged);
    EXPECT_EQ(m.SetSeriesLegendText(1, "x"), ChartEdit::kChanged);
    EXPECT_EQ(m.SetSeriesLegendText(1, "x"), ChartEdit::kUnchanged);
    EXPECT_EQ(m.SetShowLegend(true), ChartEdit::kChanged);
    EXPECT_EQ(m.SetShowLegend(true), ChartEdit::kUnchanged);
    EXPECT_EQ(m.SetPlotSpan(0.1, 0.7), ChartEdit::kChanged);
    EXPECT_EQ(m.SetPlotSpan(0.1, 0.7), ChartEdit::kUnchanged);
    // The pair 0, 0 is accepted as the way back to automatic placement, although other spans of no
    // width, such as 0.3 to 0.3, are refused.
    EXPECT_EQ(m.SetPlotSpan(0.0, 0.0), ChartEdit::kChanged);
    EXPECT_TRUE(m.Span().Automatic());
}

// A value that is not finite is stored as no value, as a text that is not a
// number is, so it neither draws a bar nor counts as a change over an empty cell.
TEST(ChartModel, NonFiniteValuesAreKeptAsNoValue) {
    ChartModel m = Grid(1, 1);
    Put(m, 1, 1, 3.0);
    // The first NaN counts as a change because it clears the 3.0 held by the cell.
    EXPECT_EQ(m.SetData(std::numeric_limits<double>::quiet_NaN()), ChartEdit::kChanged);
    EXPECT_EQ(m.Data(), std::nullopt);
    // The cell is empty by now. NaN never equals itself, so the value must become "no value"
    // before it is compared; comparing the raw numbers would report a change every time.
    for (double v :
         {std::numeric_limits<double>::infinity(), -std::numeric_limits<double>::infinity(),
          std::numeric_limits<double>::quiet_NaN()}) {
        EXPECT_EQ(m.SetData(v), ChartEdit::kUnchanged) << v;
        EXPECT_EQ(m.Data(), std::nullopt) << v;
    }
    EXPECT_EQ(m.SetData(std::nullopt), ChartEdit::kUnchanged);
}

TEST(ChartModel, FixingALimitOrDivisionTurnsAutomaticScalingOff) {
    using Edit = ChartEdit (*)(ChartModel&);
    // The lambdas capture nothing, which lets them convert to plain function pointers and share
    // one table.
    const Edit edits[] = {
        [](ChartModel& m) { return m.SetMaximum(kSecondaryValueAxis, 100.0); },
        [](ChartModel& m) { return m.SetMinimum(kSecondaryValueAxis, 0.0); },
        [](ChartModel& m) { return m.SetMajorDivision(kSecondaryValueAxis, 10); },
        [](ChartModel& m) { return m.SetMinorDivision(kSecondaryValueAxis, 1); },
    };
    for (Edit edit : edits) {
        // Each edit needs a fresh model, since the first one accepted turns automatic scaling off
        // for good in this test.
        ChartModel m;
        ASSERT_TRUE(m.Axis(kSecondaryValueAxis).scale.automatic);
        // Even a value equal to the default changes the picture: the range
        // stops following the data.
        EXPECT_EQ(edit(m), ChartEdit::kChanged);
        EXPECT_FALSE(m.Axis(kSecondaryValueAxis).scale.automatic);
        EXPECT_TRUE(m.Axis(kPrimaryValueAxis).scale.automatic) << "the other axis is untouched";
    }
}

TEST(ChartModel, RefusesValuesOutOfRange) {
    ChartModel m = Grid(6, 2);
    // The copy holds the default division and font size, so the checks at the end need not know
    // their numbers.
    const ChartModel before = m;
    EXPECT_EQ(m.SetRowCount(-1), ChartEdit::kRejected);
    EXPECT_EQ(m.SetRowCount(kMaxChartRows + 1), ChartEdit::kRejected);
    EXPECT_EQ(m.SetColumnCount(-1), ChartEdit::kRejected);
    EXPECT_EQ(m.SetColumnCount(kMaxChartColumns + 1), ChartEdit::kRejected);
    EXPECT_EQ(m.SetMajorDivision(kPrimaryValueAxis, 0), ChartEdit::kRejected);
    EXPECT_EQ(m.SetMinorDivision(kPrimaryValueAxis, -3), ChartEdit::kRejected);
    EXPECT_EQ(m.SetMajorDivision(kPrimaryValueAxis, kMaxAxisDivisions + 1), ChartEdit::kRejected);
    EXPECT_EQ(m.SetMaximum(kPrimaryValueAxis, std::numeric_limits<double>::infinity()),
              ChartEdit::kRejected);
    // Neither 3 here nor 0 on the next line names an axis; the edit is refused, not applied to a
    // neighbouring axis.
    EXPECT_EQ(m.SetMaximum(3, 10.0), ChartEdit::kRejected);
    EXPECT_EQ(m.SetAxisTitle(0, "x"), ChartEdit::kRejected);
    EXPECT_EQ(m.SetAxisTitleFontSize(kPrimaryValueAxis, 0.0), ChartEdit::kRejected);
    // The label limit is the present row count, 6, while the colour limit two lines down is
    // kMaxChartColumns, because a series may be formatted before its column exists.
    EXPECT_EQ(m.SetRowLabel(7, "AC7"), ChartEdit::kRejected);
    EXPECT_EQ(m.SetSeriesLegendText(0, "x"), ChartEdit::kRejected);
    EXPECT_EQ(m.SetSeriesColour(kMaxChartColumns + 1, 0), ChartEdit::kRejected);
    // In turn: end before start, start below 0, end above 1, no width, and NaN. A comparison with
    // NaN is false, so a test that only looks for a start at or past the end would let the last
    // one through.
    for (const auto& span : {std::pair{0.5, 0.4}, std::pair{-0.1, 0.5}, std::pair{0.2, 1.5},
                             std::pair{0.3, 0.3}, std::pair{0.0, std::nan("")}}) {
        EXPECT_EQ(m.SetPlotSpan(span.first, span.second), ChartEdit::kRejected)
            << span.first << ".." << span.second;
    }
    EXPECT_TRUE(m.Span().Automatic());
    EXPECT_EQ(m.RowCount(), 6);
    EXPECT_EQ(m.ColumnCount(), 2);
    EXPECT_TRUE(m.Axis(kPrimaryValueAxis).scale.automatic) << "a refused limit fixes nothing";
    EXPECT_EQ(m.Axis(kPrimaryValueAxis).scale.majorDivision,
              before.Axis(kPrimaryValueAxis).scale.majorDivision);
    EXPECT_EQ(m.Axis(kPrimaryValueAxis).titleFontSize,
              before.Axis(kPrimaryValueAxis).titleFontSize);
}

TEST(ChartModel, SeriesFormattedBeforeTheColumnsExistKeepTheirFormat) {
    ChartModel m;
    // The model has no columns yet, and series 2 still accepts its format.
    ASSERT_EQ(m.SetSeriesSecondaryAxis(2, true), ChartEdit::kChanged);
    ASSERT_EQ(m.SetSeriesColour(2, 0x00FF0000), ChartEdit::kChanged);
    ASSERT_EQ(m.SetSeriesLegendText(2, "料金(\\/kWh)"), ChartEdit::kChanged);
    // Creating the columns must not reset series 2 to the defaults, nor give its format to series
    // 1.
    ASSERT_EQ(m.SetColumnCount(2), ChartEdit::kChanged);
    const SeriesModel s = m.Series(2);
    EXPECT_TRUE(s.secondaryAxis);
    EXPECT_FALSE(s.automaticColour);
    EXPECT_EQ(SeriesDrawColour(s, 2), 0x00FF0000u);
    EXPECT_EQ(s.legendText, "料金(\\/kWh)");
    EXPECT_FALSE(m.Series(1).secondaryAxis);
}

TEST(ChartModel, AutomaticColoursDifferBetweenNeighbouringSeries) {
    const SeriesModel automatic;
    // Compares the pairs 1-2 up to 7-8, so only neighbours must differ; a colour may come back
    // further along.
    for (int s = 1; s < 8; ++s) {
        EXPECT_NE(SeriesDrawColour(automatic, s), SeriesDrawColour(automatic, s + 1)) << s;
    }
    SeriesModel fixed;
    fixed.automaticColour = false;
    fixed.colour = 0xAB00FF00;  // stray high byte is not a colour
    // Only the low 24 bits count: 0xAB00FF00 becomes 0x0000FF00.
    EXPECT_EQ(SeriesDrawColour(fixed, 1), 0x0000FF00u);
}

}  // namespace
}  // namespace mxt

// The calendar arithmetic, the log's row format (what is written, what is
// read back, what is skipped) and the window's number texts.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "energy/energy_calendar.h"
#include "energy/energy_csv.h"
#include "energy/energy_text.h"

namespace mxt {
namespace {

TEST(EnergyCalendar, PreviousDayAndMonthCrossMonthsYearsAndLeapDays) {
    const struct {
        int day, previous;
    } days[] = {{20240502, 20240501}, {20240301, 20240229}, {20230301, 20230228},
                {21000301, 21000228}, {20000301, 20000229}, {20240101, 20231231},
                {20240501, 20240430}, {20240801, 20240731}};
    for (const auto& c : days) {
        EXPECT_EQ(PreviousDay(c.day), c.previous) << c.day;
    }
    EXPECT_EQ(PreviousMonth(202401), 202312);
    EXPECT_EQ(PreviousMonth(202403), 202402);
    for (const auto& c : days) {
        EXPECT_EQ(NextDay(c.previous), c.day) << c.previous;
    }
}

TEST(EnergyCalendar, AnHourIsFarAheadWhenMoreThanADayLater) {
    const struct {
        HourKey hour, now;
        bool farAhead;
    } cases[] = {
        {2024050210, 2024050110, false},  // exactly a day
        {2024050211, 2024050110, true},  {2024010100, 2023123100, false},
        {2024010101, 2023123100, true},  // across the year
        {2024030100, 2024022823, true},  // over a leap day
        {2024022910, 2024022810, false}, {2034050110, 2024050110, true},
        {2024050109, 2024050110, false},  // behind is never ahead
    };
    for (const auto& c : cases) {
        EXPECT_EQ(IsFarAhead(c.hour, c.now), c.farAhead) << c.hour << " at " << c.now;
    }
}

TEST(EnergyCalendar, OnlyRealHoursAreValid) {
    for (HourKey h : {2024022923LL, 2024123100LL, 2023022823LL}) {
        EXPECT_TRUE(IsValidHourKey(h)) << h;
    }
    // Each key breaks one field of yyyymmddhh: 29 February outside a leap year, 31 April, hour 24,
    // month 13, month 0, day 0, and year 0 (50100 reads as 0000-05-01 00).
    for (HourKey h : {2023022900LL, 2024043100LL, 2024050124LL, 2024130100LL, 2024000100LL,
                      2024050000LL, 50100LL}) {
        EXPECT_FALSE(IsValidHourKey(h)) << h;
    }
}

TEST(EnergyCsv, RowsReadBackAsWritten) {
    // Energy and cost are whole thousandths, so the round trip can be compared exactly, without a
    // tolerance.
    const EnergyRow rows[] = {{2024050113, 3, 412345, 11133},
                              {2024010100, 1, 0, 0},
                              {2023123123, 6, 1000000000, -27000},
                              {2024022912, 2, 5, -1}};
    for (const EnergyRow& row : rows) {
        const std::string line = FormatEnergyRow(row);
        ASSERT_EQ(line.substr(line.size() - 2), "\r\n");
        EnergyRow back;
        ASSERT_TRUE(ParseEnergyRow(line.substr(0, line.size() - 2), back)) << line;
        EXPECT_EQ(back.hour, row.hour);
        EXPECT_EQ(back.outlet, row.outlet);
        EXPECT_EQ(back.milliWh, row.milliWh);
        EXPECT_EQ(back.milliYen, row.milliYen);
    }
    EXPECT_EQ(FormatEnergyRow(rows[0]), "2024-05-01 13:00,3,412.345,11.133\r\n");
    // The whole part of -1 thousandth is 0, which carries no sign in integer division, so the
    // minus has to be written separately to get -0.001.
    EXPECT_EQ(FormatEnergyRow(rows[3]), "2024-02-29 12:00,2,0.005,-0.001\r\n");
}

TEST(EnergyCsv, ReadsWhatASpreadsheetMayHaveResaved) {
    const struct {
        const char* line;
        HourKey hour;
        int64_t milliWh, milliYen;
    } cases[] = {
        {"2024/5/1 13:00,3,412.345,11.133", 2024050113, 412345, 11133},
        {"2024/05/01 13:00:00,3,412.3,11", 2024050113, 412300, 11000},
        {"2024-05-01 9:00,3,412,0.5", 2024050109, 412000, 500},
        {"2024-05-01 13:00,3,0.0005,0.00049", 2024050113, 1, 0},
        {"2024-05-01 13:00,3,.25,-.25", 2024050113, 250, -250},
        {"2024-05-01 13:00,3,412.345,11.133\r", 2024050113, 412345, 11133},
        {"2024-05-01 13:00,3,412.345,11.133,", 2024050113, 412345, 11133},  // a column added
        {"2024-05-01 13:00,3,412.345,11.133,エアコン,2", 2024050113, 412345, 11133},
        // Numbers shown with digit grouping, quoted.
        {"2024/5/1 13:00,3,\"1,412.345\",\"1,011.1\"", 2024050113, 1412345, 1011100},
        {"\"2024/5/1 13:00\",\"3\",\"412.345\",\"11.133\",\"メモ, \"\"引用\"\"\"", 2024050113,
         412345, 11133},
    };
    for (const auto& c : cases) {
        EnergyRow row;
        ASSERT_TRUE(ParseEnergyRow(c.line, row)) << c.line;
        EXPECT_EQ(row.hour, c.hour) << c.line;
        EXPECT_EQ(row.outlet, 3) << c.line;
        EXPECT_EQ(row.milliWh, c.milliWh) << c.line;
        EXPECT_EQ(row.milliYen, c.milliYen) << c.line;
    }
}

TEST(EnergyCsv, RefusesWhatIsNotARow) {
    const char* lines[] = {
        "",
        "日時,コンセント,電力量(Wh),料金(円)",
        "2024-05-01 13:30,3,1.000,0.027",  // not the start of an hour
        "2024-02-30 13:00,3,1.000,0.027",  // no such day
        "2024-05-01 24:00,3,1.000,0.027",
        "2024-05/01 13:00,3,1.000,0.027",  // mixed separators
        "2024-05-01,3,1.000,0.027",        // no hour
        "2024-05-01 13:00,0,1.000,0.027",
        "2024-05-01 13:00,7,1.000,0.027",
        "2024-05-01 13:00,12,1.000,0.027",
        "2024-05-01 13:00,3,-1.000,0.027",  // energy never goes down
        "2024-05-01 13:00,3,1.000",
        // What a cut line reads once the mark has closed it.
        "2024-05-01 13:00,3,412.345,11.1#",
        "2024-05-01 13:00,3,412.345,11.133\r#",
        "2024-05-01 13:00,3,412.3#",
        "2024-05-01 13:00#",
        "2024-05-01 13:00,3,\"1,412.3#",  // a quote left open
        "2024-05-01 13:00,3,\"1,412.345\"#,0",
        "2024-05-01 13:00,3,41\"2.345,11.133",
        "2024-05-01 13:00,3,,0.027",
        "2024-05-01 13:00,3,1.2.3,0.027",
        "2024-05-01 13:00,3,1e3,0.027",
        "2024-05-01 13:00,3,1.000,0.02 7",
        "2024-05-01 13:00,3,99999999999999999999,0",
    };
    for (const char* line : lines) {
        EnergyRow row;
        EXPECT_FALSE(ParseEnergyRow(line, row)) << line;
    }
}

TEST(EnergyCsv, ScanSkipsDamagedLinesAndALastLineWithoutLineEnd) {
    // A crash can cut a row where what is left still reads as a row
    // ("...,0.1" of "...,0.108"): only lines that end in a line feed count.
    const std::string content = std::string(kEnergyLogBom) + kEnergyLogHeader +
                                "2024-05-01 13:00,1,1.000,0.027\r\n"
                                "2024-05-01 13:00,2,2.0,\r\n"  // cut by a crash, then appended to
                                "2024-05-01 14:00,1,3.000,0.081\n"
                                "2024-05-01 15:00,1,4.000,0.1";
    std::vector<EnergyRow> rows;
    const EnergyLogScan scan =
        ScanEnergyLog(content, [&rows](const EnergyRow& row) { rows.push_back(row); });
    // The row ending in a bare line feed counts like one with CR LF. The cut line fails on its
    // empty cost field, and the scan goes on with the line after it.
    ASSERT_EQ(rows.size(), 2u);
    EXPECT_EQ(rows[0].milliWh, 1000);
    EXPECT_EQ(rows[1].milliWh, 3000);
    EXPECT_EQ(scan.rows, 2u);
    EXPECT_EQ(scan.skippedLines, 2u);  // the header and the cut line
    // The unfinished last line is in neither count above; this flag is what reports it.
    EXPECT_TRUE(scan.endsMidLine);
}

TEST(EnergyCsv, ALogReadInPiecesScansAsTheWholeOfIt) {
    // Pieces end inside the byte-order mark, a three-byte character of the
    // header, a CR LF and a row; logs of a cut last line, the mark alone or
    // a part of it, a spreadsheet's rows.
    const std::string bom = kEnergyLogBom;
    const std::string logs[] = {
        bom + kEnergyLogHeader + "2024-05-01 13:00,1,1.000,0.027\r\n" +
            "2024-05-01 13:00,2,2.0,\r\n2024-05-01 14:00,1,3.000,0.081\n2024-05-01 15:00,1,4.0",
        bom + "2024-05-01 13:00,1,1.000,0.027\r\n",
        bom,
        bom.substr(0, 2),
        bom + "\r\n\n",
        "2024/5/1 9:00,6,\"1,412.3\",2,extra\r\n\r\n2024/5/1 10:00:00,6,1,2\n",
        "",
    };
    for (const std::string& log : logs) {
        std::vector<EnergyRow> whole;
        const EnergyLogScan expected =
            ScanEnergyLog(log, [&whole](const EnergyRow& row) { whole.push_back(row); });
        for (size_t pieceBytes : {size_t{1}, size_t{2}, size_t{3}, size_t{5}, size_t{64}}) {
            SCOPED_TRACE(::testing::Message()
                         << "log " << &log - logs << ", pieces of " << pieceBytes);
            std::vector<EnergyRow> pieces;
            EnergyLogScanner scanner([&pieces](const EnergyRow& row) { pieces.push_back(row); });
            for (size_t at = 0; at < log.size(); at += pieceBytes) {
                scanner.Feed(std::string_view(log).substr(at, pieceBytes));
            }
            const EnergyLogScan scan = scanner.Finish();
            ASSERT_EQ(pieces.size(), whole.size());
            for (size_t i = 0; i < whole.size(); ++i) {
                EXPECT_EQ(pieces[i].hour, whole[i].hour);
                EXPECT_EQ(pieces[i].outlet, whole[i].outlet);
                EXPECT_EQ(pieces[i].milliWh, whole[i].milliWh);
                EXPECT_EQ(pieces[i].milliYen, whole[i].milliYen);
            }
            EXPECT_EQ(scan.rows, expected.rows);
            EXPECT_EQ(scan.skippedLines, expected.skippedLines);
            EXPECT_EQ(scan.endsMidLine, expected.endsMidLine);
            EXPECT_EQ(scanner.Bytes(), static_cast<int64_t>(log.size()));
            EXPECT_EQ(scanner.EndsInsideLine(), !log.empty() && log.back() != '\n');
        }
    }
    // The whole scan's own figures for the first log, so the comparison
    // above stands on known ground.
    const EnergyLogScan first = ScanEnergyLog(logs[0], [](const EnergyRow&) {});
    EXPECT_EQ(first.rows, 2u);
    EXPECT_EQ(first.skippedLines, 2u);
    EXPECT_TRUE(first.endsMidLine);
    EXPECT_EQ(ScanEnergyLog(logs[5], [](const EnergyRow&) {}).rows, 2u);
    EXPECT_FALSE(ScanEnergyLog(logs[2], [](const EnergyRow&) {}).endsMidLine);
    EXPECT_TRUE(ScanEnergyLog(logs[3], [](const EnergyRow&) {}).endsMidLine);
}

TEST(EnergyText, KwhAndYenRoundHalfAwayFromZero) {
    const struct {
        // Taken as milli-Wh by FormatKwh and as milli-yen by FormatYen: 1234567 is 1234.567 Wh, so
        // 1.235 kWh, and 1234.567 yen, so 1234.6.
        int64_t thousandths;
        const char* kwh;
        const char* yen;
    } cases[] = {
        {0, "0.000", "0.0"},
        {1234567, "1.235", "1234.6"},
        {499, "0.000", "0.5"},
        {500, "0.001", "0.5"},
        {33333, "0.033", "33.3"},
        {-50, "0.000", "-0.1"},
        {-33333, "-0.033", "-33.3"},
        {1000000000, "1000.000", "1000000.0"},
        {INT64_MIN, "-9223372036854.776", "-9223372036854775.8"},
    };
    // In kWh -50 rounds to zero and must lose its minus sign; in yen it is -0.05 and rounds to
    // -0.1. INT64_MIN has no positive counterpart in int64_t, so negating it first would overflow.
    for (const auto& c : cases) {
        EXPECT_EQ(FormatKwh(c.thousandths), c.kwh) << c.thousandths;
        EXPECT_EQ(FormatYen(c.thousandths), c.yen) << c.thousandths;
    }
}

}  // namespace
}  // namespace mxt

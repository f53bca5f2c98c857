// The energy log's file format: a CSV file that Excel opens as it is
// (UTF-8 with a byte-order mark, CR LF line ends), one header line, then one
// row per outlet and hour:
//
//   日時,コンセント,電力量(Wh),料金(円)
//   2024-05-01 13:00,3,412.345,11.133
//
// date and hour (local time), outlet 1..6, energy in Wh and its cost in yen,
// each with three decimals. An hour may have more than one row for an outlet
// (the program was restarted within it); the hour's energy is their sum.
//
// Reading is lenient where a spreadsheet may have re-saved the file: "/" as
// the date separator, numbers without leading zeros or with fewer or more
// decimals (rounded to three), columns added after the fourth, rows in any
// order, a header in another encoding. Any line that is not a row (the
// header, a line a crash cut short) is skipped, never the whole file.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <utility>

#include "energy/energy_calendar.h"

namespace mxt {

// Amounts in thousandths: milli-watt-hours and thousandths of a yen.
struct EnergyRow {
    HourKey hour = 0;
    int outlet = 1;  // 1..6
    int64_t milliWh = 0;
    int64_t milliYen = 0;
};

inline constexpr char kEnergyLogBom[] = "\xEF\xBB\xBF";
inline constexpr char kEnergyLogHeader[] = "日時,コンセント,電力量(Wh),料金(円)\r\n";
// Written after a last line that has no line end (a crash cut it short)
// before anything is appended: it ends that line so that it is never a row.
// The mark joins the line's last field, which no longer reads as a number
// or a date, so what was cut from a row ("...,12.3" of "...,12.345") cannot
// read as a row even though rows may carry extra fields.
inline constexpr char kEnergyLogCutLineEnd[] = "#\r\n";

// One row with its CR LF.
std::string FormatEnergyRow(const EnergyRow& row);
void AppendEnergyRow(std::string& out, const EnergyRow& row);

// One line without its line end (a trailing CR is allowed). False for
// anything that is not a whole, valid row.
bool ParseEnergyRow(std::string_view line, EnergyRow& row);

struct EnergyLogScan {
    size_t rows = 0;           // rows handed to the callback
    size_t skippedLines = 0;   // complete lines that are not rows (the header counts)
    bool endsMidLine = false;  // the last line has no line end: it is not read
};

// Hands every row of `content` to `onRow`, in file order. Only lines ended
// by a line feed count: a last line without one was cut short by a crash
// and is left out.
EnergyLogScan ScanEnergyLog(std::string_view content,
                            const std::function<void(const EnergyRow&)>& onRow);

// The same scan over a log that comes in pieces (read from the disk a
// block at a time, so a big log never has to be in memory whole): the same
// rows in the same order and the same counts, wherever the pieces end
// (inside a line, a line end, the byte-order mark or a UTF-8 character).
class EnergyLogScanner {
public:
    explicit EnergyLogScanner(std::function<void(const EnergyRow&)> onRow)
        : m_onRow(std::move(onRow)) {}

    void Feed(std::string_view piece);
    // After the last piece.
    EnergyLogScan Finish();

    // Every byte fed, and whether the last of them ends a line.
    int64_t Bytes() const { return m_bytes; }
    bool EndsInsideLine() const { return m_bytes > 0 && !m_lastWasLineFeed; }

private:
    void Line(std::string_view line);

    std::function<void(const EnergyRow&)> m_onRow;
    std::string m_partial;  // the start of a line an earlier piece began
    EnergyLogScan m_scan;
    int64_t m_bytes = 0;
    bool m_lastWasLineFeed = false;
};

// Thousandths as text with three decimals ("-0.005", "12.345").
void AppendThousandths(std::string& out, int64_t value);

}  // namespace mxt

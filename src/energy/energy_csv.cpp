/*
 * Converts energy rows to CSV text and back, and cuts a log that arrives in pieces into lines. On
 * the way out, the decimal digits of the hour key and the thousandths are printed without floating
 * point. On the way in, Feed joins split lines and passes each finished one to Line, which has
 * ParseEnergyRow check it and then either calls the row callback or counts the line as skipped.
 * The small Take helpers eat text from the front of a view, so the order of their calls is the
 * grammar. Finish comes after the last Feed and reports the counts.
 */
#include "energy/energy_csv.h"

#include <algorithm>
#include <cstdio>
#include <iterator>
#include <limits>

#include "common/product.h"

namespace mxt {
namespace {

// Leaves room for the steps that follow the check in ParseThousandths: one more digit, or the
// final times 1000 plus a rounded fraction of up to 1000, still fits in 64 bits.
constexpr int64_t kMaxThousandths = std::numeric_limits<int64_t>::max() / 10 - 10;

void AppendTwoDigits(std::string& out, int value) {
    out += static_cast<char>('0' + value / 10 % 10);
    out += static_cast<char>('0' + value % 10);
}

bool IsDigit(char c) {
    return c >= '0' && c <= '9';
}

// An unsigned decimal of 1..maxDigits digits at the front of `text`.
bool TakeNumber(std::string_view& text, int maxDigits, int& value) {
    int n = 0;
    value = 0;
    while (n < static_cast<int>(text.size()) && IsDigit(text[static_cast<size_t>(n)])) {
        // One digit too many fails the whole number instead of leaving the rest for the next
        // field: with maxDigits 4, "20240" is no year. The small limits also keep `value` from
        // overflowing.
        if (n == maxDigits) {
            return false;
        }
        value = value * 10 + (text[static_cast<size_t>(n)] - '0');
        ++n;
    }
    text.remove_prefix(static_cast<size_t>(n));
    return n > 0;
}

// Consumes the character only on a match, so a caller can use it for a required character or to
// probe for an optional one, such as the seconds or the decimal point.
bool TakeChar(std::string_view& text, char c) {
    if (text.empty() || text.front() != c) {
        return false;
    }
    text.remove_prefix(1);
    return true;
}

// "2024-05-01 13:00", "2024/5/1 13:00" or with ":00" seconds.
bool ParseHour(std::string_view text, HourKey& hour) {
    int year = 0;
    int month = 0;
    int day = 0;
    int h = 0;
    int minute = 0;
    if (!TakeNumber(text, 4, year) || text.empty()) {
        return false;
    }
    // The separator found after the year must come again after the month, so "2024-5/1" is
    // refused.
    const char separator = text.front();
    // The operands run left to right and each one eats its part of the text, so they can't be
    // reordered. A minute other than 0 is refused because a row stands for a whole hour.
    if ((separator != '-' && separator != '/') || !TakeChar(text, separator) ||
        !TakeNumber(text, 2, month) || !TakeChar(text, separator) || !TakeNumber(text, 2, day) ||
        !TakeChar(text, ' ') || !TakeNumber(text, 2, h) || !TakeChar(text, ':') ||
        !TakeNumber(text, 2, minute) || minute != 0) {
        return false;
    }
    if (TakeChar(text, ':')) {
        int second = 0;
        if (!TakeNumber(text, 2, second) || second != 0) {
            return false;
        }
    }
    if (!text.empty()) {
        return false;
    }
    // Two-digit fields can still be out of range (month 13, hour 24), which the key check catches.
    // `hour` is written even then, so callers must look at the result first.
    hour = MakeHourKey(year, month, day, h);
    return IsValidHourKey(hour);
}

// A decimal number in thousandths, rounded half away from zero.
bool ParseThousandths(std::string_view text, int64_t& value) {
    bool negative = false;
    if (!text.empty() && (text.front() == '-' || text.front() == '+')) {
        negative = text.front() == '-';
        text.remove_prefix(1);
    }
    int64_t whole = 0;
    size_t digits = 0;
    while (!text.empty() && IsDigit(text.front())) {
        whole = whole * 10 + (text.front() - '0');
        // Tested after each digit, before the next multiplication, so a long run of digits is
        // refused before it can overflow.
        if (whole > kMaxThousandths / 1000) {
            return false;
        }
        text.remove_prefix(1);
        ++digits;
    }
    int64_t fraction = 0;
    if (TakeChar(text, '.')) {
        int place = 0;
        bool roundUp = false;
        while (!text.empty() && IsDigit(text.front())) {
            const int d = text.front() - '0';
            // The first three decimals are kept, the fourth decides the rounding and later ones
            // only have to be digits: "12.3456" gives 345 and rounds up to 346.
            if (place < 3) {
                fraction = fraction * 10 + d;
            } else if (place == 3) {
                roundUp = d >= 5;
            }
            ++place;
            ++digits;
            text.remove_prefix(1);
        }
        // Pads short fractions to thousandths: "12.3" has fraction 3, which becomes 300.
        for (int p = place; p < 3; ++p) {
            fraction *= 10;
        }
        // May reach 1000, as for "0.9996"; the addition to the whole part below carries it over,
        // giving 1000 thousandths.
        fraction += roundUp ? 1 : 0;
    }
    // One digit on either side of the point is enough (".5", "5."), but a lone sign or point is no
    // number, and neither is one with text behind it.
    if (digits == 0 || !text.empty()) {
        return false;
    }
    value = whole * 1000 + fraction;
    // The sign comes last, so rounding works on the magnitude: "-0.0005" becomes -1.
    if (negative) {
        value = -value;
    }
    return true;
}

// The first four comma-separated fields; more may follow (a column the user
// added in a spreadsheet), fewer make no row.
bool SplitFields(std::string_view line, std::string_view (&fields)[4]) {
    for (size_t count = 0; count < 4; ++count) {
        const size_t comma = line.find(',');
        // Without a comma the rest of the line is the field. The views point into `line`, so its
        // text must outlive them.
        fields[count] = line.substr(0, comma);
        if (comma == std::string_view::npos) {
            return count == 3;
        }
        line.remove_prefix(comma + 1);
    }
    return true;
}

// The same for a line with quoted fields, as a spreadsheet writes a number
// shown with digit grouping ("1,234.5"): the quotes and the group commas go.
// A quote left open, or anything after a closing quote, makes no row.
bool SplitQuotedFields(std::string_view line, std::string (&fields)[4]) {
    for (size_t count = 0; count < 4; ++count) {
        std::string& field = fields[count];
        field.clear();
        if (!line.empty() && line.front() == '"') {
            line.remove_prefix(1);
            for (;;) {
                const size_t quote = line.find('"');
                if (quote == std::string_view::npos) {
                    return false;
                }
                field.append(line.substr(0, quote));
                line.remove_prefix(quote + 1);
                // A second quote right after the first stands for one quote inside the field;
                // anything else means the field has ended.
                if (line.empty() || line.front() != '"') {
                    break;
                }
                field += '"';
                line.remove_prefix(1);
            }
            // Just the two amounts lose their commas. A quoted outlet "1," keeps its comma and is
            // refused later instead of passing as 1.
            if (count >= 2) {
                field.erase(std::remove(field.begin(), field.end(), ','), field.end());
            }
            if (line.empty()) {
                return count == 3;
            }
            if (line.front() != ',') {
                return false;
            }
            line.remove_prefix(1);
            continue;
        }
        const size_t comma = line.find(',');
        field = std::string(line.substr(0, comma));
        // A quote in a field that does not begin with one makes no row. Columns after the fourth
        // are not looked at.
        if (field.find('"') != std::string::npos) {
            return false;
        }
        if (comma == std::string_view::npos) {
            return count == 3;
        }
        line.remove_prefix(comma + 1);
    }
    return true;
}

}  // namespace

// The sign is written separately because the whole part can be zero: -5 becomes "-" followed by
// "0.005".
void AppendThousandths(std::string& out, int64_t value) {
    if (value < 0) {
        out += '-';
    }
    // Magnitude without overflow for the most negative value.
    const uint64_t magnitude =
        value < 0 ? uint64_t{0} - static_cast<uint64_t>(value) : static_cast<uint64_t>(value);
    char buffer[32];
    std::snprintf(buffer, sizeof buffer, "%llu.%03llu",
                  static_cast<unsigned long long>(magnitude / 1000),
                  static_cast<unsigned long long>(magnitude % 1000));
    out += buffer;
}

void AppendEnergyRow(std::string& out, const EnergyRow& row) {
    // The key is taken apart by decimal place: 2024050113 gives 2024, 05, 01 and 13.
    const HourKey h = row.hour;
    const int year = static_cast<int>(h / 1000000);
    char year4[8];
    std::snprintf(year4, sizeof year4, "%04d", year % 10000);
    out += year4;
    out += '-';
    AppendTwoDigits(out, static_cast<int>(h / 10000 % 100));
    out += '-';
    AppendTwoDigits(out, static_cast<int>(h / 100 % 100));
    out += ' ';
    AppendTwoDigits(out, static_cast<int>(h % 100));
    out += ":00,";
    out += static_cast<char>('0' + row.outlet % 10);
    out += ',';
    AppendThousandths(out, row.milliWh);
    out += ',';
    AppendThousandths(out, row.milliYen);
    out += "\r\n";
}

std::string FormatEnergyRow(const EnergyRow& row) {
    std::string out;
    AppendEnergyRow(out, row);
    return out;
}

bool ParseEnergyRow(std::string_view line, EnergyRow& row) {
    // Lines are cut at the line feed, so the CR of a CR LF end is still here and would spoil the
    // last number.
    if (!line.empty() && line.back() == '\r') {
        line.remove_suffix(1);
    }
    std::string_view fields[4];
    // Declared out here because `fields` ends up viewing these strings; they must live until the
    // parsing below is done.
    std::string unquoted[4];
    if (line.find('"') == std::string_view::npos) {
        if (!SplitFields(line, fields)) {
            return false;
        }
    } else {
        if (!SplitQuotedFields(line, unquoted)) {
            return false;
        }
        std::copy(std::begin(unquoted), std::end(unquoted), std::begin(fields));
    }
    const std::string_view outlet = fields[1];
    EnergyRow parsed;
    // The length is tested before `outlet[0]` is read. Energy below zero is refused, while a
    // negative cost is accepted.
    if (!ParseHour(fields[0], parsed.hour) || outlet.size() != 1 || outlet[0] < '1' ||
        outlet[0] > '0' + kOutletCount || !ParseThousandths(fields[2], parsed.milliWh) ||
        parsed.milliWh < 0 || !ParseThousandths(fields[3], parsed.milliYen)) {
        return false;
    }
    parsed.outlet = outlet[0] - '0';
    // Assigned only once every field has passed, so a refused line leaves the caller's row as it
    // was.
    row = parsed;
    return true;
}

EnergyLogScan ScanEnergyLog(std::string_view content,
                            const std::function<void(const EnergyRow&)>& onRow) {
    EnergyLogScanner scanner(onRow);
    scanner.Feed(content);
    return scanner.Finish();
}

// The byte-order mark can only begin the first line: it is taken off there.
void EnergyLogScanner::Line(std::string_view line) {
    // Each line raises one of the two counters, so both are zero just for the first. With the mark
    // left on, a row in a file without a header would fail at its year.
    if (m_scan.rows == 0 && m_scan.skippedLines == 0 && line.substr(0, 3) == kEnergyLogBom) {
        line.remove_prefix(3);
    }
    EnergyRow row;
    if (ParseEnergyRow(line, row)) {
        ++m_scan.rows;
        m_onRow(row);
    } else {
        ++m_scan.skippedLines;
    }
}

void EnergyLogScanner::Feed(std::string_view piece) {
    if (piece.empty()) {
        return;
    }
    m_bytes += static_cast<int64_t>(piece.size());
    // Noted for the piece as a whole; an empty piece returned earlier and leaves the last answer
    // standing.
    m_lastWasLineFeed = piece.back() == '\n';
    while (!piece.empty()) {
        const size_t end = piece.find('\n');
        if (end == std::string_view::npos) {
            m_partial.append(piece);
            return;
        }
        if (m_partial.empty()) {
            Line(piece.substr(0, end));  // the usual case: no copy
        } else {
            // Joins a line split across pieces: "...,3,4" and then "12.345,11.133\r\n" reach Line
            // as one. The buffer is cleared only afterwards, since Line works on a view of it.
            m_partial.append(piece.substr(0, end));
            Line(m_partial);
            m_partial.clear();
        }
        piece.remove_prefix(end + 1);
    }
}

// The unfinished rest is reported but never parsed. A log of nothing but the byte-order mark does
// not count as ending mid-line here, although EndsInsideLine says true for it. The counters are
// not reset, so another log needs a new scanner.
EnergyLogScan EnergyLogScanner::Finish() {
    std::string_view rest = m_partial;
    if (m_scan.rows == 0 && m_scan.skippedLines == 0 && rest.substr(0, 3) == kEnergyLogBom) {
        rest.remove_prefix(3);
    }
    m_scan.endsMidLine = !rest.empty();
    m_partial.clear();
    return m_scan;
}

}  // namespace mxt

/*
 * Turns pending rows into text and back. Writing puts a header line first, then one line per row
 * with its kind, its count and the row's own text. Reading takes the header off first, since it
 * decides between the current format, the earlier one and no rows at all.
 */
#include "energy/energy_pending.h"

namespace mxt {
namespace {

constexpr std::string_view kHeader = "mxt52-energy-pending 2";
constexpr std::string_view kLegacyKey = "log-size=";

// Takes plain digits only, so a sign or a space fails. The limit of 18 digits keeps the value
// below 10^18, which int64_t holds without overflow.
bool ParseCount(std::string_view text, int64_t& value) {
    if (text.empty() || text.size() > 18) {
        return false;
    }
    value = 0;
    for (char c : text) {
        if (c < '0' || c > '9') {
            return false;
        }
        value = value * 10 + (c - '0');
    }
    return true;
}

std::string_view NextLine(std::string_view& text) {
    const size_t end = text.find('\n');
    std::string_view line = text.substr(0, end);
    text.remove_prefix(end == std::string_view::npos ? text.size() : end + 1);
    if (!line.empty() && line.back() == '\r') {
        line.remove_suffix(1);
    }
    return line;
}

}  // namespace

std::string FormatPendingFile(const std::vector<PendingRow>& rows) {
    std::string text(kHeader);
    text += "\r\n";
    for (const PendingRow& p : rows) {
        text += p.kind == PendingRow::Kind::kWaiting ? "w," : "h,";
        text += std::to_string(p.count);
        text += ',';
        AppendEnergyRow(text, p.row);
    }
    return text;
}

PendingFile ParsePendingFile(std::string_view text) {
    PendingFile file;
    const std::string_view header = NextLine(text);
    if (header.substr(0, kLegacyKey.size()) == kLegacyKey) {
        if (!ParseCount(header.substr(kLegacyKey.size()), file.legacyLogSize)) {
            return file;
        }
        file.legacy = true;
        // Rows of the earlier format carry no count, so each gets 0 and kInProgress; legacyLogSize
        // is what is left to judge them by.
        ScanEnergyLog(text, [&file](const EnergyRow& row) {
            file.rows.push_back({PendingRow::Kind::kInProgress, 0, row});
        });
        return file;
    }
    if (header != kHeader) {
        return file;
    }
    while (!text.empty()) {
        // Looked up before NextLine takes the line end away. Without this check a last row cut
        // from 11.133 to 11.1 could still parse, with a wrong cost.
        const bool ended = text.find('\n') != std::string_view::npos;
        std::string_view line = NextLine(text);
        if (!ended || line.size() < 2 || (line[0] != 'w' && line[0] != 'h') || line[1] != ',') {
            continue;  // a line cut short is no row
        }
        PendingRow p;
        p.kind = line[0] == 'w' ? PendingRow::Kind::kWaiting : PendingRow::Kind::kInProgress;
        line.remove_prefix(2);
        const size_t comma = line.find(',');
        if (comma == std::string_view::npos || !ParseCount(line.substr(0, comma), p.count) ||
            !ParseEnergyRow(line.substr(comma + 1), p.row)) {
            continue;
        }
        file.rows.push_back(p);
    }
    return file;
}

}  // namespace mxt

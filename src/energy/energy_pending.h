// The pending file: what the energy log does not hold yet, and what tells,
// after a crash, which of it reached the log all the same.
//
//   mxt52-energy-pending 2
//   w,3,2024-05-01 13:00,3,412.345,11.133
//   h,1,2024-05-01 14:00,3,12.000,0.324
//
// A row is recognised in the log by its hour and outlet alone, counted: how
// many rows of that hour and outlet the log holds. Counts survive what a
// spreadsheet does to the file (rows re-ordered, numbers re-formatted, another
// encoding or line end), and an append, even cut short, only ever adds whole
// rows of our own and at most one cut line that is no row.
//
// "w" is a finished row waiting for the log. Its count is the number of rows
// of its hour and outlet the log holds once this row is in it; a log holding
// that many has it. A count of 0 means the row was never offered to the log.
// "h" is the hour in progress, as far as it had come. Its count is the number
// of rows of its hour and outlet the log held (and the rows waiting before it
// would add) when the file was written; a log holding more has the hour's
// final row, so this earlier state of it is dropped.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "energy/energy_csv.h"

namespace mxt {

struct PendingRow {
    enum class Kind { kWaiting, kInProgress };
    Kind kind = Kind::kWaiting;
    int64_t count = 0;
    EnergyRow row;
};

struct PendingFile {
    std::vector<PendingRow> rows;
    // A file of the earlier format, which recorded only the log's size: its
    // rows count as not in the log when the size still matches.
    bool legacy = false;
    int64_t legacyLogSize = -1;
};

std::string FormatPendingFile(const std::vector<PendingRow>& rows);
// Lines that are not rows (a damaged file) are skipped.
PendingFile ParsePendingFile(std::string_view text);

// The key rows are counted by: an hour and an outlet.
inline int64_t RowKey(const EnergyRow& row) {
    return row.hour * 10 + row.outlet;
}

}  // namespace mxt

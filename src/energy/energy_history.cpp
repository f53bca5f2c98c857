/*
 * Sums log rows by local day and lays the sums out as an unbroken run of day or month columns; it
 * also turns column keys into text and back. Both log readers feed an EnergyLogScanner whose
 * callback adds to an EnergyTotals, and HistoryColumns then spreads those totals over the columns.
 * LedgerHistory starts from the ledger's own totals and adds the open hour, which enters them only
 * when it closes.
 */
#include "energy/energy_history.h"

#include <algorithm>
#include <cstdio>
#include <functional>

#include "energy/energy_csv.h"
#include "energy/energy_ledger.h"

namespace mxt {
namespace {

int Previous(HistoryUnit unit, int key) {
    return unit == HistoryUnit::kDay ? PreviousDay(key) : PreviousMonth(key);
}

int KeyOfDay(HistoryUnit unit, int day) {
    return unit == HistoryUnit::kDay ? day : MonthOf(day);
}

// Each row into the day sums.
std::function<void(const EnergyRow&)> RowAdder(EnergyTotals& totals) {
    // Holds a reference, so `totals` must outlive the returned function. Rows number outlets from
    // 1, the sums index them from 0.
    return [&totals](const EnergyRow& row) {
        totals.Add(DayOf(row.hour), row.outlet - 1, {row.milliWh, row.milliYen});
    };
}

}  // namespace

EnergyAmount HistoryColumn::Sum() const {
    EnergyAmount sum;
    for (const EnergyAmount& a : outlets) {
        sum += a;
    }
    return sum;
}

std::vector<HistoryColumn> HistoryColumns(const EnergyTotals& totals, HistoryUnit unit, int count,
                                          int today) {
    const int limit = unit == HistoryUnit::kDay ? kMaxHistoryDays : kMaxHistoryMonths;
    // At least one column, so front() and back() below always have an element.
    count = std::clamp(count, 1, limit);
    std::vector<HistoryColumn> columns(static_cast<size_t>(count));
    int key = KeyOfDay(unit, today);
    // Filled from the newest back, so months and leap days come out right: three days up to
    // 20240301 are 20240228, 20240229 and 20240301.
    for (size_t i = columns.size(); i-- > 0;) {
        columns[i].key = key;
        key = Previous(unit, key);
    }
    columns.back().inProgress = true;

    // One pass over the days from the first column's first day on; days
    // after today (the clock went back) belong to no column.
    const int firstDay =
        unit == HistoryUnit::kDay ? columns.front().key : columns.front().key * 100;
    // A month key times 100 (20240500) sorts just before that month's first day, so lower_bound
    // starts at the 1st or the first day after it that has sums.
    const auto& days = totals.Days();
    size_t column = 0;
    for (auto it = days.lower_bound(firstDay); it != days.end(); ++it) {
        const int columnKey = KeyOfDay(unit, it->first);
        // Days and columns both ascend, so the column index only moves forward. Columns passed
        // over without a matching day keep their zeros.
        while (column < columns.size() && columns[column].key < columnKey) {
            ++column;
        }
        if (column == columns.size()) {
            break;
        }
        if (columns[column].key != columnKey) {
            continue;
        }
        for (int i = 0; i < kOutletCount; ++i) {
            columns[column].outlets[static_cast<size_t>(i)] += it->second[static_cast<size_t>(i)];
        }
    }
    return columns;
}

std::vector<HistoryColumn> LedgerHistory(const EnergyLedger& ledger, HistoryUnit unit, int count,
                                         int lastDay) {
    const int today = ledger.Today();
    std::vector<HistoryColumn> columns =
        HistoryColumns(ledger.Totals(), unit, count, lastDay == 0 ? today : lastDay);
    // HistoryColumns marks its last column as in progress whatever day it was given. With
    // `lastDay` 20240430 and today 20240501 the mark is taken off for days; for months, 20240510
    // and 20240531 share 202405 and it stays.
    columns.back().inProgress = columns.back().key >= KeyOfDay(unit, today);
    for (int i = 0; i < kOutletCount; ++i) {
        HourKey hour = 0;
        EnergyAmount amount;
        if (!ledger.HourInProgress(i, hour, amount)) {
            continue;
        }
        // Matched by key, so an open hour outside the requested columns adds nothing.
        const int key = KeyOfDay(unit, DayOf(hour));
        for (HistoryColumn& column : columns) {
            if (column.key == key) {
                column.outlets[static_cast<size_t>(i)] += amount;
            }
        }
    }
    return columns;
}

std::string HistoryPeriodText(int key, HistoryUnit unit) {
    char text[16];
    if (unit == HistoryUnit::kDay) {
        std::snprintf(text, sizeof text, "%04d-%02d-%02d", key / 10000, key / 100 % 100, key % 100);
    } else {
        std::snprintf(text, sizeof text, "%04d-%02d", key / 100, key % 100);
    }
    return text;
}

bool ParseHistoryPeriod(std::string_view text, HistoryUnit unit, int& key) {
    // The exact length makes fixed positions enough below: dashes at 4 and 7, the latter reached
    // only in a day's ten characters.
    const size_t length = unit == HistoryUnit::kDay ? 10 : 7;
    if (text.size() != length) {
        return false;
    }
    int fields[3] = {0, 0, 0};
    size_t field = 0;
    for (size_t i = 0; i < text.size(); ++i) {
        const char c = text[i];
        if (i == 4 || i == 7) {
            if (c != '-') {
                return false;
            }
            ++field;
        } else if (c < '0' || c > '9') {
            return false;
        } else {
            fields[field] = fields[field] * 10 + (c - '0');
        }
    }
    // A month has no day field; day 1 exists in each month, so the check below judges only year
    // and month.
    if (unit == HistoryUnit::kMonth) {
        fields[2] = 1;
    }
    // Hour 0 completes the key, and the calendar check refuses dates such as 2023-02-29. `key` is
    // untouched on failure.
    if (!IsValidHourKey(MakeHourKey(fields[0], fields[1], fields[2], 0))) {
        return false;
    }
    key = unit == HistoryUnit::kDay ? (fields[0] * 100 + fields[1]) * 100 + fields[2]
                                    : fields[0] * 100 + fields[1];
    return true;
}

EnergyTotals TotalsOfLog(std::string_view content) {
    EnergyTotals totals;
    EnergyLogScanner scanner(RowAdder(totals));
    // The content goes in as one piece; a last line without a line feed adds nothing to the sums.
    scanner.Feed(content);
    scanner.Finish();
    return totals;
}

StoredRead ReadTotalsOfLog(EnergyStore& store, EnergyTotals& totals) {
    totals.Clear();
    EnergyLogScanner scanner(RowAdder(totals));
    const StoredRead read =
        store.ReadLog([&scanner](std::string_view piece) { scanner.Feed(piece); });
    // Blocks read before a failure have already been added, so they are dropped rather than
    // returned as partial sums. A missing log gives empty totals too, and the result tells the
    // cases apart.
    if (read != StoredRead::kRead) {
        totals.Clear();
    }
    return read;
}

}  // namespace mxt

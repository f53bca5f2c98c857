// Energy and cost per outlet by day and by month, for the energy window's
// chart and `mxt52ctl energy`: the last N days (or months) up to the day the
// ledger counts as today, one column each, oldest first. The last column is
// the day (month) in progress; a day or month with no rows is a column of
// zeros, so the columns always stand for consecutive days (months).
//
// The sums are those of the log's rows by their local date: a day that
// daylight saving made 23 or 25 hours long holds what its rows hold.
//
//   EnergyTotals totals = TotalsOfLog(content);        // or the ledger's own
//   auto days = HistoryColumns(totals, HistoryUnit::kDay, 31, 20240531);
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "device/protocol.h"
#include "energy/energy_calendar.h"
#include "energy/energy_store.h"
#include "energy/energy_totals.h"

namespace mxt {

class EnergyLedger;

enum class HistoryUnit { kDay, kMonth };

// Limits of a history request: a little over ten years either way.
constexpr int kMaxHistoryDays = 3700;
constexpr int kMaxHistoryMonths = 121;

struct HistoryColumn {
    int key = 0;  // a day key (20240501) or a month key (202405)
    bool inProgress = false;
    std::array<EnergyAmount, kOutletCount> outlets{};

    EnergyAmount Sum() const;
};

// `count` columns (clamped to 1..the unit's limit) ending with the day or the
// month of `today` (a day key).
std::vector<HistoryColumn> HistoryColumns(const EnergyTotals& totals, HistoryUnit unit, int count,
                                          int today);

// The same from the ledger as of now: its log's rows, the rows it has not
// written yet and the hour in progress, up to its own today (or the day
// `lastDay`, when given; its column is in progress only if it is today's).
std::vector<HistoryColumn> LedgerHistory(const EnergyLedger& ledger, HistoryUnit unit, int count,
                                         int lastDay = 0);

// A column's day or month as text: "2024-05-01", or "2024-05" for a month.
std::string HistoryPeriodText(int key, HistoryUnit unit);
// The other way: a real date or month in that form into its key; false for
// anything else.
bool ParseHistoryPeriod(std::string_view text, HistoryUnit unit, int& key);

// The day sums of a log's content (energy_csv.h gives the format); lines
// that are not rows are skipped, as the ledger skips them.
EnergyTotals TotalsOfLog(std::string_view content);
// The same of a store's log, read a block at a time (never whole in memory);
// `totals` holds them when it returns kRead.
StoredRead ReadTotalsOfLog(EnergyStore& store, EnergyTotals& totals);

}  // namespace mxt

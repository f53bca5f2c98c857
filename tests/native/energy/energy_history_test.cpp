// The day and month columns of the history: which days and months they
// stand for (month ends, leap days, the turn of a year), what they hold
// from the log's rows, and from the ledger through a daylight-saving day
// and across midnight, the hour in progress included.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "energy/energy_history.h"
#include "energy/energy_ledger.h"
#include "energy_fakes.h"

namespace mxt {
namespace {

using testing::CivilFromMs;
using testing::MemoryStore;
using testing::WallMs;

std::vector<int> Keys(const std::vector<HistoryColumn>& columns) {
    std::vector<int> keys;
    for (const HistoryColumn& c : columns) {
        keys.push_back(c.key);
    }
    return keys;
}

struct KeysCase {
    const char* name;
    HistoryUnit unit;
    int count;
    int today;
    std::vector<int> keys;
};

TEST(EnergyHistoryTest, ColumnsAreConsecutiveDaysOrMonthsEndingToday) {
    const KeysCase cases[] = {
        {"a month's end", HistoryUnit::kDay, 3, 20240501, {20240429, 20240430, 20240501}},
        {"a leap day", HistoryUnit::kDay, 3, 20240301, {20240228, 20240229, 20240301}},
        {"no leap day in 2023", HistoryUnit::kDay, 2, 20230301, {20230228, 20230301}},
        {"no leap day in 2100", HistoryUnit::kDay, 2, 21000301, {21000228, 21000301}},
        {"the turn of a year", HistoryUnit::kDay, 2, 20250101, {20241231, 20250101}},
        {"months over a year's turn", HistoryUnit::kMonth, 3, 20240115, {202311, 202312, 202401}},
        {"a count below 1 gives one column", HistoryUnit::kMonth, 0, 20240115, {202401}},
    };
    for (const KeysCase& c : cases) {
        SCOPED_TRACE(c.name);
        const auto columns = HistoryColumns(EnergyTotals{}, c.unit, c.count, c.today);
        EXPECT_EQ(Keys(columns), c.keys);
        for (size_t i = 0; i < columns.size(); ++i) {
            EXPECT_EQ(columns[i].inProgress, i + 1 == columns.size());
        }
    }
    EXPECT_EQ(HistoryColumns(EnergyTotals{}, HistoryUnit::kDay, 1000000, 20240101).size(),
              static_cast<size_t>(kMaxHistoryDays));
}

TEST(EnergyHistoryTest, RowsGoToTheColumnOfTheirDateAndMonth) {
    // Two rows on the 29th of February (one of them a second set for the
    // same hour, a restart within it), one on the 1st of March, one in
    // January, one too old for either window and one after today (a clock
    // that went back): each lands in its own column or in none.
    const std::string log =
        "\xEF\xBB\xBF日時,コンセント,電力量(Wh),料金(円)\r\n"
        "2023-02-28 23:00,1,999.000,9.000\r\n"
        "2024-01-31 23:00,2,50.000,1.350\r\n"
        "2024-02-29 23:00,1,100.000,2.700\r\n"
        "2024-02-29 23:00,1,10.000,0.270\r\n"
        "not a row\r\n"
        "2024-03-01 00:00,6,200.000,5.400\r\n"
        "2024-03-02 00:00,1,7.000,0.189\r\n";
    const EnergyTotals totals = TotalsOfLog(log);

    const auto days = HistoryColumns(totals, HistoryUnit::kDay, 2, 20240301);
    ASSERT_EQ(Keys(days), (std::vector<int>{20240229, 20240301}));
    EXPECT_EQ(days[0].outlets[0], (EnergyAmount{110000, 2970}));
    EXPECT_EQ(days[0].Sum(), (EnergyAmount{110000, 2970}));
    EXPECT_EQ(days[1].outlets[5], (EnergyAmount{200000, 5400}));
    EXPECT_EQ(days[1].Sum(), (EnergyAmount{200000, 5400}));

    const auto months = HistoryColumns(totals, HistoryUnit::kMonth, 3, 20240301);
    ASSERT_EQ(Keys(months), (std::vector<int>{202401, 202402, 202403}));
    EXPECT_EQ(months[0].Sum(), (EnergyAmount{50000, 1350}));
    EXPECT_EQ(months[0].outlets[1], (EnergyAmount{50000, 1350}));
    EXPECT_EQ(months[1].Sum(), (EnergyAmount{110000, 2970}));
    // The row after today still belongs to this month.
    EXPECT_EQ(months[2].Sum(), (EnergyAmount{207000, 5589}));
}

// A clock whose local time follows a zone with one daylight-saving change:
// at `changeUtc` the offset goes from `before` to `after` (milliseconds).
class ZoneClock final : public EnergyClock {
public:
    ZoneClock(int64_t utcMs, int64_t changeUtc, int64_t before, int64_t after)
        : m_utc(utcMs), m_change(changeUtc), m_before(before), m_after(after) {}
    int64_t MonotonicMs() override { return m_utc; }
    LocalTime LocalNow() override {
        return CivilFromMs(m_utc + (m_utc < m_change ? m_before : m_after));
    }
    void Advance(int64_t ms) { m_utc += ms; }

private:
    int64_t m_utc;
    int64_t m_change;
    int64_t m_before;
    int64_t m_after;
};

constexpr int64_t kHourMs = 3600000;

struct ZoneCase {
    const char* name;
    int64_t before;  // offset from UTC before the change
    int64_t after;
    int64_t dayMilliWh;  // 100 W for every hour the day really had
};

TEST(EnergyHistoryTest, ADaylightSavingDayHoldsTheHoursItReallyHad) {
    // Local midnight to local midnight of 2024-03-10 at a steady 100 W, the
    // clock changing at 02:00 local time.
    const ZoneCase cases[] = {
        {"spring forward: 23 hours", 0, kHourMs, 2300000},
        {"fall back: 25 hours", kHourMs, 0, 2500000},
    };
    for (const ZoneCase& c : cases) {
        SCOPED_TRACE(c.name);
        const int64_t startUtc = WallMs(2024, 3, 10) - c.before;
        const int64_t changeUtc = WallMs(2024, 3, 10, 2) - c.before;
        const int64_t endUtc = WallMs(2024, 3, 11) - c.after;
        ZoneClock clock(startUtc, changeUtc, c.before, c.after);
        MemoryStore store;
        EnergyLedger ledger(store, clock);
        ledger.Open();
        const std::array<int32_t, kOutletCount> watts{100, 0, 0, 0, 0, 0};
        for (int64_t t = startUtc; t < endUtc; t += 4000) {
            ledger.RecordAll(watts, 27);
            clock.Advance(std::min<int64_t>(4000, endUtc - t));
        }
        ledger.RecordAll({}, 27);  // closes the last interval, in the next day
        ASSERT_EQ(ledger.Today(), 20240311);

        const auto days = LedgerHistory(ledger, HistoryUnit::kDay, 2);
        ASSERT_EQ(Keys(days), (std::vector<int>{20240310, 20240311}));
        EXPECT_EQ(days[0].outlets[0].milliWh, c.dayMilliWh);
        EXPECT_EQ(days[1].outlets[0].milliWh, 0);
    }
}

TEST(EnergyHistoryTest, AnIntervalAcrossMidnightIsSplitAndTheHourInProgressCounts) {
    // 1000 W from 23:00 to 00:30 with readings every 1.1 s: the hour before
    // midnight is finished (a row), the half hour after it is in progress,
    // and both days and both months show their own share.
    testing::FakeClock clock(WallMs(2024, 3, 31, 23));
    MemoryStore store;
    EnergyLedger ledger(store, clock);
    ledger.Open();
    testing::ReadSteadily(ledger, clock, {0, 0, 1000, 0, 0, 0}, 27, 90 * 60000, 1100);

    const auto days = LedgerHistory(ledger, HistoryUnit::kDay, 2);
    ASSERT_EQ(Keys(days), (std::vector<int>{20240331, 20240401}));
    EXPECT_EQ(days[0].outlets[2], (EnergyAmount{1000000, 27000}));
    // 00:00:00 to the last reading at 00:30:01.0: 1801 s at 1000 W.
    EXPECT_EQ(days[1].outlets[2].milliWh, 500278);
    EXPECT_TRUE(days[1].inProgress);

    const auto months = LedgerHistory(ledger, HistoryUnit::kMonth, 2);
    ASSERT_EQ(Keys(months), (std::vector<int>{202403, 202404}));
    EXPECT_EQ(months[0].Sum(), days[0].Sum());
    EXPECT_EQ(months[1].Sum(), days[1].Sum());
}

}  // namespace
}  // namespace mxt

// The ledger with time-of-use prices: energy across a band edge, across
// midnight into the weekend, in a weekend band, with the band's price
// edited in the middle of it, and rows written before the tariff keeping
// their cost.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <vector>

#include "energy/energy_ledger.h"
#include "energy_fakes.h"

namespace mxt {
namespace {

using testing::FakeClock;
using testing::MemoryStore;
using testing::WallMs;

constexpr int64_t kMinute = 60000;

// Workday nights 22..7 at 18 yen, weekends all day at 20 yen, every
// afternoon 13..16 at 40 yen.
Tariff SampleTariff() {
    return Tariff{{{kWorkdays, 22, 7, 18}, {kWeekend, 0, 0, 20}, {kEveryDay, 13, 16, 40}}};
}

// 1000 W on outlet 1 for `minutes` at the unit price `unitPrice`: a reading
// every 1.1 s (so none falls on the turn of an hour) and one at the end.
void Load1000W(EnergyLedger& ledger, FakeClock& clock, int64_t minutes, int32_t unitPrice = 27) {
    const std::array<int32_t, kOutletCount> watts{1000, 0, 0, 0, 0, 0};
    for (int64_t done = 0; done < minutes * kMinute;) {
        ledger.RecordAll(watts, unitPrice);
        const int64_t step = std::min<int64_t>(1100, minutes * kMinute - done);
        clock.Advance(step);
        done += step;
    }
    ledger.RecordAll(watts, unitPrice);
}

// Outlet 1's rows with energy (the other outlets read 0 W, and a reading
// right on the turn of an hour starts the next one with nothing in it).
std::vector<EnergyRow> Rows(const std::string& log) {
    std::vector<EnergyRow> rows;
    ScanEnergyLog(log, [&rows](const EnergyRow& row) {
        if (row.outlet == 1 && row.milliWh != 0) {
            rows.push_back(row);
        }
    });
    return rows;
}

struct Case {
    const char* name;
    int64_t start;
    std::vector<EnergyRow> rows;  // outlet 1's rows after an hour and Close
};

TEST(EnergyTariffLedgerTest, EachPartOfAnIntervalIsPricedAtTheBandOfItsHour) {
    // 2024-05-01 is a Wednesday, 2024-05-03 a Friday. An hour at 1000 W from
    // half past: 500 Wh in each of two hours (the reading interval across the
    // turn of the hour split between them).
    const Case cases[] = {
        {"across a band edge: day price, then the night band",
         WallMs(2024, 5, 1, 21, 30),
         {{2024050121, 1, 500000, 13500}, {2024050122, 1, 500000, 9000}}},
        {"across midnight into Saturday: night band, then the weekend band",
         WallMs(2024, 5, 3, 23, 30),
         {{2024050323, 1, 500000, 9000}, {2024050400, 1, 500000, 10000}}},
        {"a Sunday afternoon: the weekend band is listed first",
         WallMs(2024, 5, 5, 13, 30),
         {{2024050513, 1, 500000, 10000}, {2024050514, 1, 500000, 10000}}},
        {"a workday afternoon band after the unit price",
         WallMs(2024, 5, 1, 12, 30),
         {{2024050112, 1, 500000, 13500}, {2024050113, 1, 500000, 20000}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        FakeClock clock(c.start);
        MemoryStore store;
        EnergyLedger ledger(store, clock);
        ledger.Open();
        ledger.SetTariff(SampleTariff());
        Load1000W(ledger, clock, 60);
        ledger.Close();
        const std::vector<EnergyRow> rows = Rows(store.log);
        ASSERT_EQ(rows.size(), c.rows.size());
        for (size_t i = 0; i < rows.size(); ++i) {
            EXPECT_EQ(rows[i].hour, c.rows[i].hour);
            EXPECT_EQ(rows[i].milliWh, c.rows[i].milliWh);
            EXPECT_EQ(rows[i].milliYen, c.rows[i].milliYen);
        }
    }
}

TEST(EnergyTariffLedgerTest, APriceEditedMidBandAppliesFromThenOn) {
    FakeClock clock(WallMs(2024, 5, 1, 22));
    MemoryStore store;
    EnergyLedger ledger(store, clock);
    ledger.Open();
    ledger.SetTariff(SampleTariff());
    Load1000W(ledger, clock, 30);  // 30 minutes at 18 yen
    Tariff cheaper = SampleTariff();
    cheaper.bands[0].yenPerKwh = 10;
    ledger.SetTariff(cheaper);
    Load1000W(ledger, clock, 30);  // the rest of the hour at 10 yen
    ledger.Close();
    const std::vector<EnergyRow> rows = Rows(store.log);
    ASSERT_EQ(rows.size(), 1u);
    // 500 Wh at 18 yen, then 500 Wh at 10 yen.
    EXPECT_EQ(rows[0].milliYen, 9000 + 5000);
    EXPECT_EQ(rows[0].milliWh, 1000000);
}

TEST(EnergyTariffLedgerTest, WithoutATariffTheUnitPriceHoldsAndWrittenRowsKeepTheirCost) {
    FakeClock clock(WallMs(2024, 5, 1, 22));
    MemoryStore store;
    {
        EnergyLedger ledger(store, clock);
        ledger.Open();
        Load1000W(ledger, clock, 30, 27);
        Load1000W(ledger, clock, 30, 30);  // the unit price edited mid-hour
        ledger.Close();
    }
    const std::vector<EnergyRow> before = Rows(store.log);
    ASSERT_EQ(before.size(), 1u);
    EXPECT_EQ(before[0].milliYen, 13500 + 15000);

    // A tariff that covers that hour changes nothing already written: not the
    // log, not the totals read back from it.
    EnergyLedger ledger(store, clock);
    ledger.Open();
    ledger.SetTariff(SampleTariff());
    ledger.Close();
    EXPECT_EQ(Rows(store.log).size(), 1u);
    EXPECT_EQ(Rows(store.log)[0].milliYen, before[0].milliYen);
    EXPECT_EQ(ledger.Periods(0).total.milliYen, before[0].milliYen);
}

}  // namespace
}  // namespace mxt

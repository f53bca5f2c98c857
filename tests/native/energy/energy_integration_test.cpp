// The ledger's arithmetic from recorded reading sequences: what lands in the
// log's rows and in the periods for steady and changing loads, gaps, the turn
// of a day and of a month, a price change, and the wall clock jumping.
#include <gtest/gtest.h>

#include <array>
#include <string>
#include <vector>

#include "energy/energy_ledger.h"
#include "energy_fakes.h"

namespace mxt {
namespace {

using testing::FakeClock;
using testing::MemoryStore;
using testing::WallMs;

using Watts = std::array<int32_t, kOutletCount>;

// One stretch of a recording.
struct Step {
    enum Kind { kReadings, kSilence, kSetWall } kind;
    int64_t durationMs;   // kReadings, kSilence: how long; kSetWall: the new wall time
    int64_t everyMs = 0;  // kReadings: one reading of all outlets this often, from the start
    Watts watts{};
    int32_t price = 27;
};

Step Readings(int64_t durationMs, int64_t everyMs, Watts watts, int32_t price = 27) {
    return {Step::kReadings, durationMs, everyMs, watts, price};
}
Step Silence(int64_t durationMs) {
    return {Step::kSilence, durationMs};
}
Step SetWall(int64_t wallMs) {
    return {Step::kSetWall, wallMs};
}
Watts Outlet1(int32_t watts) {
    return {watts, 0, 0, 0, 0, 0};
}

constexpr int64_t kMinute = 60000;
constexpr int64_t kHour = 60 * kMinute;

// Plays the steps; a last reading at the very end closes the last interval.
void Play(EnergyLedger& ledger, FakeClock& clock, const std::vector<Step>& steps) {
    Watts last{};
    int32_t lastPrice = 27;
    for (const Step& step : steps) {
        if (step.kind == Step::kSetWall) {
            clock.SetWall(step.durationMs);
            continue;
        }
        if (step.kind == Step::kSilence) {
            clock.Advance(step.durationMs);
            continue;
        }
        int64_t done = 0;
        while (done < step.durationMs) {
            ledger.RecordAll(step.watts, step.price);
            const int64_t pause = std::min(step.everyMs, step.durationMs - done);
            clock.Advance(pause);
            done += pause;
        }
        last = step.watts;
        lastPrice = step.price;
    }
    ledger.RecordAll(last, lastPrice);
}

// Rows of the log with any energy or cost, in file order.
std::vector<EnergyRow> NonZeroRows(const std::string& log) {
    std::vector<EnergyRow> rows;
    ScanEnergyLog(log, [&rows](const EnergyRow& row) {
        if (row.milliWh != 0 || row.milliYen != 0) {
            rows.push_back(row);
        }
    });
    return rows;
}

std::string Describe(const std::vector<EnergyRow>& rows) {
    std::string text;
    for (const EnergyRow& row : rows) {
        text += FormatEnergyRow(row);
    }
    return text;
}

struct IntegrationCase {
    const char* name;
    int64_t startWall;
    std::vector<Step> steps;
    std::vector<EnergyRow> rows;  // the non-zero rows after Close
    // Outlet 1's periods at the end (today, yesterday, this month, last month,
    // total), in milli-Wh; empty to skip.
    std::vector<int64_t> periodsMilliWh;
};

const IntegrationCase kCases[] = {
    {"steady load, one hour at 600 W",
     WallMs(2024, 5, 1, 10),
     {Readings(kHour, 200, Outlet1(600))},
     {{2024050110, 1, 600000, 16200}},
     {600000, 0, 600000, 0, 600000}},
    {"changing load, 100 W then 900 W",
     WallMs(2024, 5, 1, 10),
     {Readings(30 * kMinute, 200, Outlet1(100)), Readings(30 * kMinute, 200, Outlet1(900))},
     {{2024050110, 1, 500000, 13500}},
     {}},
    {"every outlet its own load",
     WallMs(2024, 5, 1, 10),
     {Readings(kHour, 1200, {100, 200, 0, 1000, 0, 7})},
     {{2024050110, 1, 100000, 2700},
      {2024050110, 2, 200000, 5400},
      {2024050110, 4, 1000000, 27000},
      {2024050110, 6, 7000, 189}},
     {}},
    {"a 10 s gap counts nothing",
     WallMs(2024, 5, 1, 10),
     // The last reading before the gap is at 29:59.8, the next at 30:10.0.
     {Readings(30 * kMinute, 200, Outlet1(600)), Silence(10000),
      Readings(30 * kMinute - 10000, 200, Outlet1(600))},
     {{2024050110, 1, 598300, 16154}},
     {}},
    {"a 3 s gap is an interval like any other",
     WallMs(2024, 5, 1, 10),
     {Readings(30 * kMinute, 200, Outlet1(600)), Silence(3000),
      Readings(30 * kMinute - 3000, 200, Outlet1(600))},
     {{2024050110, 1, 600000, 16200}},
     {}},
    {"midnight splits the interval that spans it",
     // Readings every 1.1 s: none falls on midnight itself.
     WallMs(2024, 5, 1, 23, 30),
     {Readings(kHour, 1100, Outlet1(1000))},
     {{2024050123, 1, 500000, 13500}, {2024050200, 1, 500000, 13500}},
     {500000, 500000, 1000000, 0, 1000000}},
    {"the turn of a month, leap day",
     WallMs(2024, 2, 29, 23),
     {Readings(2 * kHour, 1100, Outlet1(1000))},
     {{2024022923, 1, 1000000, 27000}, {2024030100, 1, 1000000, 27000}},
     {1000000, 1000000, 1000000, 1000000, 2000000}},
    {"the turn of a year",
     WallMs(2023, 12, 31, 23, 45),
     {Readings(30 * kMinute, 1100, Outlet1(400))},
     {{2023123123, 1, 100000, 2700}, {2024010100, 1, 100000, 2700}},
     {100000, 100000, 100000, 100000, 200000}},
    {"a price change prices each interval at its own price",
     WallMs(2024, 5, 1, 10),
     {Readings(30 * kMinute, 200, Outlet1(1000), 27),
      Readings(30 * kMinute, 200, Outlet1(1000), 30)},
     {{2024050110, 1, 1000000, 28500}},
     {}},
    {"clock set back an hour (end of daylight saving): the repeated hour adds to the hour in "
     "progress",
     WallMs(2024, 10, 27, 1, 30),
     {Readings(30 * kMinute, 1000, Outlet1(1000)), SetWall(WallMs(2024, 10, 27, 1, 0)),
      Readings(90 * kMinute, 1000, Outlet1(1000))},
     {{2024102701, 1, 1500000, 40500}, {2024102702, 1, 500000, 13500}},
     {}},
    {"clock set back a day: the energy stays on the later day",
     WallMs(2024, 5, 2, 10),
     {Readings(30 * kMinute, 1000, Outlet1(500)), SetWall(WallMs(2024, 5, 1, 10, 30)),
      Readings(30 * kMinute, 1000, Outlet1(500))},
     {{2024050210, 1, 500000, 13500}},
     {500000, 0, 500000, 0, 500000}},
    {"clock set forward: energy goes to the new hour from the jump on",
     WallMs(2024, 3, 31, 1, 30),
     {Readings(30 * kMinute - 500, 1000, Outlet1(1000)), SetWall(WallMs(2024, 3, 31, 3, 0)),
      Readings(30 * kMinute + 500, 1000, Outlet1(1000))},
     // The last reading before the jump is at 01:59:59.0, the jump half a
     // second later: the interval up to the jump stays with 01:00.
     {{2024033101, 1, 499861, 13496}, {2024033103, 1, 500139, 13504}},
     {}},
    {"clock a year ahead for two minutes, then back: the ledger follows the clock again",
     WallMs(2024, 5, 1, 10, 10),
     {Readings(2 * kMinute, 1000, Outlet1(600)), SetWall(WallMs(2025, 5, 1, 10, 12)),
      Readings(2 * kMinute, 1000, Outlet1(600)), SetWall(WallMs(2024, 5, 1, 10, 14)),
      Readings(50 * kMinute, 1000, Outlet1(600))},
     // 119 s before the jump; 120 s in 2025 (the second across the jump
     // included); back at 10:14, the second across the return and 46 minutes
     // to 11:00 in a second row of 10:00; then 4 minutes of 11:00.
     {{2024050110, 1, 19833, 536},
      {2025050110, 1, 20000, 540},
      {2024050110, 1, 460167, 12425},
      {2024050111, 1, 40000, 1080}},
     {19833 + 460167 + 40000, 0, 19833 + 460167 + 40000, 0, 540000}},
};

class Integration : public ::testing::TestWithParam<IntegrationCase> {};

TEST_P(Integration, RowsAndPeriods) {
    const IntegrationCase& c = GetParam();
    FakeClock clock(c.startWall);
    MemoryStore store;
    EnergyLedger ledger(store, clock);
    ledger.Open();
    Play(ledger, clock, c.steps);

    if (!c.periodsMilliWh.empty()) {
        const EnergyPeriods p = ledger.Periods(0);
        EXPECT_EQ(p.today.milliWh, c.periodsMilliWh[0]) << "today";
        EXPECT_EQ(p.yesterday.milliWh, c.periodsMilliWh[1]) << "yesterday";
        EXPECT_EQ(p.thisMonth.milliWh, c.periodsMilliWh[2]) << "this month";
        EXPECT_EQ(p.lastMonth.milliWh, c.periodsMilliWh[3]) << "last month";
        EXPECT_EQ(p.total.milliWh, c.periodsMilliWh[4]) << "total";
    }
    ledger.Close();

    const std::vector<EnergyRow> rows = NonZeroRows(store.log);
    EXPECT_EQ(Describe(rows), Describe(c.rows));
    // Whatever the wall clock did, the rows never go back in time, but for
    // the return from a date more than a day ahead.
    HourKey previous = 0;
    ScanEnergyLog(store.log, [&previous](const EnergyRow& row) {
        if (!IsFarAhead(previous, row.hour)) {
            EXPECT_GE(row.hour, previous) << FormatEnergyRow(row);
        }
        previous = row.hour;
    });
    EXPECT_FALSE(store.pendingExists) << "Close leaves no pending file";
}

INSTANTIATE_TEST_SUITE_P(Ledger, Integration, ::testing::ValuesIn(kCases),
                         [](const ::testing::TestParamInfo<IntegrationCase>& info) {
                             return "case" + std::to_string(info.index);
                         });

TEST(LedgerReadings, NegativeReadingsCountAsZeroAndTotalsNeverShrink) {
    FakeClock clock(WallMs(2024, 5, 1, 10));
    MemoryStore store;
    EnergyLedger ledger(store, clock);
    ledger.Open();
    int64_t before = 0;
    for (int i = 0; i < 600; ++i) {
        ledger.Record(0, i % 3 == 0 ? -500 : 300, i % 2 == 0 ? 27 : -27);
        clock.Advance(1000);
        const int64_t now = ledger.Periods(0).total.milliWh;
        ASSERT_GE(now, before) << "reading " << i;
        before = now;
    }
    // 599 one-second intervals, 399 of them after a reading of 300 W.
    EXPECT_EQ(before, 300 * 399 * 1000 / 3600);
}

TEST(LedgerReadings, EachOutletKeepsItsOwnIntervals) {
    // The bridge reads outlets one at a time: outlet 1 every second, outlet 2
    // every 2 s, with no reading of outlet 2 between 18 s and 28 s.
    FakeClock clock(WallMs(2024, 5, 1, 10));
    MemoryStore store;
    EnergyLedger ledger(store, clock);
    ledger.Open();
    for (int s = 0; s <= 60; ++s) {
        ledger.Record(0, 360, 27);
        if (s % 2 == 0 && (s < 20 || s >= 28)) {
            ledger.Record(1, 720, 27);
        }
        clock.Advance(1000);
    }
    EXPECT_EQ(ledger.Periods(0).today.milliWh, 360 * 60 * 1000 / 3600);
    EXPECT_EQ(ledger.Periods(1).today.milliWh, 720 * (60 - 10) * 1000 / 3600);
    EXPECT_EQ(ledger.Periods(2).today.milliWh, 0);
}

}  // namespace
}  // namespace mxt

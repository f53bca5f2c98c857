// How the ledger keeps its figures: totals rebuilt from the log, a crash
// losing at most the flush interval, a pending file that already reached the
// log not counted twice, and a log that cannot be read or written.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "energy/energy_ledger.h"
#include "energy_fakes.h"

namespace mxt {
namespace {

using testing::FakeClock;
using testing::LogMilliWh;
using testing::MemoryStore;
using testing::WallMs;

constexpr int64_t kMinute = 60000;

// 1000 W on outlet 1 (and 500 W on outlet 2) for `ms`, a reading a second.
void ReadFor(EnergyLedger& ledger, FakeClock& clock, int64_t ms, int32_t price = 27) {
    testing::ReadSteadily(ledger, clock, {1000, 500, 0, 0, 0, 0}, price, ms, 1000);
}

// 1000 W for `minutes`, in milli-Wh as one row holds it (rounded).
int64_t KiloWattMinutes(int64_t minutes) {
    return (minutes * 60000 * 1000 + 1800) / 3600;
}

struct Recorder {
    std::vector<bool> changes;
    std::function<void(bool)> Listener() {
        return [this](bool writable) { changes.push_back(writable); };
    }
};

TEST(EnergyKeeping, TotalsAreRebuiltFromTheLog) {
    FakeClock clock(WallMs(2024, 5, 31, 23, 30));
    MemoryStore store;
    EnergyPeriods before{};
    {
        EnergyLedger ledger(store, clock);
        ledger.Open();
        ReadFor(ledger, clock, 60 * kMinute);  // into 1 June
        before = ledger.Periods(0);
        ledger.Close();
    }
    clock.Advance(10 * kMinute);
    EnergyLedger again(store, clock);
    again.Open();
    const EnergyPeriods after = again.Periods(0);
    EXPECT_EQ(after.today, before.today);
    EXPECT_EQ(after.yesterday, before.yesterday);
    EXPECT_EQ(after.thisMonth, before.thisMonth);
    EXPECT_EQ(after.lastMonth, before.lastMonth);
    EXPECT_EQ(after.total, before.total);
    EXPECT_EQ(after.today.milliWh, KiloWattMinutes(30));
    EXPECT_EQ(after.lastMonth.milliWh, KiloWattMinutes(30));
    EXPECT_EQ(again.Periods(1).total.milliWh, KiloWattMinutes(60) / 2);
    EXPECT_EQ(again.LoadScan().rows, 12u) << "two hours, six outlets";
}

TEST(EnergyKeeping, ACrashLosesAtMostTheFlushInterval) {
    for (bool restartInALaterHour : {false, true}) {
        SCOPED_TRACE(restartInALaterHour ? "restart in a later hour" : "restart in the same hour");
        FakeClock clock(WallMs(2024, 5, 1, 10, 0));
        MemoryStore store;
        {
            EnergyLedger ledger(store, clock);
            ledger.Open();
            ReadFor(ledger, clock, 12 * kMinute);  // flushed at 5 and 10 minutes
        }                                          // gone without Close: the program was killed
        EXPECT_TRUE(store.pendingExists);
        EXPECT_FALSE(store.logExists) << "no hour has ended";

        clock.Advance(restartInALaterHour ? 120 * kMinute : 1 * kMinute);
        EnergyLedger ledger(store, clock);
        ledger.Open();
        const int64_t recovered = ledger.Periods(0).total.milliWh;
        EXPECT_GE(recovered, KiloWattMinutes(10));
        EXPECT_LE(recovered, KiloWattMinutes(12));
        if (restartInALaterHour) {
            // The recovered hour is finished: it went to the log at once.
            EXPECT_EQ(LogMilliWh(store.log, 1), recovered);
            EXPECT_EQ(ledger.Periods(0).today.milliWh, recovered);
        }
        ReadFor(ledger, clock, 10 * kMinute);
        ledger.Close();
        EXPECT_EQ(LogMilliWh(store.log, 1), recovered + KiloWattMinutes(10));
        EXPECT_FALSE(store.pendingExists);
    }
}

TEST(EnergyKeeping, APendingFileWhoseRowsReachedTheLogIsNotCountedTwice) {
    FakeClock clock(WallMs(2024, 5, 1, 10, 50));
    MemoryStore store;
    std::string pendingBeforeTheHourEnded;
    {
        EnergyLedger ledger(store, clock);
        ledger.Open();
        ReadFor(ledger, clock, 9 * kMinute);  // flushed at 10:55
        pendingBeforeTheHourEnded = store.pending;
        ReadFor(ledger, clock, 2 * kMinute);  // the hour ends: its rows go to the log
    }
    ASSERT_EQ(LogMilliWh(store.log, 1), KiloWattMinutes(10));
    // Killed between appending the rows and replacing the pending file: the
    // pending file still holds 10:50 to 10:55, which the log has too.
    ASSERT_FALSE(pendingBeforeTheHourEnded.empty());
    store.pending = pendingBeforeTheHourEnded;
    store.pendingExists = true;
    EnergyLedger ledger(store, clock);
    ledger.Open();
    EXPECT_EQ(ledger.Periods(0).total.milliWh, KiloWattMinutes(10));
}

TEST(EnergyKeeping, ALockedLogKeepsTheRowsAndSaysSoOnce) {
    FakeClock clock(WallMs(2024, 5, 1, 9, 30));
    MemoryStore store;
    Recorder recorder;
    EnergyLedger ledger(store, clock);
    ledger.SetWritableListener(recorder.Listener());
    ledger.Open();
    ReadFor(ledger, clock, 40 * kMinute);  // 10:10: the 09:00 rows are in the log
    const std::string logBefore = store.log;
    ASSERT_FALSE(logBefore.empty());

    store.failAppend = true;  // a spreadsheet holds the file
    store.partialAppendBytes = 7;
    ReadFor(ledger, clock, 3 * 60 * kMinute);  // three more hours end
    EXPECT_EQ(recorder.changes, std::vector<bool>{false});
    EXPECT_FALSE(ledger.LogWritable());
    EXPECT_EQ(store.log.substr(0, logBefore.size()), logBefore) << "never truncated";
    // 09:30 to 13:10, the hour in progress included.
    EXPECT_EQ(ledger.Periods(0).today.milliWh,
              KiloWattMinutes(30) + 3 * KiloWattMinutes(60) + KiloWattMinutes(10));
    // The rows the log refused wait in the pending file.
    EXPECT_EQ(ParsePendingFile(store.pending).rows.size(), 3u * 6 + 6);

    store.failAppend = false;
    ReadFor(ledger, clock, 6 * kMinute);  // the next flush
    EXPECT_EQ(recorder.changes, (std::vector<bool>{false, true}));
    ledger.Close();
    EXPECT_EQ(store.log.substr(0, logBefore.size()), logBefore);
    EXPECT_EQ(LogMilliWh(store.log, 1),
              KiloWattMinutes(30) + 3 * KiloWattMinutes(60) + KiloWattMinutes(16));
    // The bytes of the failed attempt stand on a line of their own.
    const EnergyLogScan scan = ScanEnergyLog(store.log, [](const EnergyRow&) {});
    EXPECT_EQ(scan.skippedLines, 2u);  // the header and the cut line
    HourKey previous = 0;
    ScanEnergyLog(store.log, [&previous](const EnergyRow& row) {
        EXPECT_GE(row.hour, previous);
        previous = row.hour;
    });
}

TEST(EnergyKeeping, APendingFileThatCannotBeReplacedBringsNoAppendedRowBack) {
    // The log waits for two hours (09:00 and 10:00 end meanwhile), then takes
    // the rows while the disk has no room for a new pending file, and the
    // program is killed before anything else is written. While it waited, the
    // log refused the append (the rows were offered: counted), or it could not
    // even be read (the 10:00 rows never offered: an old pending file with
    // them has to go before they are appended).
    for (bool unreadable : {false, true}) {
        SCOPED_TRACE(unreadable ? "log unreadable" : "append refused");
        FakeClock clock(WallMs(2024, 5, 1, 9, 30));
        MemoryStore store;
        {
            EnergyLedger ledger(store, clock);
            ledger.Open();
            store.failAppend = true;
            ReadFor(ledger, clock, 35 * kMinute);  // 09:00 is offered and refused
            store.failLogRead = unreadable;
            ReadFor(ledger, clock, 85 * kMinute);  // to 11:30
            ASSERT_EQ(ParsePendingFile(store.pending).rows.size(), 3u * 6);
            store.failAppend = false;
            store.failLogRead = false;
            store.failPendingWrite = true;
            ReadFor(ledger, clock, 6 * kMinute);  // the next flush appends them
            ASSERT_EQ(LogMilliWh(store.log, 1), KiloWattMinutes(30) + KiloWattMinutes(60));
        }
        store.failPendingWrite = false;
        EnergyLedger ledger(store, clock);
        ledger.Open();
        ledger.Close();
        // Counted rows are recognised and the hour in progress at 11:30 comes
        // back; an unreadable log cost that hour (its pending file had to go).
        EXPECT_EQ(LogMilliWh(store.log, 1), KiloWattMinutes(30) + KiloWattMinutes(60) +
                                                (unreadable ? 0 : KiloWattMinutes(30)))
            << "rows that went in are not appended again";
    }
}

TEST(EnergyKeeping, AReadThatFailsPartWayChangesNothing) {
    // A spreadsheet saved the log (its size changed), and reading it again
    // fails half-way: the totals stay those of the log as last read, nothing
    // is appended after what may be a part of it, and the next read that
    // succeeds counts every row once.
    FakeClock clock(WallMs(2024, 5, 1, 9, 0));
    MemoryStore store;
    EnergyLedger ledger(store, clock);
    ledger.Open();
    ReadFor(ledger, clock, 65 * kMinute);  // 09:00 in the log
    const int64_t before = ledger.Periods(0).total.milliWh;
    ASSERT_EQ(LogMilliWh(store.log, 1), KiloWattMinutes(60));

    store.log += "2024-04-30 08:00,1,500.000,13.500\r\n";  // the spreadsheet's row
    const std::string saved = store.log;
    store.failLogRead = true;
    store.failLogReadAfterBytes = saved.size() - 10;  // all but the end of the new row
    ReadFor(ledger, clock, 60 * kMinute);             // 10:00 ends and waits
    EXPECT_FALSE(ledger.LogWritable());
    EXPECT_EQ(store.log, saved) << "nothing appended to a log not read whole";
    EXPECT_EQ(ledger.Periods(0).total.milliWh, before + KiloWattMinutes(60))
        << "no part of the failed read counted";

    store.failLogRead = false;
    ReadFor(ledger, clock, 5 * kMinute);
    EXPECT_TRUE(ledger.LogWritable());
    ledger.Close();
    EXPECT_EQ(LogMilliWh(store.log, 1), 500000 + KiloWattMinutes(60 + 60 + 10));
    EXPECT_EQ(ledger.Periods(0).total.milliWh, LogMilliWh(store.log, 1));
}

TEST(EnergyKeeping, NothingWritableStillCountsAndNeverStops) {
    FakeClock clock(WallMs(2024, 5, 1, 9, 30));
    MemoryStore store;
    store.failAppend = true;
    store.failPending = true;
    Recorder recorder;
    EnergyLedger ledger(store, clock);
    ledger.SetWritableListener(recorder.Listener());
    ledger.Open();
    ReadFor(ledger, clock, 3 * 60 * kMinute);
    ledger.Close();
    EXPECT_EQ(recorder.changes, std::vector<bool>{false});
    EXPECT_EQ(ledger.Periods(0).total.milliWh, KiloWattMinutes(180));
    EXPECT_TRUE(store.log.empty());
}

TEST(EnergyKeeping, AnUnreadableLogIsNotWrittenUntilItCanBeRead) {
    FakeClock clock(WallMs(2024, 5, 1, 9, 0));
    MemoryStore store;
    {
        EnergyLedger earlier(store, clock);
        earlier.Open();
        ReadFor(earlier, clock, 70 * kMinute);  // 09:00 in the log, 10:00 to 10:10 pending
    }
    const std::string log = store.log;
    const std::string pending = store.pending;
    const int64_t earlierTotal = LogMilliWh(log, 1);

    store.failLogRead = true;  // locked by another program at start
    Recorder recorder;
    EnergyLedger ledger(store, clock);
    ledger.SetWritableListener(recorder.Listener());
    ledger.Open();
    EXPECT_FALSE(ledger.LogWritable());
    EXPECT_EQ(recorder.changes, std::vector<bool>{false});
    ReadFor(ledger, clock, 60 * kMinute);
    EXPECT_EQ(store.log, log);
    EXPECT_EQ(store.pending, pending) << "the earlier run's pending rows are not overwritten";
    EXPECT_EQ(ledger.Periods(0).total.milliWh, KiloWattMinutes(50) + KiloWattMinutes(10))
        << "this run's energy only";

    store.failLogRead = false;
    ReadFor(ledger, clock, 5 * kMinute);  // the next flush reads it
    EXPECT_TRUE(ledger.LogWritable());
    ledger.Close();
    // The earlier run up to its last flush (10:10), and all of this run
    // (10:10 to 11:15).
    EXPECT_EQ(LogMilliWh(store.log, 1),
              earlierTotal + KiloWattMinutes(10) + KiloWattMinutes(50) + KiloWattMinutes(15));
    EXPECT_EQ(ledger.Periods(0).total.milliWh, LogMilliWh(store.log, 1));
}

TEST(EnergyKeeping, AHourThatEndsWithoutReadingsReachesTheLogWithoutWaitingForExit) {
    FakeClock clock(WallMs(2024, 5, 1, 10, 50));
    MemoryStore store;
    EnergyLedger ledger(store, clock);
    ledger.Open();
    ReadFor(ledger, clock, 5 * kMinute);
    clock.Advance(10 * kMinute);  // the link is lost; 11:05 now
    ledger.Tick();
    EXPECT_EQ(LogMilliWh(store.log, 1), KiloWattMinutes(5));
    EXPECT_FALSE(store.pendingExists) << "nothing in progress";
}

TEST(EnergyKeeping, RowsFarAheadOfTheClockAreKeptButPinNothing) {
    // A mistyped year, and a day three weeks ahead in this month.
    MemoryStore store;
    store.log = std::string(kEnergyLogBom) + kEnergyLogHeader +
                "2024-04-30 10:00,1,100.000,2.700\r\n"
                "2034-05-01 10:00,1,5.000,0.135\r\n"
                "2024-05-20 10:00,1,7.000,0.189\r\n";
    store.logExists = true;
    const std::string before = store.log;
    FakeClock clock(WallMs(2024, 5, 1, 10, 30));
    for (int run = 0; run < 2; ++run) {
        SCOPED_TRACE(run == 0 ? "first run" : "after a restart");
        EnergyLedger ledger(store, clock);
        ledger.Open();
        ReadFor(ledger, clock, 40 * kMinute);  // to 11:10, then 12:10 after the restart
        // The hour that ended went to the log at once, under its own time
        // (after the restart in 11:00, a second row of that hour).
        const HourKey ended = run == 0 ? 2024050110 : 2024050111;
        int rowsOfThatHour = 0;
        ScanEnergyLog(store.log, [&](const EnergyRow& row) {
            rowsOfThatHour += row.hour == ended && row.outlet == 1 ? 1 : 0;
        });
        EXPECT_EQ(rowsOfThatHour, run + 1);
        const EnergyPeriods p = ledger.Periods(0);
        EXPECT_EQ(p.today.milliWh, (run + 1) * KiloWattMinutes(40));
        EXPECT_EQ(p.yesterday.milliWh, 100000);
        EXPECT_EQ(p.thisMonth.milliWh, (run + 1) * KiloWattMinutes(40)) << "not 20 May's";
        EXPECT_EQ(p.total.milliWh, 100000 + 5000 + 7000 + (run + 1) * KiloWattMinutes(40));
        ledger.Close();
        clock.Advance(20 * kMinute);
    }
    EXPECT_EQ(store.log.substr(0, before.size()), before) << "the rows stay in the file";
}

}  // namespace
}  // namespace mxt

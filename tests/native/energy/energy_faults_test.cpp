// Every finished hour reaches the log exactly once, whatever the disk does to
// the append that carries it: a short write on a full disk (cut at any byte),
// a flush that fails after every byte went in, a power cut in the middle of
// the append, a crash between the log and the pending file. Each case is run
// against the same readings without a fault, which gives the rows the log
// must end with.
#include <gtest/gtest.h>

#include <map>
#include <memory>
#include <string>
#include <utility>

#include "energy/energy_ledger.h"
#include "energy_fakes.h"

namespace mxt {
namespace {

using testing::FakeClock;
using testing::LogMilliWh;
using testing::MemoryStore;
using testing::WallMs;

constexpr int64_t kReadingEveryMs = 30000;
const EnergyLedger::Options kOptions{60000, 5 * 60 * 1000};

// Readings of all six outlets from the clock's time up to `untilWallMs`.
void ReadUntil(EnergyLedger& ledger, FakeClock& clock, int64_t untilWallMs) {
    while (clock.Wall() < untilWallMs) {
        ledger.RecordAll({1000, 500, 250, 0, 60, 7}, 27);
        clock.Advance(kReadingEveryMs);
    }
}

// (hour, outlet) -> the rows the log holds for it, their Wh each.
using RowsByKey = std::map<std::pair<HourKey, int>, std::vector<int64_t>>;

RowsByKey RowsOf(const std::string& log) {
    RowsByKey rows;
    ScanEnergyLog(log, [&rows](const EnergyRow& row) {
        rows[{row.hour, row.outlet}].push_back(row.milliWh);
    });
    return rows;
}

enum class Fault {
    kShortWrite,        // a full disk: the append stops after `bytes`, space is freed later
    kFlushFails,        // every byte written, then the flush fails
    kPowerCut,          // the append stops after `bytes` and the program is gone
    kCrashAfterTheLog,  // the append went in whole, the program is gone before the pending file
    kFullDiskForHours,  // the first append stops after `bytes`, nothing goes in for three hours
};

struct Outcome {
    std::string log;
    int64_t total = 0;  // outlet 1, as the ledger says at the end
};

// 09:50 to 13:30. The 09:00 hour goes in untouched; the fault hits the
// append of the 10:00 hour's rows at 11:00.
Outcome RunDay(Fault fault, size_t bytes, bool withFault) {
    FakeClock clock(WallMs(2024, 5, 1, 9, 50));
    MemoryStore store;
    auto ledger = std::make_unique<EnergyLedger>(store, clock, kOptions);
    ledger->Open();
    ReadUntil(*ledger, clock, WallMs(2024, 5, 1, 10, 59, 50));
    if (withFault) {
        switch (fault) {
            case Fault::kShortWrite:
            case Fault::kPowerCut:
            case Fault::kFullDiskForHours:
                store.failAppend = true;
                store.partialAppendBytes = bytes;
                break;
            case Fault::kFlushFails:
                store.failFlushOnce = true;
                break;
            case Fault::kCrashAfterTheLog:
                store.failPending = true;  // the program dies before it replaces the file
                break;
        }
    }
    ReadUntil(*ledger, clock, WallMs(2024, 5, 1, 11, 0, 10));  // the 10:00 rows go out
    if (withFault) {
        switch (fault) {
            case Fault::kPowerCut:
            case Fault::kCrashAfterTheLog:
                store.failAppend = false;
                store.failPending = false;
                ledger = std::make_unique<EnergyLedger>(store, clock, kOptions);
                ledger->Open();
                break;
            case Fault::kShortWrite:
                store.failAppend = false;
                break;
            case Fault::kFullDiskForHours:
                ReadUntil(*ledger, clock, WallMs(2024, 5, 1, 13, 10));
                store.failAppend = false;
                break;
            case Fault::kFlushFails:
                break;
        }
    }
    ReadUntil(*ledger, clock, WallMs(2024, 5, 1, 13, 30));
    ledger->Close();
    return {store.log, ledger->Periods(0).total.milliWh};
}

// The length of the 10:00 append, and where its lines end.
std::string TenOClockBatch() {
    const std::string all = RunDay(Fault::kShortWrite, 0, false).log;
    const size_t start = all.find("2024-05-01 10:00");
    const size_t end = all.find("2024-05-01 11:00");
    return all.substr(start, end - start);
}

TEST(EnergyFaults, EveryRowReachesTheLogOnceWhateverTheAppendMeets) {
    const Outcome clean = RunDay(Fault::kShortWrite, 0, false);
    const RowsByKey expected = RowsOf(clean.log);
    ASSERT_EQ(expected.size(), 5u * 6) << "09:00 to 13:00, six outlets each";
    const std::string batch = TenOClockBatch();

    const struct {
        Fault fault;
        const char* name;
        bool everyByte;          // run once for each byte the append may stop after
        bool lastHourIsPartial;  // the restart lost the interval the program was in
    } cases[] = {
        {Fault::kShortWrite, "short write, space freed", true, false},
        {Fault::kFlushFails, "flush fails after the write", false, false},
        {Fault::kPowerCut, "power cut in the middle of the append", true, true},
        {Fault::kCrashAfterTheLog, "crash between the log and the pending file", false, true},
        {Fault::kFullDiskForHours, "disk full for three hours", true, false},
    };
    for (const auto& c : cases) {
        const size_t last = c.everyByte ? batch.size() : 0;
        for (size_t bytes = 0; bytes <= last; ++bytes) {
            SCOPED_TRACE(std::string(c.name) + ", " + std::to_string(bytes) + " bytes in");
            const Outcome got = RunDay(c.fault, bytes, true);
            const RowsByKey rows = RowsOf(got.log);
            ASSERT_EQ(rows.size(), expected.size());
            for (const auto& [key, whs] : expected) {
                const auto it = rows.find(key);
                ASSERT_NE(it, rows.end()) << "lost: " << key.first << " outlet " << key.second;
                ASSERT_EQ(it->second.size(), 1u)
                    << "twice: " << key.first << " outlet " << key.second;
                // A restart begins its first interval afresh: the hour it
                // restarted in may hold one reading interval less.
                if (!(c.lastHourIsPartial && key.first >= 2024050111)) {
                    EXPECT_EQ(it->second[0], whs[0]) << key.first << " outlet " << key.second;
                }
            }
            EXPECT_EQ(got.total, LogMilliWh(got.log, 1)) << "the totals are the log's";
            // A line is left unfinished only when the append stopped inside one.
            const bool cutInsideALine =
                c.everyByte && bytes > 0 && batch[bytes - 1] != '\n' && bytes < batch.size();
            const EnergyLogScan scan = ScanEnergyLog(got.log, [](const EnergyRow&) {});
            EXPECT_EQ(scan.skippedLines, cutInsideALine ? 2u : 1u) << "the header, the cut line";
            EXPECT_FALSE(scan.endsMidLine);
        }
    }
}

}  // namespace
}  // namespace mxt

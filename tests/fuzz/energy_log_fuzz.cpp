// The energy ledger on any log and pending file content. Besides crashes and
// sanitizer reports it stops on any broken promise: totals that differ from
// the rows the log holds, a row that does not read back as written, bytes of
// the old log changed by an append, or appended rows that do not read back.
#include <fuzzer/FuzzedDataProvider.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "energy/energy_ledger.h"
#include "fuzz_check.h"
#include "fuzz_energy_store.h"

namespace {

class FixedClock : public mxt::EnergyClock {
public:
    int64_t mono = 0;
    mxt::LocalTime wall{2031, 6, 15, 12, 30, 0, 0};
    int64_t MonotonicMs() override { return mono; }
    mxt::LocalTime LocalNow() override { return wall; }
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    FuzzedDataProvider in(data, size);
    mxt::fuzz::Files files;
    files.log = in.ConsumeRandomLengthString(4096);
    const bool withPending = in.ConsumeBool();
    if (withPending) {
        files.pending = "log-size=" + std::to_string(files.log.size()) + "\r\n" +
                        in.ConsumeRandomLengthString(1024);
        files.pendingExists = true;
    }

    // What the log holds, read independently, and each row read back as written.
    int64_t logWh[6] = {};
    const mxt::EnergyLogScan scan = mxt::ScanEnergyLog(files.log, [&](const mxt::EnergyRow& row) {
        CHECK(row.outlet >= 1 && row.outlet <= 6);
        CHECK(row.milliWh >= 0);
        logWh[row.outlet - 1] += row.milliWh;
        const std::string line = mxt::FormatEnergyRow(row);
        mxt::EnergyRow back;
        CHECK(mxt::ParseEnergyRow(line.substr(0, line.size() - 2), back));
        CHECK(back.hour == row.hour && back.outlet == row.outlet && back.milliWh == row.milliWh &&
              back.milliYen == row.milliYen);
    });

    FixedClock clock;
    mxt::EnergyLedger ledger(files, clock);
    ledger.Open();
    CHECK(ledger.LoadScan().rows == scan.rows);
    for (int i = 0; i < 6; ++i) {
        const int64_t total = ledger.Periods(i).total.milliWh;
        // A pending file whose size matches adds its rows; without one the
        // totals are the log's exactly.
        if (withPending) {
            CHECK(total >= logWh[i]);
        } else {
            CHECK(total == logWh[i]);
        }
    }

    // A minute of readings and the end: the old bytes stay, the new rows read.
    const std::string before = files.log;
    const int32_t watts = in.ConsumeIntegralInRange<int32_t>(-10, 1000);
    for (int s = 0; s <= 60; ++s) {
        ledger.RecordAll({watts, 0, 0, 0, 0, 0}, in.ConsumeIntegralInRange<int32_t>(-100, 100));
        clock.mono += 1000;
    }
    ledger.Close();
    CHECK(files.log.compare(0, before.size(), before) == 0);
    const mxt::EnergyLogScan after = mxt::ScanEnergyLog(files.log, [](const mxt::EnergyRow&) {});
    CHECK(!after.endsMidLine);
    CHECK(after.rows >= scan.rows + 6);
    return 0;
}

// The energy ledger: what each outlet has used, in Wh and in yen, from the
// power readings, kept in the energy log (energy_csv.h) and summed into the
// periods the energy window shows.
//
//   As the program uses it:
//     auto store = MakeFileEnergyStore(EnergyLogPathFor(settingsPath));
//     SystemEnergyClock clock;
//     EnergyLedger ledger(*store, clock);
//     ledger.Open();                              // totals from the log
//     ledger.Record(2, 501, 27);                  // outlet 3 reads 501 W at 27 yen/kWh
//     ledger.Tick();                              // now and then, say once a minute
//     EnergyPeriods p = ledger.Periods(2);        // today, yesterday, ...
//     ledger.Close();                             // at exit: everything into the log
//
// Integration. Each reading's power holds until that outlet's next reading;
// the interval between them, measured on the monotonic clock, times that
// power is the energy, priced at the unit price that came with the reading.
// An interval longer than the gap limit (a lost link, a stopped program)
// counts nothing. A negative reading counts as 0 W, so energy never goes
// down.
//
// Hours. Energy is booked to the local hour it was used in; an interval that
// spans the turn of an hour is split at it. Rows never go back in time: when
// the wall clock goes back (end of daylight saving, the user setting it),
// energy stays in the latest hour until the clock has caught up with it.
// An hour more than a day ahead of the clock (a clock that was set to a wrong
// date, a mistyped row) is kept but never taken for the present: it pins no
// later reading, counts neither as today nor as this month, and once the
// clock is back from such a jump the ledger follows it.
//
// Keeping it. A finished hour becomes one row per outlet that was read in it
// and is appended to the log at once. The hour in progress, and any rows the
// log could not take, are kept in the pending file (energy_pending.h),
// rewritten whole every flush interval (5 minutes), so a crash loses at most
// that much; rows about to be appended are written there first, so an append
// cut short by a crash or a power cut is completed at the next start. Every
// row reaches the log exactly once: which rows the log already holds is told
// by counting its rows of each hour and outlet, so neither an append that
// failed half-way, nor a crash between the log and the pending file, nor a
// spreadsheet that saved the log again in its own way makes a row go in twice
// or not at all. The log is appended to only once it has been read, and
// never truncated or rewritten.
//
// Failures. A log or pending file that cannot be written leaves the totals
// alone; the rows wait in memory (and in the pending file if that can be
// written) and go out at the next flush. After a failed append, or when the
// log changed size behind the ledger's back, the log is read again before
// anything more is appended. The writable state changes at most once per
// failure and once per recovery, and the listener hears each change.
//
// Single-threaded: every call on one thread.
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include "energy/energy_clock.h"
#include "energy/energy_csv.h"
#include "energy/energy_pending.h"
#include "energy/energy_store.h"
#include "energy/energy_tariff.h"
#include "energy/energy_totals.h"

namespace mxt {

class EnergyLedger {
public:
    struct Options {
        int64_t gapLimitMs = 5000;
        int64_t flushIntervalMs = 5 * 60 * 1000;
    };

    EnergyLedger(EnergyStore& store, EnergyClock& clock);
    EnergyLedger(EnergyStore& store, EnergyClock& clock, Options options);
    EnergyLedger(const EnergyLedger&) = delete;
    EnergyLedger& operator=(const EnergyLedger&) = delete;

    // Reads the log (and a pending file a crash left) and rebuilds the totals.
    void Open();

    // A reading of outlet `index` (0..5): its watts now, and the unit price
    // in yen per kWh in force.
    void Record(int index, int32_t watts, int32_t unitPrice);
    // All six outlets at one moment, outlet 1 first.
    void RecordAll(const std::array<int32_t, kOutletCount>& watts, int32_t unitPrice);

    // Time-of-use prices (energy_tariff.h): from now on each piece of energy
    // is priced at the band of its hour, and at the reading's unit price
    // where no band covers it (always, with an empty tariff). Rows already
    // written keep their cost.
    void SetTariff(Tariff tariff) { m_tariff = std::move(tariff); }
    const Tariff& GetTariff() const { return m_tariff; }

    // Ends an hour that has passed without readings, and flushes when the
    // flush interval is up. Call it now and then (once a minute will do).
    void Tick();
    // Appends the finished hours and rewrites the pending file now.
    void Flush();
    // Ends the hour in progress and appends everything; the pending file goes.
    void Close();

    // The periods of outlet `index` as of now, the hour in progress included.
    EnergyPeriods Periods(int index) const;

    // The day sums of the finished hours (those in the log and those not
    // written yet); the day the ledger counts as today; and the hour in
    // progress of outlet `index` (false when it has none), for the history.
    const EnergyTotals& Totals() const { return m_totals; }
    int Today() const { return DayOf(EffectiveHour(m_clock.LocalNow())); }
    bool HourInProgress(int index, HourKey& hour, EnergyAmount& amount) const {
        if (index < 0 || index >= kOutletCount || !m_hour.open ||
            !m_hour.outlets[static_cast<size_t>(index)].measured) {
            return false;
        }
        hour = m_hour.key;
        amount = HourAmount(index);
        return true;
    }

    // False while the log or the pending file cannot be written (or the log
    // cannot be read).
    bool LogWritable() const { return m_writable; }
    void SetWritableListener(std::function<void(bool writable)> listener);

    // What the last read of the log found.
    const EnergyLogScan& LoadScan() const { return m_scan; }

private:
    struct Sample {
        bool valid = false;
        int64_t monoMs = 0;
        int32_t watts = 0;
        int32_t price = 0;
    };
    struct OutletHour {
        bool measured = false;
        EnergyAmount base;  // restored from a pending file
        int64_t wattMs = 0;
        double milliYen = 0.0;
    };
    struct Hour {
        bool open = false;
        HourKey key = 0;
        std::array<OutletHour, kOutletCount> outlets{};
    };

    // A finished row not in the log yet, and the number of rows of its hour
    // and outlet the log holds once it is in (0 until it is offered).
    struct Waiting {
        EnergyRow row;
        int64_t inLogAt = 0;
    };

    void RecordAt(int index, int32_t watts, int32_t unitPrice, int64_t now);
    HourKey EffectiveHour(const LocalTime& wall) const;
    void EndHourIfPassed(int64_t now, const LocalTime& wall);
    void OpenHourIfNone(const LocalTime& wall);
    void Accumulate(int index, const Sample& sample, int64_t ms);
    void CloseHour(const LocalTime& wall);
    EnergyAmount HourAmount(int index) const;
    void CountFrom(HourKey hour);
    bool ReadLogAndPending();
    bool ScanLog();
    void RecoverPending(PendingFile pending);
    int64_t LogCount(const EnergyRow& row) const;
    int64_t WaitingCount(const EnergyRow& row) const;
    void NumberWaitingRows();
    bool AppendUnwritten();
    std::string PendingText() const;
    // Replaces the pending file with what waits now, or removes it when
    // nothing does.
    bool StorePending();
    bool HourInProgress() const;
    void SetWritable(bool writable);

    EnergyStore& m_store;
    EnergyClock& m_clock;
    Options m_options;

    std::array<Sample, kOutletCount> m_samples{};
    Hour m_hour;
    HourKey m_lastHour = 0;            // latest hour seen in the log, the pending file or here
    EnergyTotals m_totals;             // the log's rows and m_unwritten
    std::vector<Waiting> m_unwritten;  // finished rows not in the log yet, in time order
    EnergyLogScan m_scan;

    // The log as last read, and kept up to date by each append since.
    std::map<int64_t, int64_t> m_logCounts;  // rows per RowKey, for hours from m_countsFrom
    HourKey m_countsFrom = 0;
    int64_t m_logSize = 0;
    bool m_logEndsMidLine = false;  // its last line has no line end
    bool m_logRead = false;         // read once, and the pending file merged
    bool m_rescan = false;          // read it again before the next append
    // The pending file on the disk holds waiting rows never offered to the
    // log (with no count to recognise them by).
    bool m_pendingUnnumbered = false;

    bool m_writable = true;
    int64_t m_lastFlushMs = 0;
    std::function<void(bool)> m_listener;
    Tariff m_tariff;
};

}  // namespace mxt

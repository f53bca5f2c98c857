// Stand-ins for the ledger's clock and files: a clock the test moves by hand
// (the wall clock can jump on its own), and a store in memory that fails on
// demand.
#pragma once

#include <algorithm>
#include <array>
#include <cstdint>
#include <string>
#include <string_view>
#include <utility>

#include "energy/energy_clock.h"
#include "energy/energy_csv.h"
#include "energy/energy_ledger.h"
#include "energy/energy_store.h"

namespace mxt::testing {

// Days since 1970-01-01 of a civil date, and back (proleptic Gregorian).
inline int64_t DaysFromCivil(int y, int m, int d) {
    y -= m <= 2 ? 1 : 0;
    const int64_t era = (y >= 0 ? y : y - 399) / 400;
    const int64_t yoe = y - era * 400;
    const int64_t doy = (153 * (m + (m > 2 ? -3 : 9)) + 2) / 5 + d - 1;
    const int64_t doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
    return era * 146097 + doe - 719468;
}

inline LocalTime CivilFromMs(int64_t ms) {
    int64_t days = ms >= 0 ? ms / 86400000 : (ms - 86399999) / 86400000;
    int64_t rest = ms - days * 86400000;
    days += 719468;
    const int64_t era = (days >= 0 ? days : days - 146096) / 146097;
    const int64_t doe = days - era * 146097;
    const int64_t yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
    const int64_t doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
    const int64_t mp = (5 * doy + 2) / 153;
    LocalTime t;
    t.day = static_cast<int>(doy - (153 * mp + 2) / 5 + 1);
    t.month = static_cast<int>(mp < 10 ? mp + 3 : mp - 9);
    t.year = static_cast<int>(yoe + era * 400 + (t.month <= 2 ? 1 : 0));
    t.hour = static_cast<int>(rest / 3600000);
    rest %= 3600000;
    t.minute = static_cast<int>(rest / 60000);
    rest %= 60000;
    t.second = static_cast<int>(rest / 1000);
    t.millisecond = static_cast<int>(rest % 1000);
    return t;
}

// Milliseconds of a local date and time on the fake clock's calendar.
inline int64_t WallMs(int y, int mo, int d, int h = 0, int mi = 0, int s = 0, int ms = 0) {
    return ((DaysFromCivil(y, mo, d) * 24 + h) * 60 + mi) * 60000 + s * 1000 + ms;
}

// What the rows of `log` hold for outlet `outlet` (1..6), in milli-Wh.
inline int64_t LogMilliWh(const std::string& log, int outlet) {
    int64_t sum = 0;
    ScanEnergyLog(log,
                  [&](const EnergyRow& row) { sum += row.outlet == outlet ? row.milliWh : 0; });
    return sum;
}

class FakeClock final : public EnergyClock {
public:
    explicit FakeClock(int64_t wallMs) : m_wallMs(wallMs) {}

    int64_t MonotonicMs() override { return m_monoMs; }
    LocalTime LocalNow() override { return CivilFromMs(m_wallMs); }

    // Time passes: both clocks move.
    void Advance(int64_t ms) {
        m_monoMs += ms;
        m_wallMs += ms;
    }
    // The wall clock alone is set (daylight saving, the user).
    void SetWall(int64_t wallMs) { m_wallMs = wallMs; }
    int64_t Wall() const { return m_wallMs; }

private:
    int64_t m_monoMs = 1000000;
    int64_t m_wallMs;
};

// Readings of `watts` every `stepMs` for `ms`, and one more at its end.
inline void ReadSteadily(EnergyLedger& ledger, FakeClock& clock,
                         const std::array<int32_t, kOutletCount>& watts, int32_t unitPrice,
                         int64_t ms, int64_t stepMs) {
    for (int64_t done = 0; done < ms; done += stepMs) {
        ledger.RecordAll(watts, unitPrice);
        clock.Advance(stepMs);
    }
    ledger.RecordAll(watts, unitPrice);
}

class MemoryStore final : public EnergyStore {
public:
    std::string log;
    bool logExists = false;
    std::string pending;
    bool pendingExists = false;

    bool failLogRead = false;
    bool failAppend = false;
    size_t partialAppendBytes = 0;  // with failAppend: the next attempt leaves this many bytes
    bool failFlushOnce = false;     // the next append writes every byte, then reports a failure
    bool failPending = false;
    bool failPendingWrite = false;  // the pending file cannot be replaced but can go (a full disk)
    int appends = 0;
    int pendingWrites = 0;

    // The log is handed over in pieces this small, so that every test reads
    // it across rows, line ends and characters cut at piece edges.
    size_t readPieceBytes = 7;
    // With failLogRead: the read fails after handing over this many bytes.
    size_t failLogReadAfterBytes = 0;

    StoredRead ReadLog(const LogPieceSink& onPiece) override {
        if (!logExists) {
            return failLogRead ? StoredRead::kFailed : StoredRead::kMissing;
        }
        const size_t end = failLogRead ? std::min(failLogReadAfterBytes, log.size()) : log.size();
        for (size_t at = 0; at < end; at += readPieceBytes) {
            onPiece(std::string_view(log).substr(at, std::min(readPieceBytes, end - at)));
        }
        return failLogRead ? StoredRead::kFailed : StoredRead::kRead;
    }
    bool AppendLog(std::string_view bytes) override {
        if (failAppend) {
            if (partialAppendBytes > 0) {
                log.append(bytes.substr(0, partialAppendBytes));
                logExists = true;
                partialAppendBytes = 0;
            }
            return false;
        }
        ++appends;
        log.append(bytes);
        logExists = true;
        return !std::exchange(failFlushOnce, false);
    }
    int64_t LogSize() override { return static_cast<int64_t>(log.size()); }
    StoredRead ReadPending(std::string& content) override {
        content = pending;
        return pendingExists ? StoredRead::kRead : StoredRead::kMissing;
    }
    bool WritePending(std::string_view content) override {
        if (failPending || failPendingWrite) {
            return false;
        }
        ++pendingWrites;
        pending = std::string(content);
        pendingExists = true;
        return true;
    }
    bool RemovePending() override {
        if (failPending && pendingExists) {
            return false;
        }
        pending.clear();
        pendingExists = false;
        return true;
    }
};

}  // namespace mxt::testing

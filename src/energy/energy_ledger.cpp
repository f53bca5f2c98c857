#include "energy/energy_ledger.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <utility>

namespace mxt {
namespace {

// One milli-watt-hour is 3600 watt-milliseconds; a thousandth of a yen at
// p yen per kWh is used by 3.6e6 / p watt-milliseconds.
constexpr int64_t kWattMsPerMilliWh = 3600;
constexpr double kWattMsPerKwhThousandth = 3.6e6;

int64_t RoundedMilliYen(double milliYen) {
    constexpr double kLimit = 9.0e18;
    return static_cast<int64_t>(std::llround(std::clamp(milliYen, -kLimit, kLimit)));
}

bool NotRead(StoredRead read) {
    return read == StoredRead::kFailed || read == StoredRead::kBusy;
}

}  // namespace

EnergyLedger::EnergyLedger(EnergyStore& store, EnergyClock& clock)
    : EnergyLedger(store, clock, Options()) {}

EnergyLedger::EnergyLedger(EnergyStore& store, EnergyClock& clock, Options options)
    : m_store(store), m_clock(clock), m_options(options) {}

void EnergyLedger::SetWritableListener(std::function<void(bool writable)> listener) {
    m_listener = std::move(listener);
}

void EnergyLedger::SetWritable(bool writable) {
    if (writable == m_writable) {
        return;
    }
    m_writable = writable;
    if (m_listener) {
        m_listener(writable);
    }
}

void EnergyLedger::Open() {
    m_samples = {};
    m_hour = Hour{};
    m_lastHour = 0;
    m_totals.Clear();
    m_unwritten.clear();
    m_scan = EnergyLogScan{};
    m_logCounts.clear();
    m_countsFrom = HourKeyOf(m_clock.LocalNow());
    m_logRead = false;
    m_rescan = false;
    m_pendingUnnumbered = false;
    m_lastFlushMs = m_clock.MonotonicMs();
    Flush();  // reads the log and the pending file; recovered rows go out now
}

// Rows of hours before `hour` are counted too from the next read on.
void EnergyLedger::CountFrom(HourKey hour) {
    if (hour < m_countsFrom) {
        m_countsFrom = hour;
        m_rescan = true;
    }
}

// The first read: the pending file, then the log, then what of the pending
// file the log does not hold. Nothing is written before both were read, so
// a file that could not be read is never replaced or appended to blindly.
bool EnergyLedger::ReadLogAndPending() {
    std::string text;
    const StoredRead read = m_store.ReadPending(text);
    if (NotRead(read)) {
        return false;
    }
    PendingFile pending = read == StoredRead::kRead ? ParsePendingFile(text) : PendingFile{};
    for (const PendingRow& p : pending.rows) {
        CountFrom(p.row.hour);
    }
    if (!ScanLog()) {
        return false;
    }
    m_logRead = true;
    RecoverPending(std::move(pending));
    return true;
}

// Reads the whole log, a block at a time: the totals, the counts of its
// rows, its size and whether it ends inside a line. Rows waiting that it
// turns out to hold (an append that failed after they went in) stop waiting.
bool EnergyLedger::ScanLog() {
    for (const Waiting& w : m_unwritten) {
        m_countsFrom = std::min(m_countsFrom, w.row.hour);
    }
    // Built aside and taken only once the whole log was read: a read that
    // fails part-way leaves everything as it was.
    const HourKey now = HourKeyOf(m_clock.LocalNow());
    EnergyTotals totals;
    std::map<int64_t, int64_t> counts;
    HourKey lastHour = m_lastHour;
    EnergyLogScanner scanner([&](const EnergyRow& row) {
        totals.Add(DayOf(row.hour), row.outlet - 1, {row.milliWh, row.milliYen});
        if (!IsFarAhead(row.hour, now)) {
            lastHour = std::max(lastHour, row.hour);
        }
        if (row.hour >= m_countsFrom) {
            ++counts[RowKey(row)];
        }
    });
    if (NotRead(m_store.ReadLog([&scanner](std::string_view piece) { scanner.Feed(piece); }))) {
        m_rescan = true;
        return false;
    }
    m_scan = scanner.Finish();
    m_totals = std::move(totals);
    m_logCounts = std::move(counts);
    m_lastHour = lastHour;
    m_logSize = scanner.Bytes();
    m_logEndsMidLine = scanner.EndsInsideLine();
    m_rescan = false;

    m_unwritten.erase(std::remove_if(m_unwritten.begin(), m_unwritten.end(),
                                     [this](const Waiting& w) {
                                         return w.inLogAt > 0 && LogCount(w.row) >= w.inLogAt;
                                     }),
                      m_unwritten.end());
    for (const Waiting& w : m_unwritten) {
        m_totals.Add(DayOf(w.row.hour), w.row.outlet - 1, {w.row.milliWh, w.row.milliYen});
    }
    return true;
}

int64_t EnergyLedger::LogCount(const EnergyRow& row) const {
    const auto it = m_logCounts.find(RowKey(row));
    return it == m_logCounts.end() ? 0 : it->second;
}

int64_t EnergyLedger::WaitingCount(const EnergyRow& row) const {
    return std::count_if(m_unwritten.begin(), m_unwritten.end(),
                         [&row](const Waiting& w) { return RowKey(w.row) == RowKey(row); });
}

void EnergyLedger::RecoverPending(PendingFile pending) {
    if (pending.legacy) {
        if (pending.legacyLogSize != m_logSize) {
            return;  // that format cannot tell which of its rows the log holds
        }
        for (PendingRow& p : pending.rows) {
            p.count = LogCount(p.row);
        }
    }
    const HourKey now = HourKeyOf(m_clock.LocalNow());
    HourKey latest = EffectiveHour(m_clock.LocalNow());
    for (const PendingRow& p : pending.rows) {
        if (p.kind == PendingRow::Kind::kInProgress && !IsFarAhead(p.row.hour, now)) {
            latest = std::max(latest, p.row.hour);
        }
    }
    // Rows of the latest hour carry on as the hour in progress; the older
    // ones are finished and come before anything finished since.
    std::vector<Waiting> finished;
    m_pendingUnnumbered = std::any_of(pending.rows.begin(), pending.rows.end(), [](const auto& p) {
        return p.kind == PendingRow::Kind::kWaiting && p.count == 0;
    });
    for (const PendingRow& p : pending.rows) {
        const EnergyRow& row = p.row;
        const int64_t inLog = LogCount(row);
        if (p.kind == PendingRow::Kind::kWaiting) {
            if (p.count > 0 && inLog >= p.count) {
                continue;  // appended before the crash
            }
            finished.push_back({row, p.count});
        } else if (inLog > p.count) {
            continue;  // the hour ended and its row reached the log
        } else if (row.hour == latest) {
            m_hour.open = true;
            m_hour.key = latest;
            OutletHour& outlet = m_hour.outlets[static_cast<size_t>(row.outlet - 1)];
            outlet.measured = true;
            outlet.base += EnergyAmount{row.milliWh, row.milliYen};
            continue;
        } else {
            finished.push_back({row, 0});
        }
        m_totals.Add(DayOf(row.hour), row.outlet - 1, {row.milliWh, row.milliYen});
    }
    m_unwritten.insert(m_unwritten.begin(), finished.begin(), finished.end());
    if (!IsFarAhead(latest, now)) {
        m_lastHour = std::max(m_lastHour, latest);
    }
}

// Rows more than a day ahead of the clock neither pin the hour nor hold it.
HourKey EnergyLedger::EffectiveHour(const LocalTime& wall) const {
    const HourKey now = HourKeyOf(wall);
    HourKey key = now;
    if (!IsFarAhead(m_lastHour, now)) {
        key = std::max(key, m_lastHour);
    }
    if (m_hour.open && !IsFarAhead(m_hour.key, now)) {
        key = std::max(key, m_hour.key);
    }
    return key;
}

void EnergyLedger::Accumulate(int index, const Sample& sample, int64_t ms) {
    OutletHour& outlet = m_hour.outlets[static_cast<size_t>(index)];
    const int64_t wattMs = static_cast<int64_t>(sample.watts) * ms;
    outlet.wattMs += wattMs;
    const int32_t price = PriceForHour(m_tariff, m_hour.key, sample.price);  // one hour a piece
    outlet.milliYen += static_cast<double>(wattMs) * price / kWattMsPerKwhThousandth;
}

EnergyAmount EnergyLedger::HourAmount(int index) const {
    const OutletHour& outlet = m_hour.outlets[static_cast<size_t>(index)];
    EnergyAmount amount = outlet.base;
    amount.milliWh += (outlet.wattMs + kWattMsPerMilliWh / 2) / kWattMsPerMilliWh;
    amount.milliYen += RoundedMilliYen(outlet.milliYen);
    return amount;
}

void EnergyLedger::CloseHour(const LocalTime& wall) {
    if (!m_hour.open) {
        return;
    }
    for (int i = 0; i < kOutletCount; ++i) {
        if (!m_hour.outlets[static_cast<size_t>(i)].measured) {
            continue;
        }
        const EnergyAmount amount = HourAmount(i);
        m_unwritten.push_back({EnergyRow{m_hour.key, i + 1, amount.milliWh, amount.milliYen}, 0});
        m_totals.Add(DayOf(m_hour.key), i, amount);
    }
    const HourKey now = HourKeyOf(wall);
    if (!IsFarAhead(m_hour.key, now)) {
        m_lastHour = IsFarAhead(m_lastHour, now) ? m_hour.key : std::max(m_lastHour, m_hour.key);
    }
    m_hour = Hour{};
}

void EnergyLedger::EndHourIfPassed(int64_t now, const LocalTime& wall) {
    if (!m_hour.open) {
        return;
    }
    if (IsFarAhead(m_hour.key, HourKeyOf(wall))) {
        // The clock is back from a wrong date: that hour keeps what it got,
        // and the readings from now on go where the clock says.
        CloseHour(wall);
        Flush();
        return;
    }
    if (HourKeyOf(wall) <= m_hour.key) {
        return;  // same hour, or the clock went back: stay in the latest hour
    }
    // Every outlet still being read is settled up to the turn of the hour,
    // so the hour that ends gets its share of the interval in progress.
    const int64_t boundary = now - MsIntoHour(wall);
    for (int i = 0; i < kOutletCount; ++i) {
        Sample& s = m_samples[static_cast<size_t>(i)];
        if (s.valid && now - s.monoMs <= m_options.gapLimitMs && boundary > s.monoMs) {
            Accumulate(i, s, boundary - s.monoMs);
            s.monoMs = boundary;
        }
    }
    CloseHour(wall);
    Flush();
}

void EnergyLedger::OpenHourIfNone(const LocalTime& wall) {
    if (m_hour.open) {
        return;
    }
    m_hour = Hour{};
    m_hour.open = true;
    m_hour.key = EffectiveHour(wall);
    CountFrom(m_hour.key);
}

void EnergyLedger::Record(int index, int32_t watts, int32_t unitPrice) {
    if (index < 0 || index >= kOutletCount) {
        return;
    }
    const int64_t now = m_clock.MonotonicMs();
    const LocalTime wall = m_clock.LocalNow();
    EndHourIfPassed(now, wall);
    OpenHourIfNone(wall);
    RecordAt(index, watts, unitPrice, now);
    if (now - m_lastFlushMs >= m_options.flushIntervalMs) {
        Flush();
    }
}

void EnergyLedger::RecordAll(const std::array<int32_t, kOutletCount>& watts, int32_t unitPrice) {
    const int64_t now = m_clock.MonotonicMs();
    const LocalTime wall = m_clock.LocalNow();
    EndHourIfPassed(now, wall);
    OpenHourIfNone(wall);
    for (int i = 0; i < kOutletCount; ++i) {
        RecordAt(i, watts[static_cast<size_t>(i)], unitPrice, now);
    }
    if (now - m_lastFlushMs >= m_options.flushIntervalMs) {
        Flush();
    }
}

void EnergyLedger::RecordAt(int index, int32_t watts, int32_t unitPrice, int64_t now) {
    Sample& s = m_samples[static_cast<size_t>(index)];
    if (s.valid) {
        const int64_t ms = now - s.monoMs;
        if (ms > 0 && ms <= m_options.gapLimitMs) {
            Accumulate(index, s, ms);
        }
    }
    s = Sample{true, now, std::max(watts, int32_t{0}), unitPrice};
    m_hour.outlets[static_cast<size_t>(index)].measured = true;
}

void EnergyLedger::Tick() {
    const int64_t now = m_clock.MonotonicMs();
    EndHourIfPassed(now, m_clock.LocalNow());
    if (now - m_lastFlushMs >= m_options.flushIntervalMs) {
        Flush();
    }
}

// Each waiting row's count, from the log as last read: the rows of its hour
// and outlet there, the ones waiting before it, and itself.
void EnergyLedger::NumberWaitingRows() {
    std::map<int64_t, int64_t> seen;
    for (Waiting& w : m_unwritten) {
        w.inLogAt = LogCount(w.row) + ++seen[RowKey(w.row)];
    }
}

bool EnergyLedger::AppendUnwritten() {
    std::string bytes;
    if (m_logSize == 0) {
        bytes += kEnergyLogBom;
        bytes += kEnergyLogHeader;
    } else if (m_logEndsMidLine) {
        // Ends the line a crash (or a failed append) cut short, so the first
        // row stands on a line of its own and what is left of that line is
        // never read as a row.
        bytes += kEnergyLogCutLineEnd;
    }
    for (const Waiting& w : m_unwritten) {
        AppendEnergyRow(bytes, w.row);
    }
    if (!m_store.AppendLog(bytes)) {
        m_rescan = true;  // a part may have gone in: the next read tells which
        return false;
    }
    // New rows come in hours from these on (or the clock went back, and
    // CountFrom has the log read again): older counts are not needed.
    HourKey from = m_countsFrom;
    for (const Waiting& w : m_unwritten) {
        ++m_logCounts[RowKey(w.row)];
        from = std::max(from, w.row.hour);
    }
    if (m_hour.open) {
        from = std::min(from, m_hour.key);
    }
    if (from > m_countsFrom) {
        m_countsFrom = from;
        m_logCounts.erase(m_logCounts.begin(), m_logCounts.lower_bound(from * 10));
    }
    m_logSize += static_cast<int64_t>(bytes.size());
    m_logEndsMidLine = false;
    m_unwritten.clear();
    return true;
}

bool EnergyLedger::HourInProgress() const {
    return m_hour.open && std::any_of(m_hour.outlets.begin(), m_hour.outlets.end(),
                                      [](const OutletHour& o) { return o.measured; });
}

std::string EnergyLedger::PendingText() const {
    std::vector<PendingRow> rows;
    for (const Waiting& w : m_unwritten) {
        rows.push_back({PendingRow::Kind::kWaiting, w.inLogAt, w.row});
    }
    if (m_hour.open) {
        for (int i = 0; i < kOutletCount; ++i) {
            if (m_hour.outlets[static_cast<size_t>(i)].measured) {
                const EnergyAmount amount = HourAmount(i);
                const EnergyRow row{m_hour.key, i + 1, amount.milliWh, amount.milliYen};
                rows.push_back(
                    {PendingRow::Kind::kInProgress, LogCount(row) + WaitingCount(row), row});
            }
        }
    }
    return FormatPendingFile(rows);
}

void EnergyLedger::Flush() {
    m_lastFlushMs = m_clock.MonotonicMs();
    if (!m_logRead && !ReadLogAndPending()) {
        // A pending file of an earlier run may still wait for this log:
        // nothing is written until both have been read.
        SetWritable(false);
        return;
    }
    // A log changed behind our back (a spreadsheet saved it), or one that an
    // append failed on, is read again first: its tail and its rows decide
    // what goes in.
    bool logKnown = true;
    if (m_rescan || (!m_unwritten.empty() && m_store.LogSize() != m_logSize)) {
        logKnown = ScanLog();
    }
    bool ok = logKnown || m_unwritten.empty();
    if (logKnown && !m_unwritten.empty()) {
        NumberWaitingRows();
        // First into the pending file, so that an append cut short is
        // completed at the next start. Where that cannot be written, an
        // older one that holds rows never offered to the log has to go
        // first: after a crash it would bring them back although they went
        // in. Without either, the rows wait.
        if (!StorePending() && m_pendingUnnumbered && m_store.RemovePending()) {
            m_pendingUnnumbered = false;
        }
        ok = !m_pendingUnnumbered && AppendUnwritten();
    }
    ok = StorePending() && ok;
    SetWritable(ok);
}

bool EnergyLedger::StorePending() {
    if (m_unwritten.empty() && !HourInProgress()) {
        if (!m_store.RemovePending()) {
            return false;
        }
        m_pendingUnnumbered = false;
        return true;
    }
    if (!m_store.WritePending(PendingText())) {
        return false;
    }
    m_pendingUnnumbered = std::any_of(m_unwritten.begin(), m_unwritten.end(),
                                      [](const Waiting& w) { return w.inLogAt == 0; });
    return true;
}

void EnergyLedger::Close() {
    CloseHour(m_clock.LocalNow());
    Flush();
}

EnergyPeriods EnergyLedger::Periods(int index) const {
    if (index < 0 || index >= kOutletCount) {
        return {};
    }
    const int today = DayOf(EffectiveHour(m_clock.LocalNow()));
    EnergyPeriods p = m_totals.Periods(index, today);
    if (!m_hour.open || !m_hour.outlets[static_cast<size_t>(index)].measured) {
        return p;
    }
    const EnergyAmount amount = HourAmount(index);
    const int day = DayOf(m_hour.key);
    p.total += amount;
    if (day == today) {
        p.today += amount;
    } else if (day == PreviousDay(today)) {
        p.yesterday += amount;
    }
    if (MonthOf(day) == MonthOf(today) && day <= today) {
        p.thisMonth += amount;
    } else if (MonthOf(day) == PreviousMonth(MonthOf(today))) {
        p.lastMonth += amount;
    }
    return p;
}

}  // namespace mxt

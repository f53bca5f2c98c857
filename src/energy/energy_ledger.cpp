#include "energy/energy_ledger.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <utility>

namespace mxt {
namespace {

constexpr char kPendingSizeKey[] = "log-size=";
// One milli-watt-hour is 3600 watt-milliseconds; a thousandth of a yen at
// p yen per kWh is used by 3.6e6 / p watt-milliseconds.
constexpr int64_t kWattMsPerMilliWh = 3600;
constexpr double kWattMsPerKwhThousandth = 3.6e6;

int64_t RoundedMilliYen(double milliYen) {
    constexpr double kLimit = 9.0e18;
    return static_cast<int64_t>(std::llround(std::clamp(milliYen, -kLimit, kLimit)));
}

// The first line of a pending file: the log's size when it was written.
bool ParsePendingHeader(std::string_view& text, int64_t& logSize) {
    const size_t end = text.find('\n');
    if (end == std::string_view::npos) {
        return false;
    }
    std::string_view line = text.substr(0, end);
    text.remove_prefix(end + 1);
    if (!line.empty() && line.back() == '\r') {
        line.remove_suffix(1);
    }
    const std::string_view key = kPendingSizeKey;
    if (line.substr(0, key.size()) != key || line.size() == key.size()) {
        return false;
    }
    int64_t value = 0;
    for (char c : line.substr(key.size())) {
        if (c < '0' || c > '9' || value > std::numeric_limits<int64_t>::max() / 10 - 10) {
            return false;
        }
        value = value * 10 + (c - '0');
    }
    logSize = value;
    return true;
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
    m_logRead = false;
    m_lastFlushMs = m_clock.MonotonicMs();
    if (TryReadLog()) {
        Flush();  // recovered rows go out now; a stale pending file goes
    } else {
        SetWritable(false);
    }
}

bool EnergyLedger::TryReadLog() {
    std::string content;
    const StoredRead read = m_store.ReadLog(content);
    if (read == StoredRead::kFailed || read == StoredRead::kBusy) {
        return false;  // tried again later: a log not read is never appended to
    }
    m_totals.Clear();
    m_scan = ScanEnergyLog(content, [this](const EnergyRow& row) {
        m_totals.Add(DayOf(row.hour), row.outlet - 1, {row.milliWh, row.milliYen});
        m_lastHour = std::max(m_lastHour, row.hour);
    });
    // Rows finished while the log could not be read are not in it yet.
    for (const EnergyRow& row : m_unwritten) {
        m_totals.Add(DayOf(row.hour), row.outlet - 1, {row.milliWh, row.milliYen});
    }
    m_tailUnknown = !content.empty() && content.back() != '\n';
    m_logRead = true;
    RecoverPending(static_cast<int64_t>(content.size()));
    return true;
}

void EnergyLedger::RecoverPending(int64_t logSize) {
    std::string text;
    if (m_store.ReadPending(text) != StoredRead::kRead) {
        return;
    }
    std::string_view rest = text;
    int64_t recordedSize = -1;
    if (!ParsePendingHeader(rest, recordedSize) || recordedSize != logSize) {
        return;  // its rows reached the log already, or the log was changed since
    }
    std::vector<EnergyRow> rows;
    ScanEnergyLog(rest, [&rows](const EnergyRow& row) { rows.push_back(row); });
    if (rows.empty()) {
        return;
    }
    HourKey latest = std::max(m_lastHour, HourKeyOf(m_clock.LocalNow()));
    for (const EnergyRow& row : rows) {
        latest = std::max(latest, row.hour);
    }
    if (m_hour.open) {
        latest = std::max(latest, m_hour.key);
    }
    // Rows of the latest hour carry on as the hour in progress; the older
    // ones are finished and come before anything finished since.
    std::vector<EnergyRow> finished;
    for (const EnergyRow& row : rows) {
        if (row.hour == latest) {
            m_hour.open = true;
            m_hour.key = latest;
            OutletHour& outlet = m_hour.outlets[static_cast<size_t>(row.outlet - 1)];
            outlet.measured = true;
            outlet.base += EnergyAmount{row.milliWh, row.milliYen};
        } else {
            finished.push_back(row);
            m_totals.Add(DayOf(row.hour), row.outlet - 1, {row.milliWh, row.milliYen});
        }
    }
    m_unwritten.insert(m_unwritten.begin(), finished.begin(), finished.end());
    m_lastHour = latest;
}

HourKey EnergyLedger::EffectiveHour(const LocalTime& wall) const {
    HourKey key = std::max(HourKeyOf(wall), m_lastHour);
    if (m_hour.open) {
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

void EnergyLedger::CloseHour() {
    if (!m_hour.open) {
        return;
    }
    for (int i = 0; i < kOutletCount; ++i) {
        if (!m_hour.outlets[static_cast<size_t>(i)].measured) {
            continue;
        }
        const EnergyAmount amount = HourAmount(i);
        m_unwritten.push_back(EnergyRow{m_hour.key, i + 1, amount.milliWh, amount.milliYen});
        m_totals.Add(DayOf(m_hour.key), i, amount);
    }
    m_lastHour = std::max(m_lastHour, m_hour.key);
    m_hour = Hour{};
}

void EnergyLedger::EndHourIfPassed(int64_t now, const LocalTime& wall) {
    if (!m_hour.open || HourKeyOf(wall) <= m_hour.key) {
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
    CloseHour();
    Flush();
}

void EnergyLedger::OpenHourIfNone(const LocalTime& wall) {
    if (m_hour.open) {
        return;
    }
    m_hour = Hour{};
    m_hour.open = true;
    m_hour.key = EffectiveHour(wall);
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

bool EnergyLedger::AppendUnwritten() {
    if (m_unwritten.empty()) {
        return true;
    }
    std::string bytes;
    const int64_t size = m_store.LogSize();
    if (size == 0) {
        bytes += kEnergyLogBom;
        bytes += kEnergyLogHeader;
    } else if (m_tailUnknown) {
        // Ends the line a crash (or a failed append) cut short, so the first
        // row stands on a line of its own. The comma gives that line a field
        // too many or an empty one: what was cut from a row ("...,12.3" of
        // "...,12.345") can never read as a row.
        bytes += kEnergyLogCutLineEnd;
    }
    for (const EnergyRow& row : m_unwritten) {
        AppendEnergyRow(bytes, row);
    }
    if (!m_store.AppendLog(bytes)) {
        m_tailUnknown = true;  // a part may have gone in
        return false;
    }
    m_unwritten.clear();
    m_tailUnknown = false;
    return true;
}

std::string EnergyLedger::PendingText(int64_t logSize) const {
    std::string text = kPendingSizeKey + std::to_string(logSize) + "\r\n";
    for (const EnergyRow& row : m_unwritten) {
        AppendEnergyRow(text, row);
    }
    if (m_hour.open) {
        for (int i = 0; i < kOutletCount; ++i) {
            if (m_hour.outlets[static_cast<size_t>(i)].measured) {
                const EnergyAmount amount = HourAmount(i);
                AppendEnergyRow(text,
                                EnergyRow{m_hour.key, i + 1, amount.milliWh, amount.milliYen});
            }
        }
    }
    return text;
}

void EnergyLedger::Flush() {
    m_lastFlushMs = m_clock.MonotonicMs();
    if (!m_logRead && !TryReadLog()) {
        // A pending file of an earlier run may still wait for this log:
        // nothing is written until the log has been read.
        SetWritable(false);
        return;
    }
    bool ok = AppendUnwritten();
    bool anyOpen = false;
    for (const OutletHour& outlet : m_hour.outlets) {
        anyOpen = anyOpen || (m_hour.open && outlet.measured);
    }
    if (m_unwritten.empty() && !anyOpen) {
        ok = m_store.RemovePending() && ok;
    } else {
        ok = m_store.WritePending(PendingText(m_store.LogSize())) && ok;
    }
    SetWritable(ok);
}

void EnergyLedger::Close() {
    CloseHour();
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
    if (MonthOf(day) == MonthOf(today)) {
        p.thisMonth += amount;
    } else if (MonthOf(day) == PreviousMonth(MonthOf(today))) {
        p.lastMonth += amount;
    }
    return p;
}

}  // namespace mxt

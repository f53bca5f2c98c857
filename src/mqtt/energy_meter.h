// The energy totals published over MQTT: the ledger's totals, kept from
// ever going down.
//
// Home Assistant reads a total_increasing sensor that goes down as a new
// meter (a reset), and then counts the whole new value again: a false spike
// in its energy statistics. The ledger's totals can come out lower than what
// was published before when its files lost something (a power cut that ate
// the last write, a log removed or edited by hand). So every published total
// is the ledger's total plus an offset, and whenever that would be lower
// than the last published total the offset grows to make up the difference.
// The last published totals and the offsets are persisted (in the bridge's
// state file) before a total is published, so this holds across restarts.
//
// Amounts are milli-watt-hours.
#pragma once

#include <array>
#include <cstdint>
#include <string>

#include "common/product.h"

namespace mxt::mqtt {

using Totals = std::array<int64_t, kOutletCount>;

// How often the totals go out by default.
constexpr int kEnergyPublishIntervalMs = 60000;

class EnergyMeter {
public:
    // The persisted state: the totals last published and the offsets.
    EnergyMeter(const Totals& published, const Totals& offsets)
        : m_published(published), m_offsets(offsets) {}

    // The totals to publish for the ledger's `ledgerTotals` now; never lower
    // than any before. Persist Published() and Offsets() before publishing.
    const Totals& Advance(const Totals& ledgerTotals);

    const Totals& Published() const { return m_published; }
    const Totals& Offsets() const { return m_offsets; }

private:
    Totals m_published;
    Totals m_offsets;
};

// "12.345": milli-watt-hours as kWh with three decimals, rounded down, so a
// total that never goes down never shows a lower text either.
std::string KwhText(int64_t milliWh);

}  // namespace mxt::mqtt

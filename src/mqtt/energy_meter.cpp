/*
 * Raises the ledger's totals by per-outlet offsets so the published figures never drop, and
 * formats amounts as kWh text.
 */
#include "mqtt/energy_meter.h"

#include <cstdio>

namespace mxt::mqtt {

const Totals& EnergyMeter::Advance(const Totals& ledgerTotals) {
    for (size_t i = 0; i < m_published.size(); ++i) {
        const int64_t total = ledgerTotals[i] + m_offsets[i];
        if (total < m_published[i]) {
            // With 500 published, ledger 300 and offset 0, the offset becomes 200; a later ledger
            // total of 350 then publishes 550.
            m_offsets[i] += m_published[i] - total;  // carry on from where it was
        } else {
            m_published[i] = total;
        }
    }
    return m_published;
}

std::string KwhText(int64_t milliWh) {
    if (milliWh < 0) {
        milliWh = 0;
    }
    const int64_t wh = milliWh / 1000;
    char text[32];
    std::snprintf(text, sizeof text, "%lld.%03lld", static_cast<long long>(wh / 1000),
                  static_cast<long long>(wh % 1000));
    return text;
}

}  // namespace mxt::mqtt

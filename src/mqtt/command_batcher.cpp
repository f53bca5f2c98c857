/*
 * Moves commands from a waiting list to a bare in-flight count, so Settle credits the whole batch
 * to one outcome.
 */
#include "mqtt/command_batcher.h"

namespace mxt::mqtt {

void CommandBatcher::Add(const OutletCommand& command) {
    ++m_counts.received;
    m_waiting.push_back(command);
}

int32_t CommandBatcher::Preview(int32_t pattern) const {
    for (const OutletCommand& c : m_waiting) {
        // Outlet 1 is bit 0: from pattern 5, outlet 2 on gives 7, then outlet 1 off gives 6.
        const int32_t bit = 1 << (c.outlet - 1);
        pattern = c.on ? (pattern | bit) : (pattern & ~bit);
    }
    return pattern;
}

int32_t CommandBatcher::Take(int32_t pattern) {
    pattern = Preview(pattern);
    m_inFlight += m_waiting.size();
    m_waiting.clear();
    return pattern;
}

void CommandBatcher::Settle(bool accepted) {
    (accepted ? m_counts.applied : m_counts.failed) += m_inFlight;
    m_inFlight = 0;
}

void CommandBatcher::RejectWaiting() {
    m_counts.rejected += m_waiting.size();
    m_waiting.clear();
}

}  // namespace mxt::mqtt

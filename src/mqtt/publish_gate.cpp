/*
 * Compares the caller's clock with the time of the last run, to send now or hold back. Nothing
 * here keeps a timer: what is held back goes out only through a later Poll or Due, which the owner
 * has to call. No lock is taken, so calls must not overlap.
 */
#include "mqtt/publish_gate.h"

#include <algorithm>

namespace mxt::mqtt {

void PublishGate::Offer(const std::string& topic, const std::string& value, int64_t now) {
    Slot& slot = m_slots[topic];
    if (slot.everSent && value == slot.sent) {
        slot.hasWaiting = false;  // back to what was sent: nothing to say
        return;
    }
    // With an interval of 1000 and a send at 5000, a change at 5400 waits and Poll sends it from
    // 6000 on.
    if (!slot.everSent || now - slot.sentAt >= m_intervalMs) {
        slot.sent = value;
        slot.everSent = true;
        slot.sentAt = now;
        slot.hasWaiting = false;
        m_publish(topic, value);
        return;
    }
    slot.waiting = value;
    slot.hasWaiting = true;
}

void PublishGate::Poll(int64_t now) {
    for (auto& [topic, slot] : m_slots) {
        if (slot.hasWaiting && now - slot.sentAt >= m_intervalMs) {
            slot.sent = slot.waiting;
            slot.sentAt = now;
            slot.hasWaiting = false;
            m_publish(topic, slot.sent);
        }
    }
}

void PublishGate::Drop(const std::string& topic) {
    const auto it = m_slots.find(topic);
    if (it != m_slots.end()) {
        it->second.hasWaiting = false;
    }
}

int64_t PublishGate::NextDue() const {
    int64_t due = kNothingDue;
    for (const auto& entry : m_slots) {
        if (entry.second.hasWaiting) {
            due = std::min(due, entry.second.sentAt + m_intervalMs);
        }
    }
    return due;
}

bool RateLimit::Request(int64_t now) {
    if (!m_ran || now - m_ranAt >= m_intervalMs) {
        m_ran = true;
        m_ranAt = now;
        m_kept = false;
        return true;
    }
    m_kept = true;
    return false;
}

bool RateLimit::Due(int64_t now) {
    if (!m_kept || now - m_ranAt < m_intervalMs) {
        return false;
    }
    m_kept = false;
    // Counted from this run, not from when it was due, so two runs stay a full interval apart.
    m_ranAt = now;
    return true;
}

}  // namespace mxt::mqtt

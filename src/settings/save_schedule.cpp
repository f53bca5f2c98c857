/*
 * Holds at most one due time, set by a change or a failed save and cleared when taken. Stopping is
 * final, because Start acts only in the waiting state.
 */
#include "settings/save_schedule.h"

#include <algorithm>
#include <utility>

#include "common/tick_clock.h"

namespace mxt {

SaveSchedule::SaveSchedule(Clock clock, int32_t delayMs)
    : m_clock(std::move(clock)), m_delayMs(delayMs) {}

void SaveSchedule::Start() {
    if (m_state == State::kWaiting) {
        m_state = State::kRunning;
    }
}

void SaveSchedule::Stop() {
    m_state = State::kStopped;
    m_dueAt.reset();
}

void SaveSchedule::Changed() {
    if (m_state != State::kRunning) {
        return;
    }
    const uint32_t due = m_clock() + static_cast<uint32_t>(m_delayMs);
    // An earlier due time stays: later changes join the save already planned.
    if (!m_dueAt || TicksSince(*m_dueAt, due) < 0) {
        m_dueAt = due;
    }
}

int32_t SaveSchedule::MsUntilDue() const {
    if (m_state != State::kRunning || !m_dueAt) {
        return -1;
    }
    // An overdue save is raised to 0, because -1 means none is pending and TakeDue accepts exactly
    // 0.
    return std::max<int32_t>(0, TicksSince(m_clock(), *m_dueAt));
}

bool SaveSchedule::TakeDue() {
    if (MsUntilDue() != 0) {
        return false;
    }
    m_dueAt.reset();
    return true;
}

void SaveSchedule::Saved(bool ok) {
    if (m_state != State::kRunning) {
        return;
    }
    if (ok) {
        m_retryMs = kFirstRetryMs;
        return;
    }
    if (!m_dueAt) {
        m_dueAt = m_clock() + static_cast<uint32_t>(m_retryMs);
    }
    // Failures in a row wait 1, 2, 4, 8, 16, 32 and then 60 seconds; a success resets this.
    m_retryMs = std::min(m_retryMs * 2, kMaxRetryMs);
}

}  // namespace mxt

/*
 * Keeps one record per ticket so that other threads can look up or wait for its outcome. Issue
 * creates it as pending, Settle ends it and wakes all waiters, and Wait sleeps until that, its
 * deadline or a stop condition. One mutex guards the records and the wake counter.
 */
#include "strip/ticket_book.h"

#include <chrono>

namespace mxt {
namespace {

// Enough for every waiter: a ticket is waited for a few seconds at most,
// and far fewer changes than this are made meanwhile.
constexpr size_t kRecordsKept = 4096;

}  // namespace

Ticket TicketBook::Issue(Cause cause, int32_t askedMask) {
    std::lock_guard<std::mutex> hold(m_lock);
    // Counting starts at 1, which leaves 0 free to mean no ticket.
    const Ticket ticket = ++m_last;
    ChangeRecord& record = m_records[ticket];
    record.ticket = ticket;
    record.cause = cause;
    record.askedMask = askedMask;
    // Tickets rise, so begin() is the oldest, dropped even if still pending: ticket 4097 pushes
    // out ticket 1.
    while (m_records.size() > kRecordsKept) {
        m_records.erase(m_records.begin());
    }
    return ticket;
}

bool TicketBook::Settle(Ticket ticket, ChangeOutcome outcome, int32_t confirmedMask,
                        ChangeRecord& ended) {
    {
        std::lock_guard<std::mutex> hold(m_lock);
        const auto it = m_records.find(ticket);
        if (it == m_records.end() || it->second.outcome != ChangeOutcome::Pending) {
            return false;
        }
        it->second.outcome = outcome;
        it->second.confirmedMask = confirmedMask;
        ended = it->second;
    }
    m_settled.notify_all();
    return true;
}

ChangeRecord TicketBook::Look(Ticket ticket) const {
    std::lock_guard<std::mutex> hold(m_lock);
    const auto it = m_records.find(ticket);
    return it == m_records.end() ? ChangeRecord{} : it->second;
}

ChangeRecord TicketBook::Wait(Ticket ticket, int timeoutMs,
                              const std::function<bool()>& stop) const {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    const auto ended = [this, ticket] {
        const auto it = m_records.find(ticket);
        // A forgotten or unknown ticket counts as ended; record() then returns a blank one with
        // ticket 0 and outcome Pending.
        return it == m_records.end() || it->second.outcome != ChangeOutcome::Pending;
    };
    const auto record = [this, ticket] {
        const auto it = m_records.find(ticket);
        return it == m_records.end() ? ChangeRecord{} : it->second;
    };
    std::unique_lock<std::mutex> hold(m_lock);
    for (;;) {
        if (ended()) {
            return record();
        }
        // Taken before `stop` is asked: a wake that comes meanwhile is seen.
        const uint64_t wakes = m_wakes;
        if (stop) {
            // Unlocked so that `stop` may take its time or call this book without deadlock.
            hold.unlock();
            const bool stopped = stop();
            hold.lock();
            if (stopped) {
                return record();
            }
        }
        if (!m_settled.wait_until(hold, deadline, [&] { return ended() || m_wakes != wakes; })) {
            return record();  // the time is up
        }
    }
}

void TicketBook::WakeWaiters() const {
    {
        std::lock_guard<std::mutex> hold(m_lock);
        // Counted under the lock, so the wake cannot fall between a waiter's check and its sleep.
        ++m_wakes;
    }
    m_settled.notify_all();
}

}  // namespace mxt

// The outcomes of the strip's changes, for whoever waits on a ticket on
// another thread (the control channel's client threads). The strip issues
// and settles tickets on the user-interface thread; Wait may be called on
// any thread, and the book outlives the strip if a waiter still holds it.
#pragma once

#include <condition_variable>
#include <cstdint>
#include <functional>
#include <map>
#include <mutex>

#include "strip/strip_types.h"

namespace mxt {

class TicketBook {
public:
    Ticket Issue(Cause cause, int32_t askedMask);
    // Ends a ticket; a ticket ends once, later calls change nothing. False
    // when it had ended already (or was never issued).
    bool Settle(Ticket ticket, ChangeOutcome outcome, int32_t confirmedMask, ChangeRecord& ended);
    // The record as it stands (outcome Pending until settled).
    ChangeRecord Look(Ticket ticket) const;
    // Waits until the ticket has ended, `timeoutMs` passed or `stop` returns
    // true; returns the record then. `stop` is looked at first and whenever
    // WakeWaiters is called, not in steps: whoever makes it true calls
    // WakeWaiters afterwards.
    ChangeRecord Wait(Ticket ticket, int timeoutMs, const std::function<bool()>& stop) const;
    // Every waiter looks at its `stop` again.
    void WakeWaiters() const;

private:
    mutable std::mutex m_lock;
    mutable std::condition_variable m_settled;
    mutable uint64_t m_wakes = 0;  // WakeWaiters calls, under m_lock
    Ticket m_last = 0;
    // Records of the last tickets; older ones are forgotten.
    std::map<Ticket, ChangeRecord> m_records;
};

}  // namespace mxt

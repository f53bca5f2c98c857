/*
 * Feeds the strip's snapshots to the rule engine, sends the engine's requests back to the strip as
 * changes, and turns what was switched into event rows. Evaluate drives the first half: ViewOf
 * builds the engine's input and Ask submits each request. ChangeEnded closes the circle by telling
 * the engine which outlets were confirmed before Log and LogLines produce rows. Both entries
 * finish with NoteLatches, and they share two memories: m_lastConfirmed survives a lost link,
 * while m_known becomes -1 when a change gets no answer.
 */
#include "strip/strip_automation.h"

#include <algorithm>
#include <utility>

namespace mxt {
namespace {

constexpr int32_t kAllOutlets = (1 << kOutletCount) - 1;

}  // namespace

SwitchCause SwitchCauseOf(Cause cause) {
    switch (cause) {
        case Cause::Menu:
            return SwitchCause::kMenu;
        case Cause::Control:
            return SwitchCause::kControl;
        case Cause::Mqtt:
            return SwitchCause::kMqtt;
        case Cause::RestoreAtStart:
            return SwitchCause::kRestore;
        case Cause::Reconnect:
            return SwitchCause::kReconnect;
        case Cause::Exit:
        // Release shares a log cause with Exit, so the mapping does not reverse: CauseOf turns
        // kExit into Exit.
        case Cause::Release:
            return SwitchCause::kExit;
        case Cause::EndOfSession:
            return SwitchCause::kSessionEnd;
        case Cause::Schedule:
            return SwitchCause::kSchedule;
        case Cause::Standby:
            return SwitchCause::kStandby;
        case Cause::Trip:
            return SwitchCause::kTrip;
        case Cause::Timer:
            return SwitchCause::kTimer;
    }
    return SwitchCause::kMenu;
}

Cause CauseOf(SwitchCause cause) {
    switch (cause) {
        case SwitchCause::kStandby:
            return Cause::Standby;
        case SwitchCause::kTrip:
            return Cause::Trip;
        case SwitchCause::kTimer:
            return Cause::Timer;
        case SwitchCause::kMenu:
            return Cause::Menu;
        case SwitchCause::kControl:
            return Cause::Control;
        case SwitchCause::kMqtt:
            return Cause::Mqtt;
        case SwitchCause::kRestore:
            return Cause::RestoreAtStart;
        case SwitchCause::kReconnect:
            return Cause::Reconnect;
        case SwitchCause::kExit:
            return Cause::Exit;
        case SwitchCause::kSessionEnd:
            return Cause::EndOfSession;
        case SwitchCause::kSchedule:
            break;
    }
    return Cause::Schedule;
}

StripAutomation::StripAutomation(Controller& controller, RuleEngine& engine, AutomationClock& clock,
                                 EventLog* log)
    : m_controller(controller), m_engine(engine), m_clock(clock), m_log(log) {
    // Starts from the latches the engine already holds, so the first NoteLatches reports only what
    // changed since. The hook comes last, once they are filled.
    for (int i = 0; i < kOutletCount; ++i) {
        m_latches[static_cast<size_t>(i)] = m_engine.Tripped(i + 1);
    }
    m_controller.SetRules(this);
}

StripAutomation::~StripAutomation() {
    m_controller.SetRules(nullptr);
}

int32_t StripAutomation::FilterRestore(int32_t mask) {
    // Bits above outlet 6 are cut before the narrowing cast: -1 becomes 63.
    return m_engine.FilterRestore(static_cast<uint8_t>(mask & kAllOutlets));
}

StripView StripAutomation::ViewOf(const StripSnapshot& snapshot) const {
    StripView view;
    view.linkUp = snapshot.connection == Connection::Connected;
    view.releasing = snapshot.releasing;
    // A mask of -1 has every bit set and would read as all outlets on, so the last confirmed
    // states stand in until this link confirms something.
    const int32_t confirmed =
        snapshot.confirmedMask >= 0 ? snapshot.confirmedMask : m_lastConfirmed;
    for (int i = 0; i < kOutletCount; ++i) {
        OutletView& outlet = view.outlets[static_cast<size_t>(i)];
        outlet.commanded = snapshot.On(i);
        outlet.confirmed = ((confirmed >> i) & 1) != 0;
        const auto& reading = snapshot.readings[static_cast<size_t>(i)];
        outlet.readingLive = reading.has_value();
        outlet.watts = reading ? reading->watts : 0;
    }
    return view;
}

void StripAutomation::Evaluate() {
    const StripSnapshot snapshot = m_controller.Snapshot();
    if (snapshot.confirmedMask >= 0) {
        m_lastConfirmed = snapshot.confirmedMask;
    }
    // The worker gives the commanded states back to a strip that answers
    // again on its own, with no change of anyone's. What the strip did
    // meanwhile is not known, so every outlet it was asked on again gets its
    // line, and every one that differs from what was known.
    if (m_wasLost && snapshot.connection == Connection::Connected && snapshot.confirmedMask >= 0) {
        // Passing the confirmed mask as `also` adds rows for outlets that are on but unchanged.
        // With m_known 5 and 6 confirmed, 5 ^ 6 = 3 and 3 | 6 = 7, so outlets 1 to 3 get rows,
        // outlet 1 as off.
        LogLines(SwitchCause::kReconnect, snapshot.confirmedMask, snapshot.confirmedMask,
                 snapshot.confirmedMask);
    }
    m_wasLost = snapshot.connection == Connection::LinkLost;
    // Emptied before the requests are asked, because Ask puts a switch-off back into m_offsWaiting
    // when it is refused as pending again.
    std::vector<RuleRequest> requests = std::exchange(m_offsWaiting, {});
    for (const RuleRequest& request : m_engine.Update(ViewOf(snapshot))) {
        // A new request for an outlet replaces one still waiting.
        requests.erase(
            std::remove_if(requests.begin(), requests.end(),
                           [&](const RuleRequest& r) { return r.outlet == request.outlet; }),
            requests.end());
        requests.push_back(request);
    }
    for (const RuleRequest& request : requests) {
        Ask(request);
    }
    NoteLatches();
}

void StripAutomation::Ask(const RuleRequest& request) {
    // Read afresh for each request, since one taken earlier in the same pass may have changed the
    // commanded states.
    const StripSnapshot snapshot = m_controller.Snapshot();
    const int bit = 1 << (request.outlet - 1);
    if (snapshot.releasing || snapshot.connection == Connection::NotConnected) {
        return;  // every outlet goes off, or none is on a strip
    }
    if (!request.on && (snapshot.commandedMask & bit) == 0) {
        return;  // off already, or kept off for a lost strip
    }
    // Change takes the states of all outlets, so the others are carried over as commanded.
    // Switching outlet 3 off from 5 gives bit 4 and 5 & ~4 = 1.
    const int32_t wanted =
        request.on ? (snapshot.commandedMask | bit) : (snapshot.commandedMask & ~bit);
    const ChangeResult result = m_controller.Change(StatesOf(wanted), CauseOf(request.cause));
    if (result.ticket == 0) {
        if (!request.on && result.refusal == Refusal::Pending) {
            m_offsWaiting.push_back(request);  // off always wins: asked again
        }
        return;
    }
    if (m_acted) {
        m_acted(request);
    }
}

void StripAutomation::ChangeEnded(const ChangeRecord& record) {
    if (record.outcome == ChangeOutcome::Confirmed || record.outcome == ChangeOutcome::Overtaken) {
        for (int i = 0; i < kOutletCount; ++i) {
            const bool asked = ((record.askedMask >> i) & 1) != 0;
            const bool confirmed = ((record.confirmedMask >> i) & 1) != 0;
            // After Overtaken the two masks may differ; an outlet is noted only where they agree.
            // Asked 3 and confirmed 1 skips outlet 2 and notes the other five, those staying off
            // included.
            if (asked == confirmed) {
                m_engine.NoteConfirmed(i + 1, asked, SwitchCauseOf(record.cause));
            }
        }
        if (record.confirmedMask >= 0) {
            m_lastConfirmed = record.confirmedMask;
        }
    }
    Log(record);
    NoteLatches();
}

void StripAutomation::Log(const ChangeRecord& record) {
    if (record.outcome == ChangeOutcome::Refused || record.outcome == ChangeOutcome::Pending) {
        return;  // never sent: nothing was switched
    }
    const bool answered = record.outcome != ChangeOutcome::Failed && record.confirmedMask >= 0;
    LogLines(SwitchCauseOf(record.cause), record.askedMask, answered ? record.confirmedMask : -1);
}

void StripAutomation::LogLines(SwitchCause cause, int32_t asked, int32_t confirmed, int32_t also) {
    // With nothing known, each outlet gets a row, since any of them may have switched.
    const int32_t changed = m_known < 0 ? kAllOutlets : (((asked ^ m_known) | also) & kAllOutlets);
    if ((m_log != nullptr || m_switched) && changed != 0) {
        // One time reading for the whole change, so its rows carry the same time.
        const int64_t utcMs = m_clock.UtcMs();
        const LocalTime local = m_clock.LocalNow();
        for (int i = 0; i < kOutletCount; ++i) {
            if (((changed >> i) & 1) == 0) {
                continue;
            }
            const Confirmed state = confirmed < 0                 ? Confirmed::kNone
                                    : ((confirmed >> i) & 1) != 0 ? Confirmed::kOn
                                                                  : Confirmed::kOff;
            const SwitchEvent event =
                MakeSwitchEvent(utcMs, local, i + 1, cause, ((asked >> i) & 1) != 0, state);
            if (m_log != nullptr) {
                m_log->Append(event);
            }
            if (m_switched) {
                m_switched(event);
            }
        }
        if (m_logged) {
            m_logged();
        }
    }
    // Runs even when no row was wanted, so the next comparison starts from here. After -1 the next
    // change gives rows for all six.
    m_known = confirmed;
}

void StripAutomation::NoteLatches() {
    bool changed = false;
    // No early exit: each latch must be copied, or a second change would be reported again on the
    // next call. Several changes still give one callback.
    for (int i = 0; i < kOutletCount; ++i) {
        const bool tripped = m_engine.Tripped(i + 1);
        changed = changed || tripped != m_latches[static_cast<size_t>(i)];
        m_latches[static_cast<size_t>(i)] = tripped;
    }
    if (changed && m_latchChanged) {
        m_latchChanged();
    }
}

}  // namespace mxt

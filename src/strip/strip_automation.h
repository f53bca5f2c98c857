// The outlets' own rules and the event log, hooked to the strip's one owner
// so that every front-end (the Windows program, the Linux bridge) behaves
// alike: the rule engine is evaluated after each batch of readings and about
// once a second, its requests go to the strip's entry for changes with their
// cause, and every switch by whomever is written to the event log with its
// cause, what was asked and what the strip confirmed (and told to whoever
// publishes it further, such as MQTT).
//
// Off always wins: a rule's switch-off that the strip cannot take now (a
// change is on its way) is asked again at every evaluation until the strip
// takes it; a rule's ON that is refused is dropped. A tripped outlet stays
// off through a restore at start and a reconnection (FilterRestore).
//
// Everything here runs on the strip's thread.
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <vector>

#include "automation/automation_clock.h"
#include "automation/event_log.h"
#include "automation/rule_engine.h"
#include "strip/controller.h"

namespace mxt {

// The event log's cause of a change.
SwitchCause SwitchCauseOf(Cause cause);
// The strip's cause of a rule's request.
Cause CauseOf(SwitchCause cause);

class StripAutomation final : public IStripRules {
public:
    // Hooks itself to `controller` as its rules (the front-end keeps its own
    // observer). `log` may be null (no event log).
    StripAutomation(Controller& controller, RuleEngine& engine, AutomationClock& clock,
                    EventLog* log);
    ~StripAutomation() override;
    StripAutomation(const StripAutomation&) = delete;
    StripAutomation& operator=(const StripAutomation&) = delete;

    // Rows went to the event log (or wait for it there): for a window that
    // shows them. Told once per change or reconnection, after its rows.
    void OnLogged(std::function<void()> logged) { m_logged = std::move(logged); }
    // A trip's latch was set or cleared: the front-end stores the latches.
    void OnLatchChanged(std::function<void()> stored) { m_latchChanged = std::move(stored); }
    // A rule acted (its request was taken by the strip): for a balloon.
    void OnRuleActed(std::function<void(const RuleRequest&)> told) { m_acted = std::move(told); }
    // Every row the event log is given, as it is given (MQTT's switch
    // events); also without a log.
    void OnSwitchEvent(std::function<void(const SwitchEvent&)> told) {
        m_switched = std::move(told);
    }

    // IStripRules
    int32_t FilterRestore(int32_t mask) override;
    void Evaluate() override;
    void ChangeEnded(const ChangeRecord& record) override;

private:
    StripView ViewOf(const StripSnapshot& snapshot) const;
    void Ask(const RuleRequest& request);
    void Log(const ChangeRecord& record);
    // A line per outlet `asked` switched from what was known, and per outlet
    // in `also`; `confirmed` -1 when the strip did not answer.
    void LogLines(SwitchCause cause, int32_t asked, int32_t confirmed, int32_t also = 0);
    void NoteLatches();

    Controller& m_controller;
    RuleEngine& m_engine;
    AutomationClock& m_clock;
    EventLog* m_log;
    std::function<void()> m_logged;
    std::function<void()> m_latchChanged;
    std::function<void(const RuleRequest&)> m_acted;
    std::function<void(const SwitchEvent&)> m_switched;
    // Rule switch-offs the strip has not taken yet, asked again.
    std::vector<RuleRequest> m_offsWaiting;
    // What the strip was last known to have (-1 unknown): a change's lines
    // are the outlets it asked otherwise.
    int32_t m_known = -1;
    // The last state the outlets were confirmed in, kept through a lost
    // link (a timer counts on through a short loss).
    int32_t m_lastConfirmed = 0;
    bool m_wasLost = false;
    std::array<bool, kOutletCount> m_latches{};
};

}  // namespace mxt

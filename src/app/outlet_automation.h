// The program's outlet rules and event log: the rules and the trips' latches
// from the settings file, the event log beside it (and the energy log), the
// hook into the strip (strip_automation.h), the latch written back whenever
// it changes, the texts of what a rule did for a balloon, and each row of the
// log for whoever publishes it further.
//
// Portable (the window only calls Evaluate once a second and shows the
// balloons); user-interface thread only.
#pragma once

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "automation/automation_clock.h"
#include "automation/event_log.h"
#include "automation/rule_engine.h"
#include "automation/rules_ini.h"
#include "settings/settings_storage.h"
#include "strip/controller.h"
#include "strip/strip_automation.h"

namespace mxt {

class OutletAutomation {
public:
    OutletAutomation(Controller& controller, SettingsStorage& storage, AutomationClock& clock);
    ~OutletAutomation();
    OutletAutomation(const OutletAutomation&) = delete;
    OutletAutomation& operator=(const OutletAutomation&) = delete;

    // Reads the rules from `settingsFilePath` and hooks them to the strip,
    // before the start's connection (its restore leaves tripped outlets
    // off). Returns what could not be read, for the user (once). Once.
    std::vector<std::string> Open(const std::string& settingsFilePath);

    // Rows went to the event log: for the history window.
    void OnEventLogged(std::function<void()> logged) { m_logged = std::move(logged); }

    // A rule's switch-off the user should be told of (standby, trip): the
    // balloon's text, once per event.
    void OnNotice(std::function<void(const std::string& text)> notice) {
        m_notice = std::move(notice);
    }

    // Every row of the event log as it is written (for MQTT's switch events).
    void OnSwitch(std::function<void(const SwitchEvent& event)> told) {
        m_switched = std::move(told);
    }

    // New rules from the user (the automation window, a control request):
    // in force at once, and stored in the settings file with the latches in
    // force, every other line of the file kept. False when they could not be
    // stored (the file cannot be read or written); they are in force all the
    // same, for this run, and the caller tells the user.
    bool ChangeRules(const StripRules& rules);
    // The same for this run only, nothing stored: a run that may not write
    // the settings file (it could not be read at start).
    void UseRules(const StripRules& rules) { m_engine.SetRules(rules); }

    const RuleEngine& Engine() const { return m_engine; }
    EventLog* Log() { return m_log.get(); }
    const std::string& EventLogPath() const { return m_logPath; }
    // The latch could not be written to the settings file.
    bool LatchUnsaved() const { return m_latchUnsaved; }

private:
    void StoreLatches();
    // The file's rules (or `rules`, when given) with the latches in force.
    bool Store(const StripRules* rules);

    Controller& m_controller;
    SettingsStorage& m_storage;
    AutomationClock& m_clock;
    RuleEngine m_engine;
    std::string m_settingsPath;
    std::string m_logPath;
    std::unique_ptr<EnergyStore> m_store;
    std::unique_ptr<EventLog> m_log;
    std::unique_ptr<StripAutomation> m_hook;
    std::function<void(const std::string&)> m_notice;
    std::function<void(const SwitchEvent&)> m_switched;
    bool m_latchUnsaved = false;
    std::function<void()> m_logged;
};

// The balloon's text for a rule's request; empty for one not told.
std::string RuleNoticeText(const RuleRequest& request);

}  // namespace mxt

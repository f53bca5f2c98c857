/*
 * Ties the rule engine to the settings file, the event log and the strip. Open loads rules and
 * latches into the engine, then builds the log and the hook, whose callbacks lead back here: a
 * latch change rewrites the settings file, while log rows, rule actions and switch events go on to
 * the listeners that are set. Open has to come before anything is stored, because Store fails
 * while the settings path is empty.
 */
#include "app/outlet_automation.h"

#include "energy/energy_store.h"
#include "resources/ui_texts.h"

namespace mxt {

OutletAutomation::OutletAutomation(Controller& controller, SettingsStorage& storage,
                                   AutomationClock& clock)
    : m_controller(controller), m_storage(storage), m_clock(clock), m_engine(clock) {}

// Members are destroyed in reverse order of declaration, so the hook goes before the log, the
// store and the engine it works with.
OutletAutomation::~OutletAutomation() = default;

std::vector<std::string> OutletAutomation::Open(const std::string& settingsFilePath) {
    std::vector<std::string> problems;
    // An existing hook means Open has already run; a second call changes nothing and reports no
    // problems.
    if (m_hook) {
        return problems;
    }
    m_settingsPath = settingsFilePath;
    RulesSettings settings;
    if (!ReadRulesFile(m_storage, settingsFilePath, settings, problems)) {
        problems.push_back(settingsFilePath);
    }
    m_engine.SetRules(settings.rules);
    for (int n = 1; n <= kOutletCount; ++n) {
        // Outlets count from 1 and the array from 0, so outlet 3 takes tripped[2]. The hook does
        // not exist yet, so loading the latches cannot trigger StoreLatches.
        m_engine.SetTripped(n, settings.tripped[static_cast<size_t>(n - 1)]);
    }
    m_logPath = EventLogPathFor(settingsFilePath);
    m_store = MakeFileEnergyStore(m_logPath);
    m_log = std::make_unique<EventLog>(*m_store);
    m_log->Open();  // a log that cannot be read now is tried again at every row
    m_hook = std::make_unique<StripAutomation>(m_controller, m_engine, m_clock, m_log.get());
    m_hook->OnLatchChanged([this] { StoreLatches(); });
    m_hook->OnLogged([this] {
        // Looked up at each event, so a listener may be set after Open or taken away again.
        if (m_logged) {
            m_logged();
        }
    });
    m_hook->OnRuleActed([this](const RuleRequest& request) {
        const std::string text = RuleNoticeText(request);
        if (!text.empty() && m_notice) {
            m_notice(text);
        }
    });
    m_hook->OnSwitchEvent([this](const SwitchEvent& event) {
        if (m_switched) {
            m_switched(event);
        }
    });
    return problems;
}

void OutletAutomation::StoreLatches() {
    m_latchUnsaved = !Store(nullptr);
}

bool OutletAutomation::ChangeRules(const StripRules& rules) {
    m_engine.SetRules(rules);
    const bool stored = Store(&rules);
    // Store writes the latches along with the rules, so a success also settles an earlier failed
    // latch write; a failure leaves the flag as it was.
    if (stored) {
        m_latchUnsaved = false;
    }
    return stored;
}

bool OutletAutomation::Store(const StripRules* rules) {
    RulesSettings settings;
    std::vector<std::string> ignored;
    // The file as it is now (the user may have edited it): its rules unless
    // new ones are given, with the latches in force.
    if (m_settingsPath.empty() || !ReadRulesFile(m_storage, m_settingsPath, settings, ignored)) {
        // Without a successful read nothing is written, so the file's contents are not replaced by
        // defaults.
        return false;
    }
    if (rules != nullptr) {
        settings.rules = *rules;
    }
    for (int n = 1; n <= kOutletCount; ++n) {
        settings.tripped[static_cast<size_t>(n - 1)] = m_engine.Tripped(n);
    }
    return WriteRulesFile(m_storage, m_settingsPath, settings);
}

std::string RuleNoticeText(const RuleRequest& request) {
    if (request.on) {
        return "";
    }
    // Only trips and standby have a text; another cause yields null and so an empty string.
    const char* why = request.cause == SwitchCause::kTrip      ? text::kTripNotice
                      : request.cause == SwitchCause::kStandby ? text::kStandbyNotice
                                                               : nullptr;
    if (why == nullptr) {
        return "";
    }
    return std::string(text::kOutletWord) + std::to_string(request.outlet) + why;
}

}  // namespace mxt

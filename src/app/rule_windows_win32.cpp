/*
 * Creates the history and automation windows on first use and supplies them with data through
 * callbacks that read the automation object. The window objects are kept after closing, and later
 * calls open the same ones again. The automation object is held by reference and used in the
 * destructor, so it must outlive this one.
 */
#include "app/rule_windows.h"

#include <utility>

#include "controls/history_rows.h"

namespace mxt {

RuleWindows::RuleWindows(OutletAutomation& automation,
                         std::function<bool(const StripRules&)> change)
    : m_automation(automation), m_change(std::move(change)) {
    m_automation.OnEventLogged([this] {
        if (m_history) {
            m_history->RowsWritten();  // nothing is read while it is closed
        }
    });
}

RuleWindows::~RuleWindows() {
    // The registered lambda holds this; left in place, the next logged row would call into a
    // destroyed object.
    m_automation.OnEventLogged(nullptr);
}

void RuleWindows::OpenHistory() {
    if (!m_history) {
        m_history = std::make_unique<CDlgHistory>(
            [this] {
                CDlgHistory::Rows rows;
                // The log is null until the automation's Open has run; the window then gets no
                // rows.
                if (EventLog* log = m_automation.Log()) {
                    rows.events = log->Newest(kHistoryRowLimit);
                }
                rows.logPath = m_automation.EventLogPath();
                return rows;
            },
            nullptr);
    }
    m_history->Open();
}

void RuleWindows::OpenAutomation() {
    if (!m_rules) {
        // With no change callback set, the second lambda returns false, the answer for rules that
        // were not stored.
        m_rules = std::make_unique<CDlgAutomation>(
            [this] {
                CDlgAutomation::View view;
                const RuleEngine& engine = m_automation.Engine();
                view.rules = engine.Rules();
                for (int n = 1; n <= kOutletCount; ++n) {
                    view.status[static_cast<size_t>(n - 1)] = engine.Status(n);
                }
                return view;
            },
            [this](const StripRules& rules) { return m_change && m_change(rules); }, nullptr);
    }
    m_rules->Open();
}

void RuleWindows::Close() {
    for (Dialog* window :
         {static_cast<Dialog*>(m_history.get()), static_cast<Dialog*>(m_rules.get())}) {
        // The pointer is null for a window never asked for, the handle for one that is not open
        // now.
        if (window != nullptr && window->hwnd() != nullptr) {
            window->EndDialog(IDCANCEL);
        }
    }
}

}  // namespace mxt

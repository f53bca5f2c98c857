// The program's windows over its outlet rules and event log: "履歴" (the
// log's newest switches, read again when rows are written while it is
// shown) and "自動化..." (the rules and their states; OK puts edited rules in
// force and stores them, or, in a run whose settings file could not be read
// at start, keeps them for this run only and says so), both opened from the
// tray menu and brought to the front when open already.
#pragma once

#include <memory>

#include "app/outlet_automation.h"
#include "controls/dlg_automation.h"
#include "controls/dlg_history.h"

namespace mxt {

class RuleWindows {
public:
    explicit RuleWindows(OutletAutomation& automation);
    ~RuleWindows();
    RuleWindows(const RuleWindows&) = delete;
    RuleWindows& operator=(const RuleWindows&) = delete;

    // `storing` false: the settings file could not be read at start, and
    // this run saves nothing over it.
    void SetStoring(bool storing) { m_storing = storing; }

    void OpenHistory();
    void OpenAutomation();
    // Closes whichever is open (the program ends).
    void Close();

private:
    OutletAutomation& m_automation;
    bool m_storing = true;
    std::unique_ptr<CDlgHistory> m_history;
    std::unique_ptr<CDlgAutomation> m_rules;
};

}  // namespace mxt

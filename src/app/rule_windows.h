// The program's windows over its outlet rules and event log: "履歴" (the
// log's newest switches, read again when rows are written while it is
// shown) and "自動化..." (the rules and their states; OK hands edited rules
// to the program, which puts them in force and stores them when this run
// may write the settings file, and the window says when they were not
// stored), both opened from the tray menu and brought to the front when open
// already.
#pragma once

#include <functional>
#include <memory>

#include "app/outlet_automation.h"
#include "controls/dlg_automation.h"
#include "controls/dlg_history.h"

namespace mxt {

class RuleWindows {
public:
    // `change`: the rules in force at once; true when they were stored too.
    RuleWindows(OutletAutomation& automation, std::function<bool(const StripRules&)> change);
    ~RuleWindows();
    RuleWindows(const RuleWindows&) = delete;
    RuleWindows& operator=(const RuleWindows&) = delete;

    void OpenHistory();
    void OpenAutomation();
    // Closes whichever is open (the program ends).
    void Close();

private:
    OutletAutomation& m_automation;
    std::function<bool(const StripRules&)> m_change;
    std::unique_ptr<CDlgHistory> m_history;
    std::unique_ptr<CDlgAutomation> m_rules;
};

}  // namespace mxt

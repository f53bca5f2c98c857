/*
 * Drives the rule-editing window from two copies of each outlet's field texts: m_opened, the texts
 * of the rules last taken over, and m_fields, the current ones. An outlet counts as edited when
 * the two differ, which decides both what a refresh may overwrite and what OK parses. The controls
 * show one outlet at a time, so their text must be stored into m_fields before m_outlet changes or
 * the texts are compared on OK. The timer, showing and restoring all lead to Refresh, which
 * updates unedited fields first and then the table.
 */
#include "controls/dlg_automation.h"

#include <commctrl.h>

#include <iterator>
#include <utility>

#include "resources/resource.h"
#include "resources/ui_texts.h"
#include "ui/message_box.h"

namespace mxt {
namespace {

constexpr UINT_PTR kRefreshTimer = 1;

// Column widths in dialog units, so they scale with the dialog's font.
constexpr int kColumnWidthsDu[] = {46, 100, 118, 92, 90};
// OnInitDialog indexes both arrays with columns 0 to kRuleCellCount, so their sizes must match the
// table exactly.
static_assert(std::size(kColumnWidthsDu) == 1 + kRuleCellCount);
static_assert(std::size(text::kAutomationColumns) == 1 + kRuleCellCount);

// Each field: its control and its place in OutletRuleFields.
struct FieldBinding {
    RuleField field;
    int id;
    // A pointer to member lets PanelFields and ShowFields copy in either direction with the same
    // loop.
    std::string OutletRuleFields::*text;
};
// A rule field without a row here would be neither read nor shown, and FieldId would send its
// errors to the schedules box.
constexpr FieldBinding kFields[] = {
    {RuleField::kSchedules, IDC_AUTO_SCHEDULES, &OutletRuleFields::schedules},
    {RuleField::kStandbyWatts, IDC_AUTO_STANDBY_WATTS, &OutletRuleFields::standbyWatts},
    {RuleField::kStandbyMinutes, IDC_AUTO_STANDBY_MINUTES, &OutletRuleFields::standbyMinutes},
    {RuleField::kTripWatts, IDC_AUTO_TRIP_WATTS, &OutletRuleFields::tripWatts},
    {RuleField::kTripSeconds, IDC_AUTO_TRIP_SECONDS, &OutletRuleFields::tripSeconds},
    {RuleField::kTimerMinutes, IDC_AUTO_TIMER_MINUTES, &OutletRuleFields::timerMinutes},
};

int FieldId(RuleField field) {
    for (const FieldBinding& f : kFields) {
        if (f.field == field) {
            return f.id;
        }
    }
    return IDC_AUTO_SCHEDULES;
}

}  // namespace

CDlgAutomation::CDlgAutomation(Source source, Apply apply, HWND owner, UINT refreshMs)
    : Dialog(IDD_AUTOMATION, owner),
      m_source(std::move(source)),
      m_apply(std::move(apply)),
      m_refreshMs(refreshMs) {}

bool CDlgAutomation::OnInitDialog() {
    Dialog::OnInitDialog();
    m_table = ListView(GetDlgItem(m_hwnd, IDC_AUTO_TABLE));
    m_table.SetReportStyle(true);
    for (int column = 0; column <= kRuleCellCount; ++column) {
        m_table.AddColumn(text::kAutomationColumns[column], kColumnWidthsDu[column]);
    }
    const View view = m_source ? m_source() : View{};
    // Selecting a row from code raises the same notification as a click; the flag keeps it from
    // being taken for the user's choice.
    m_filling = true;
    for (int n = 1; n <= kOutletCount; ++n) {
        m_table.AddRow(text::kOutletWord + std::to_string(n));
        const size_t i = static_cast<size_t>(n - 1);
        m_opened[i] = FieldsOf(view.rules[i]);
        m_fields[i] = m_opened[i];
    }
    // Forgets the texts of an earlier opening; otherwise Refresh would take the new table's empty
    // cells for already written ones.
    m_shown = {};
    m_outlet = 1;
    m_table.SelectRow(0);
    m_filling = false;
    // Must come before Refresh, which compares the controls with m_opened: controls still empty
    // could pass for an edit.
    ShowFields();
    Refresh();
    RunTimer(true);
    SetFocus(m_table.hwnd());
    return false;  // the focus is set: on the table
}

void CDlgAutomation::RunTimer(bool run) {
    if (run) {
        // Setting a timer id that is already running replaces that timer, so repeated calls do not
        // add up.
        SetTimer(m_hwnd, kRefreshTimer, m_refreshMs, nullptr);
    } else {
        KillTimer(m_hwnd, kRefreshTimer);
    }
}

void CDlgAutomation::Refresh() {
    if (m_hwnd == nullptr || !m_source) {
        return;
    }
    // Rules and states come from one reading, so a row never mixes two moments.
    const View view = m_source();
    FollowRulesInForce(view.rules);
    for (int row = 0; row < kOutletCount; ++row) {
        const size_t i = static_cast<size_t>(row);
        for (int column = 0; column <= kRuleCellCount; ++column) {
            const std::string cell = column == 0
                                         ? text::kOutletWord + std::to_string(row + 1)
                                         : RuleCellText(column - 1, view.rules[i], view.status[i]);
            std::string& shown = m_shown[i][static_cast<size_t>(column)];
            if (cell != shown) {  // unchanged cells are not rewritten: no flicker
                shown = cell;
                m_table.SetCell(row, column, cell);
            }
        }
    }
}

OutletRuleFields CDlgAutomation::PanelFields() const {
    OutletRuleFields fields;
    for (const FieldBinding& f : kFields) {
        fields.*f.text = GetItem(f.id).GetText();
    }
    return fields;
}

void CDlgAutomation::StoreFields() {
    m_fields[static_cast<size_t>(m_outlet - 1)] = PanelFields();
}

void CDlgAutomation::FollowRulesInForce(const StripRules& rules) {
    for (int n = 1; n <= kOutletCount; ++n) {
        const size_t i = static_cast<size_t>(n - 1);
        OutletRuleFields inForce = FieldsOf(rules[i]);
        // Compared as texts: rules that read the same in the fields need no update.
        if (inForce == m_opened[i]) {
            continue;
        }
        const bool shown = n == m_outlet;
        // For the outlet on show the controls hold the newest text; its m_fields entry is only as
        // recent as the last StoreFields.
        if (!((shown ? PanelFields() : m_fields[i]) == m_opened[i])) {
            continue;  // the user's edit stays (and is what OK applies)
        }
        // Both copies move together, so the outlet still counts as unedited. With "30" opened and
        // "45" now in force, an untouched "30" becomes "45" in both; a typed "20" was skipped
        // above, and m_opened stays "30", so it remains an edit.
        m_opened[i] = inForce;
        m_fields[i] = std::move(inForce);
        if (shown) {
            ShowFields();
        }
    }
}

void CDlgAutomation::ShowFields() {
    const OutletRuleFields& fields = m_fields[static_cast<size_t>(m_outlet - 1)];
    for (const FieldBinding& f : kFields) {
        GetItem(f.id).SetText(fields.*f.text);
    }
    GetItem(IDC_AUTO_GROUP)
        .SetText(text::kOutletWord + std::to_string(m_outlet) + text::kRulesOfOutlet);
}

void CDlgAutomation::SelectOutlet(int outlet) {
    if (m_hwnd == nullptr || outlet < 1 || outlet > kOutletCount) {
        return;
    }
    if (outlet != m_outlet) {
        // Order matters: StoreFields files the controls' text under the old m_outlet, and
        // ShowFields then overwrites the controls with the new outlet's.
        StoreFields();
        m_outlet = outlet;
        ShowFields();
    }
    // After a click the row is already selected; this moves the selection when the call comes from
    // code, as in OnOK.
    if (m_table.SelectedRow() != outlet - 1) {
        m_filling = true;
        m_table.SelectRow(outlet - 1);
        m_filling = false;
    }
}

bool CDlgAutomation::OnNotifyMessage(const NMHDR& header, LRESULT& result) {
    if (header.idFrom == IDC_AUTO_TABLE && header.code == LVN_ITEMCHANGED && !m_filling) {
        const auto& change = reinterpret_cast<const NMLISTVIEW&>(header);
        // Moving from row 0 to row 2 also notifies about row 0 losing the selection; only the row
        // gaining it counts, here item 2, outlet 3.
        if ((change.uNewState & LVIS_SELECTED) != 0 && (change.uOldState & LVIS_SELECTED) == 0) {
            SelectOutlet(change.iItem + 1);
        }
        result = 0;
        return true;
    }
    return Dialog::OnNotifyMessage(header, result);
}

void CDlgAutomation::OnOK() {
    StoreFields();
    // Read afresh, so outlets left untouched keep even a change made since the last refresh.
    const View view = m_source ? m_source() : View{};
    // Edits gather in this copy, so an error in a later outlet leaves nothing half applied.
    StripRules rules = view.rules;
    bool changed = false;
    for (int n = 1; n <= kOutletCount; ++n) {
        const size_t i = static_cast<size_t>(n - 1);
        if (m_fields[i] == m_opened[i]) {
            continue;  // untouched: the rules in force stay
        }
        FieldProblem problem;
        if (!ParseRuleFields(n, m_fields[i], rules[i], problem)) {
            // Brings the faulty outlet's texts into the controls first, as the field selected
            // below belongs to whichever outlet is on show.
            SelectOutlet(n);
            const HWND field = GetDlgItem(m_hwnd, FieldId(problem.field));
            ShowMessageBox(problem.message, MB_OK | MB_ICONWARNING, m_hwnd);
            SetFocus(field);
            // Selects the whole text, so typing replaces it.
            SendMessageW(field, EM_SETSEL, 0, -1);
            return;
        }
        // Compares parsed rules, not texts: an edit that amounts to the same rules does not call
        // m_apply.
        changed = changed || !(rules[i] == view.rules[i]);
    }
    if (changed && m_apply && !m_apply(rules)) {
        ShowMessageBox(text::kRulesNotSaved, MB_OK | MB_ICONWARNING, m_hwnd);
    }
    EndDialog(IDOK);
}

LRESULT CDlgAutomation::WindowProc(UINT msg, WPARAM wParam, LPARAM lParam) {
    switch (msg) {
        case WM_TIMER:
            if (wParam == kRefreshTimer) {
                Refresh();
                return 0;
            }
            break;
        case WM_SHOWWINDOW:
            // Hidden, the table is not read; shown again, at once.
            RunTimer(wParam != FALSE);
            if (wParam != FALSE) {
                Refresh();
            }
            break;
        // Minimising arrives as a size change, not as WM_SHOWWINDOW, so the timer is stopped here
        // as well.
        case WM_SIZE:
            if (wParam == SIZE_MINIMIZED) {
                RunTimer(false);
            } else if (wParam == SIZE_RESTORED) {
                RunTimer(true);
                Refresh();
            }
            break;
        default:
            break;
    }
    return Dialog::WindowProc(msg, wParam, lParam);
}

void CDlgAutomation::OnDestroy() {
    // Stopped before the base class handles the destruction, while m_hwnd still names the window.
    RunTimer(false);
    Dialog::OnDestroy();
}

}  // namespace mxt

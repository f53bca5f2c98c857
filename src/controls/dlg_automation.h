// CDlgAutomation: the automation window "自動化" (dialog 134). A table of the
// six outlets, each with its rules in force and their states at a glance
// (rule_status_text.h), read again about once a second while the window is
// shown (and not at all while it is hidden or minimised); under it the
// rules of the outlet selected in the table, to edit (rule_fields.h):
// schedules as lines, the standby cut-off, the trip, the auto-off timer.
//
// Each outlet's fields keep what was typed while another outlet is
// selected; the fields of an outlet nobody has edited follow its rules in
// force (changed meanwhile by mxt52ctl, say). OK reads the fields of every
// outlet whose fields were changed (the others keep the rules in force,
// whoever set them): the first field that does not read is named in a
// message box, selected, and nothing is applied; otherwise the new rules go
// to the owner's Apply at once, and when it answers that they could not be
// saved a box says so (they are in force for this run). Then the window
// closes. Cancel, Escape and the close box close it with nothing applied.
//
// Modeless: Open creates the window (or brings the open one to the front,
// with what is typed there).
#pragma once

#include <windows.h>

#include <array>
#include <functional>
#include <string>

#include "automation/rule_engine.h"
#include "common/product.h"
#include "controls/rule_fields.h"
#include "controls/rule_status_text.h"
#include "ui/dialog.h"
#include "ui/list_view.h"

namespace mxt {

class CDlgAutomation : public Dialog {
public:
    struct View {
        StripRules rules{};
        std::array<OutletRuleStatus, kOutletCount> status{};
    };
    using Source = std::function<View()>;
    // Puts the rules in force; true when they were also saved.
    using Apply = std::function<bool(const StripRules&)>;

    static constexpr UINT kRefreshMs = 1000;

    CDlgAutomation(Source source, Apply apply, HWND owner, UINT refreshMs = kRefreshMs);

    bool Open() { return OpenModeless(); }
    // Reads the source and rewrites the table's cells whose text changed.
    void Refresh();

    // Row 0..5 (outlets 1..6), column 0 (the name) .. kRuleCellCount.
    std::string CellText(int row, int column) const { return m_table.CellText(row, column); }
    // The outlet (1..6) whose rules the fields show.
    int SelectedOutlet() const { return m_outlet; }
    void SelectOutlet(int outlet);

protected:
    bool OnInitDialog() override;
    bool OnNotifyMessage(const NMHDR& header, LRESULT& result) override;
    void OnOK() override;
    LRESULT WindowProc(UINT msg, WPARAM wParam, LPARAM lParam) override;
    void OnDestroy() override;

private:
    OutletRuleFields PanelFields() const;
    void StoreFields();
    // Rules changed elsewhere (mxt52ctl) reach the fields of every outlet
    // the user has not edited.
    void FollowRulesInForce(const StripRules& rules);
    void ShowFields();
    void RunTimer(bool run);

    Source m_source;
    Apply m_apply;
    UINT m_refreshMs;
    ListView m_table;
    int m_outlet = 1;
    bool m_filling = false;
    // What each outlet's fields held when the window opened, and hold now.
    std::array<OutletRuleFields, kOutletCount> m_opened{};
    std::array<OutletRuleFields, kOutletCount> m_fields{};
    std::array<std::array<std::string, 1 + kRuleCellCount>, kOutletCount> m_shown{};
};

}  // namespace mxt

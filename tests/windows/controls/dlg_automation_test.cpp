// The automation window: the table of a fixture's rules and states, each
// outlet's fields kept while another is selected, OK handing over every
// changed outlet (and only on a whole, valid entry: an invalid one is named
// and changes nothing), a box when the rules could not be saved, the table
// read while shown only, and one window brought to the front.
#include <windows.h>

#include <commctrl.h>

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "common/utf.h"
#include "controls/dlg_automation.h"
#include "modeless_window.h"
#include "resources/resource.h"
#include "ui/app.h"
#include "ui/message_box.h"

namespace mxt::test {
namespace {

// Pumping between short sleeps lets the window's timers run on this thread while the time passes.
// One long Sleep would hold their messages back.
void PumpFor(int ms) {
    const DWORD end = GetTickCount() + static_cast<DWORD>(ms);
    // The signed difference stays right when the tick count wraps to 0: with `end` at 5 and the
    // count still at 0xFFFFFFFB it gives 10, so the loop goes on.
    while (static_cast<LONG>(end - GetTickCount()) > 0) {
        Pump();
        Sleep(5);
    }
}

// A text that does not parse marks the test as failed but still returns an entry, so the test runs
// on with whatever the parser left in it.
ScheduleEntry Entry(const char* text) {
    ScheduleEntry e;
    EXPECT_TRUE(ParseScheduleEntry(text, e)) << text;
    return e;
}

// Index n holds outlet n+1. Outlets 2 and 5 have no rules and the others one kind each, so a value
// in the wrong row or column stands out.
CDlgAutomation::View Fixture() {
    CDlgAutomation::View v;
    v.rules[0].schedules = {Entry("on 07:30 mon-fri"), Entry("off 23:00 daily")};
    v.status[0].hasNextSwitch = true;
    // 4 January 2027 is a Monday, which fits the mon-fri schedule and gives the 月 in the table's
    // text.
    v.status[0].nextSwitch = LocalTime{2027, 1, 4, 7, 30, 0, 0};
    v.status[0].nextSwitchOn = true;
    v.rules[2].trip = {900, 3};
    v.status[2].trip = RuleState::kTripped;
    v.rules[3].standby = {5, 10};
    v.status[3].standby = RuleState::kCounting;
    // 581 of the rule's 600 seconds are left, shown as 9:41.
    v.status[3].standbyRemainingMs = 581000;
    v.rules[5].timerMinutes = 30;
    v.status[5].timer = RuleState::kArmed;
    return v;
}

class AutomationWindowTest : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(InitCommonControlsOnce()); }
    // A failed ASSERT leaves a test early, perhaps with the window still open. It is closed here,
    // and what is still queued is handled while the members exist.
    void TearDown() override {
        if (window.hwnd() != nullptr) {
            window.EndDialog(IDCANCEL);
        }
        Pump();
    }

    // The zeroed buffer makes a missing control read as an empty string. Text beyond 1023
    // characters is cut off.
    std::string Text(int id) const {
        wchar_t buffer[1024] = {};
        GetDlgItemTextW(window.hwnd(), id, buffer, 1024);
        return Narrow(buffer);
    }
    // Replaces the field's whole text. Windows sends no EN_CHANGE when a multi-line edit control's
    // text is set this way, so an edit there has to be noticed by other means.
    void Type(int id, const std::string& text) {
        SetDlgItemTextW(window.hwnd(), id, Widen(text).c_str());
    }
    // As the user does: a click or an arrow key on the table's row.
    void ChooseRow(int row) {
        // Rows count from 0, so row 2 is outlet 3. The mask names the bits to change, and the list
        // view notifies its parent before the call returns.
        LVITEMW item{};
        item.stateMask = LVIS_SELECTED | LVIS_FOCUSED;
        item.state = LVIS_SELECTED | LVIS_FOCUSED;
        SendDlgItemMessageW(window.hwnd(), IDC_AUTO_TABLE, LVM_SETITEMSTATE,
                            static_cast<WPARAM>(row), reinterpret_cast<LPARAM>(&item));
        Pump();
    }
    // Sends what a clicked button sends its parent, so the handler has run on return. The pump
    // then handles anything it posted.
    void Press(int id) {
        SendMessageW(window.hwnd(), WM_COMMAND, MAKEWPARAM(id, BN_CLICKED),
                     reinterpret_cast<LPARAM>(GetDlgItem(window.hwnd(), id)));
        Pump();
    }

    // Stands for the rules in force. The window gets a copy at each read, so a test that changes
    // this plays another front-end.
    CDlgAutomation::View view = Fixture();
    int reads = 0;
    // What the apply callback answers. With false the rules still go into `view`, as when they are
    // in force but could not be written.
    bool saves = true;
    std::vector<StripRules> applied;
    std::vector<std::string> boxes;
    // Answers each box with OK at once and keeps its text. A real modal box would wait for a click
    // and hang the test.
    ScopedMessageBoxHook hook{[this](const MessageBoxRequest& box) {
        boxes.push_back(box.text);
        return IDOK;
    }};
    // Declared last, so it is built after the members its callbacks use and destroyed before them.
    CDlgAutomation window{[this] {
                              ++reads;
                              return view;
                          },
                          [this](const StripRules& rules) {
                              applied.push_back(rules);
                              view.rules = rules;
                              return saves;
                          },
                          nullptr, 20};
};

TEST_F(AutomationWindowTest, TheTableShowsEachOutletsRulesAndTheirStates) {
    ASSERT_TRUE(window.Open());
    Pump();
    EXPECT_EQ(window.GetText(), "自動化");
    // Columns are the outlet, then schedules, standby, trip and timer. The name takes column 0,
    // which is why the loop below runs up to and including kRuleCellCount.
    const std::vector<std::vector<std::string>> rows = {
        {"コンセント1", "1/4(月) 07:30 ON (2件)", "なし", "なし", "なし"},
        {"コンセント2", "なし", "なし", "なし", "なし"},
        {"コンセント3", "なし", "なし", "900 W超 3秒: 遮断中", "なし"},
        {"コンセント4", "なし", "5 W以下 10分: あと 9:41", "なし", "なし"},
        {"コンセント5", "なし", "なし", "なし", "なし"},
        {"コンセント6", "なし", "なし", "なし", "30分: 監視中"},
    };
    for (int row = 0; row < kOutletCount; ++row) {
        for (int column = 0; column <= kRuleCellCount; ++column) {
            EXPECT_EQ(window.CellText(row, column), rows[row][column]) << row << "," << column;
        }
    }
    // The counting standby moves on with the engine.
    view.status[3].standbyRemainingMs = 580000;
    window.Refresh();
    EXPECT_EQ(window.CellText(3, 2), "5 W以下 10分: あと 9:40");

    // Opening selects the first outlet without any click. Outlets count from 1 here, table rows
    // from 0.
    EXPECT_EQ(window.SelectedOutlet(), 1);
    EXPECT_EQ(Text(IDC_AUTO_GROUP), "コンセント1の規則");
    EXPECT_EQ(Text(IDC_AUTO_SCHEDULES), "on 07:30 mon-fri\r\noff 23:00 daily");
    ChooseRow(2);
    EXPECT_EQ(window.SelectedOutlet(), 3);
    EXPECT_EQ(Text(IDC_AUTO_GROUP), "コンセント3の規則");
    EXPECT_EQ(Text(IDC_AUTO_SCHEDULES), "");
    EXPECT_EQ(Text(IDC_AUTO_TRIP_WATTS), "900");
    EXPECT_EQ(Text(IDC_AUTO_TRIP_SECONDS), "3");
    EXPECT_EQ(Text(IDC_AUTO_STANDBY_WATTS), "");
    EXPECT_EQ(Text(IDC_AUTO_TIMER_MINUTES), "");
}

TEST_F(AutomationWindowTest, OkHandsOverEveryChangedOutletAndTheOthersAsTheyAreInForce) {
    ASSERT_TRUE(window.Open());
    Pump();
    ChooseRow(2);  // outlet 3: the trip rule removed, a timer added
    Type(IDC_AUTO_TRIP_WATTS, "");
    Type(IDC_AUTO_TRIP_SECONDS, "");
    Type(IDC_AUTO_TIMER_MINUTES, "15");
    ChooseRow(4);  // outlet 5: schedules and a standby cut-off
    // The blank line between the two entries is skipped, not refused: two schedules are expected,
    // and the reopened window shows them without the gap.
    Type(IDC_AUTO_SCHEDULES, "on 18:00 sat,sun\r\n\r\noff 23:30 daily");
    Type(IDC_AUTO_STANDBY_WATTS, "8");
    Type(IDC_AUTO_STANDBY_MINUTES, "20");
    ChooseRow(2);
    EXPECT_EQ(Text(IDC_AUTO_TIMER_MINUTES), "15") << "what was typed stays with its outlet";
    // Meanwhile another front-end changed outlet 6: not the window's to undo.
    view.rules[5].timerMinutes = 45;

    Press(IDOK);
    ASSERT_EQ(applied.size(), 1u);
    // Built from a new fixture because the apply callback has already overwritten `view.rules`
    // with the result under test.
    StripRules expected = Fixture().rules;
    // Emptying both trip fields removes the rule; it does not count as a missing number.
    expected[2].trip = TripRule{};
    expected[2].timerMinutes = 15;
    expected[4].schedules = {Entry("on 18:00 sat,sun"), Entry("off 23:30 daily")};
    expected[4].standby = {8, 20};
    expected[5].timerMinutes = 45;
    EXPECT_EQ(applied[0], expected);
    EXPECT_TRUE(boxes.empty());
    EXPECT_EQ(window.hwnd(), nullptr) << "taken: the window closes";

    ASSERT_TRUE(window.Open());  // opens on the rules in force
    Pump();
    ChooseRow(4);
    EXPECT_EQ(Text(IDC_AUTO_SCHEDULES), "on 18:00 sat,sun\r\noff 23:30 daily");
    Press(IDOK);
    EXPECT_EQ(applied.size(), 1u) << "nothing changed: nothing handed over";
    EXPECT_EQ(window.hwnd(), nullptr);
}

TEST_F(AutomationWindowTest, RulesChangedElsewhereReachTheFieldsNobodyEdited) {
    ASSERT_TRUE(window.Open());
    Pump();
    ChooseRow(3);  // outlet 4: the user edits its timer
    Type(IDC_AUTO_TIMER_MINUTES, "7");
    ChooseRow(0);
    // Meanwhile mxt52ctl changes outlets 1 (shown, untouched) and 4 (edited).
    view.rules[0].timerMinutes = 9;
    // Outlet 4 was edited in its timer alone, yet this change to its standby rule must not get in:
    // an edited outlet is kept and handed over whole, so 5 W stays and 6 W is lost.
    view.rules[3].standby = {6, 10};
    window.Refresh();
    EXPECT_EQ(Text(IDC_AUTO_TIMER_MINUTES), "9") << "untouched: follows the rules in force";
    EXPECT_EQ(Text(IDC_AUTO_SCHEDULES), "on 07:30 mon-fri\r\noff 23:00 daily");
    ChooseRow(3);
    EXPECT_EQ(Text(IDC_AUTO_TIMER_MINUTES), "7") << "what the user typed stays";
    EXPECT_EQ(Text(IDC_AUTO_STANDBY_WATTS), "5");

    Press(IDOK);
    ASSERT_EQ(applied.size(), 1u);
    EXPECT_EQ(applied[0][0].timerMinutes, 9);
    EXPECT_EQ(applied[0][3].timerMinutes, 7);
    EXPECT_EQ(applied[0][3].standby, (StandbyRule{5, 10})) << "the edited outlet is the user's";
}

TEST_F(AutomationWindowTest, AnInvalidEntryIsNamedAndNothingIsHandedOver) {
    ASSERT_TRUE(window.Open());
    Pump();
    ChooseRow(1);  // outlet 2: a valid change
    Type(IDC_AUTO_TIMER_MINUTES, "5");
    ChooseRow(3);  // outlet 4: minutes missing
    // The 5 W stay in the other field, so this is half a rule, which is an error, while two empty
    // fields mean no rule.
    Type(IDC_AUTO_STANDBY_MINUTES, "");
    // Outlet 1 is on show when OK is pressed, so the window itself has to switch to the outlet at
    // fault.
    ChooseRow(0);
    Press(IDOK);
    EXPECT_TRUE(applied.empty()) << "nothing is half-applied";
    ASSERT_EQ(boxes.size(), 1u);
    // rfind from position 0 returns 0 when the text begins with this, so wording after it may
    // change freely.
    EXPECT_EQ(boxes[0].rfind("コンセント4の「待機電力カットの分」を入れてください。", 0), 0u)
        << boxes[0];
    ASSERT_NE(window.hwnd(), nullptr) << "the window stays for a correction";
    EXPECT_EQ(window.SelectedOutlet(), 4) << "the outlet with the field is shown";
    EXPECT_EQ(GetFocus(), GetDlgItem(window.hwnd(), IDC_AUTO_STANDBY_MINUTES));

    Type(IDC_AUTO_STANDBY_MINUTES, "10");
    // The minutes are mended first, leaving the schedule as the one error; its time lacks the
    // two-digit form that is accepted below.
    Type(IDC_AUTO_SCHEDULES, "on 7:3 mon");
    Press(IDOK);
    ASSERT_EQ(boxes.size(), 2u);
    EXPECT_EQ(boxes[1].rfind("コンセント4の「スケジュール」の 1 行目を読めません。", 0), 0u)
        << boxes[1];
    EXPECT_TRUE(applied.empty());

    Type(IDC_AUTO_SCHEDULES, "on 07:03 mon");
    Press(IDOK);
    ASSERT_EQ(applied.size(), 1u);
    // Outlet 2's edit has outlasted both refusals.
    EXPECT_EQ(applied[0][1].timerMinutes, 5);
    EXPECT_EQ(applied[0][3].schedules, std::vector<ScheduleEntry>{Entry("on 07:03 mon")});
}

TEST_F(AutomationWindowTest, RulesThatCouldNotBeSavedAreSaidSo) {
    saves = false;
    ASSERT_TRUE(window.Open());
    Pump();
    Type(IDC_AUTO_TIMER_MINUTES, "60");
    Press(IDOK);
    ASSERT_EQ(applied.size(), 1u) << "in force all the same";
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(boxes[0],
              "自動化の規則は今回の実行中は有効ですが、設定ファイルに保存できませんでした。"
              "次回の起動では元の規則に戻ります。");
    EXPECT_EQ(window.hwnd(), nullptr);
}

TEST_F(AutomationWindowTest, TheTableIsReadWhileShownOnly) {
    ASSERT_TRUE(window.Open());
    PumpFor(300);
    // 300 ms leave room for about 15 reads. Asking for 4 allows for coarse timers and a busy
    // machine.
    EXPECT_GE(reads, 4) << "every 20 ms here";
    window.Show(SW_HIDE);
    Pump();
    // Counted after the pump, so a read already queued when the window was hidden does not spoil
    // the comparison.
    const int hidden = reads;
    PumpFor(300);
    EXPECT_EQ(reads, hidden) << "hidden: not read";
    window.Show(SW_SHOW);
    Pump();
    EXPECT_GT(reads, hidden) << "shown again: read at once";
    PumpFor(300);
    EXPECT_GE(reads, hidden + 4);
}

TEST_F(AutomationWindowTest, OpenedAgainItComesToTheFrontWithWhatWasTyped) {
    ASSERT_TRUE(window.Open());
    Pump();
    const HWND first = window.hwnd();
    Type(IDC_AUTO_TIMER_MINUTES, "12");
    // The second Open must not load the rules again, or the typed 12 would be lost.
    ASSERT_TRUE(window.Open());
    Pump();
    EXPECT_EQ(window.hwnd(), first);
    EXPECT_EQ(WindowsOfThisProcess("自動化"), 1) << "no second copy";
    EXPECT_EQ(Text(IDC_AUTO_TIMER_MINUTES), "12");
    Press(IDCANCEL);
    EXPECT_EQ(window.hwnd(), nullptr);
    EXPECT_TRUE(applied.empty()) << "cancelled: nothing handed over";
}

}  // namespace
}  // namespace mxt::test

// The history window over a fixture event log: its rows newest first in the
// window's words, read again when rows are written while it is shown (once
// for several, and not at all while it is hidden or closed), and one window
// that comes to the front when opened again.
#include <windows.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <string>

#include "../host/temp_folder.h"
#include "automation/event_log.h"
#include "controls/dlg_history.h"
#include "controls/history_rows.h"
#include "energy/energy_store.h"
#include "modeless_window.h"
#include "resources/resource.h"
#include "ui/list_view.h"
#include "ui/app.h"

namespace mxt::test {
namespace {

// The log as the program writes it: a byte-order mark, the header, oldest
// first.
constexpr char kFixture[] =
    "\xEF\xBB\xBF日時,UTC差(分),コンセント,原因,指示,確認\r\n"
    "2027-01-03 07:00:00,540,1,restore,on,on\r\n"
    "2027-01-03 07:30:00,540,2,schedule,on,on\r\n"
    "2027-01-03 12:04:31,540,3,trip,off,off\r\n"
    "2027-01-03 18:15:02,540,5,menu,on,none\r\n";

// Each test gets its own folder holding the fixture file, a log opened on it, and a window that
// takes its rows from that log through a callback. The window is the last member, so it is
// destroyed first, while the log, path and counter its callback uses still exist.
class HistoryWindowTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(InitCommonControlsOnce());
        logPath = folder.Utf8(L"MXT52-events.csv");
        ASSERT_TRUE(WriteFileBytes(folder.Wide() + L"\\MXT52-events.csv", kFixture));
        store = MakeFileEnergyStore(logPath);
        log = std::make_unique<EventLog>(*store);
        ASSERT_TRUE(log->Open());
    }
    void TearDown() override {
        // A test may already have closed the window. The pump afterwards runs the messages the
        // closing leaves, so none is left for the next test on this thread.
        if (window.hwnd() != nullptr) {
            window.EndDialog(IDCANCEL);
        }
        Pump();
    }

    // Joins a row's cells with "|", so one comparison covers the whole row and its column order.
    std::string Row(int row) const {
        std::string text;
        for (int column = 0; column < kHistoryColumnCount; ++column) {
            text += (column > 0 ? "|" : "") + window.CellText(row, column);
        }
        return text;
    }

    // Writes to the log only; the window learns of it through RowsWritten. A failed ASSERT here
    // leaves this helper, not the test that called it.
    void Append(const char* row) {
        SwitchEvent e;
        ASSERT_TRUE(ParseEventRow(row, e)) << row;
        ASSERT_TRUE(log->Append(e));
    }

    TempFolder folder;
    std::string logPath;
    std::unique_ptr<EnergyStore> store;
    std::unique_ptr<EventLog> log;
    int reads = 0;
    size_t limit = kHistoryRowLimit;
    // The log is still null when the window is constructed; SetUp fills it before a test opens the
    // window. The limit is taken at each read, so a test can lower it before Open.
    CDlgHistory window{[this] {
                           ++reads;
                           return CDlgHistory::Rows{log->Newest(limit), logPath};
                       },
                       nullptr};
};

TEST_F(HistoryWindowTest, ListsTheLogNewestFirstInWords) {
    ASSERT_TRUE(window.Open());
    Pump();
    EXPECT_EQ(window.GetText(), "履歴");
    ASSERT_EQ(window.RowCount(), 4);
    EXPECT_EQ(Row(0), "2027-01-03 18:15:02|コンセント5|メニュー|ON|未確認 (応答なし)");
    EXPECT_EQ(Row(1), "2027-01-03 12:04:31|コンセント3|過電力|OFF|OFF");
    EXPECT_EQ(Row(2), "2027-01-03 07:30:00|コンセント2|スケジュール|ON|ON");
    EXPECT_EQ(Row(3), "2027-01-03 07:00:00|コンセント1|起動時の復元|ON|ON");
    EXPECT_EQ(window.GetItem(IDC_HISTORY_LOG).GetText(), "記録ファイル: " + logPath);
}

TEST_F(HistoryWindowTest, RowsWrittenAreReadOnceWhileShownAndOnlyThen) {
    window.RowsWritten();  // closed: nothing is read
    Pump();
    EXPECT_EQ(reads, 0);

    ASSERT_TRUE(window.Open());
    Pump();
    ASSERT_EQ(reads, 1);
    Append("2027-01-03 19:00:00,540,4,timer,off,off");
    Append("2027-01-03 19:00:00,540,6,timer,off,off");
    // No pump between the two notices: both are pending together, and one read must answer both.
    window.RowsWritten();
    window.RowsWritten();
    Pump();
    EXPECT_EQ(reads, 2) << "two notices in a row: one read";
    ASSERT_EQ(window.RowCount(), 6);
    // Both new rows carry the same second, so the order they were written in decides: outlet 6,
    // written last, comes first.
    EXPECT_EQ(Row(0), "2027-01-03 19:00:00|コンセント6|タイマー|OFF|OFF");

    window.Show(SW_HIDE);
    Pump();
    Append("2027-01-03 20:00:00,540,1,control,off,off");
    // The notice given while hidden costs no read but is not lost: showing the window brings the
    // count to 3.
    window.RowsWritten();
    Pump();
    EXPECT_EQ(reads, 2) << "hidden: nothing read, nothing redrawn";
    EXPECT_EQ(window.RowCount(), 6);
    window.Show(SW_SHOW);
    Pump();
    EXPECT_EQ(reads, 3) << "shown again: the rows written meanwhile are read";
    EXPECT_EQ(Row(0), "2027-01-03 20:00:00|コンセント1|コマンド|OFF|OFF");
    window.Show(SW_HIDE);
    window.Show(SW_SHOW);
    Pump();
    EXPECT_EQ(reads, 3) << "nothing new: not read again";
}

TEST_F(HistoryWindowTest, NewRowsLeaveTheRowsTheUserLooksAtInViewAndSelected) {
    // Forty rows, 19:10 to 19:49, on top of the fixture's four. With a limit of 40 the fixture
    // rows drop out, and row r shows minute 49 - r.
    for (int minute = 10; minute < 50; ++minute) {
        Append(("2027-01-03 19:" + std::to_string(minute) + ":00,540,2,menu,on,on").c_str());
    }
    limit = 40;  // the window's limit, here within reach
    ASSERT_TRUE(window.Open());
    Pump();
    ASSERT_EQ(window.RowCount(), 40);
    const HWND list = GetDlgItem(window.hwnd(), IDC_HISTORY_LIST);
    ListView view(list);
    view.SelectRow(30);  // "19:19:00", scrolled into view
    const int top = view.TopRow();
    // The list must really be scrolled, or the later check on the top row would not show that the
    // view moved with its rows.
    ASSERT_GT(top, 0);
    const std::string looked = Row(30);
    // Two new rows push this one, 19:12, from 37 to 39, the last place; 19:11 and 19:10 fall out.
    const std::string third = Row(37);

    Append("2027-01-03 20:00:00,540,1,schedule,off,off");
    Append("2027-01-03 20:00:00,540,4,schedule,off,off");
    window.RowsWritten();
    Pump();
    ASSERT_EQ(window.RowCount(), 40) << "the oldest two make room";
    EXPECT_EQ(Row(0), "2027-01-03 20:00:00|コンセント4|スケジュール|OFF|OFF");
    EXPECT_EQ(Row(1), "2027-01-03 20:00:00|コンセント1|スケジュール|OFF|OFF");
    EXPECT_EQ(Row(39), third);
    // The selection follows its row, not its index: 30 + 2 = 32.
    EXPECT_EQ(view.SelectedRow(), 32);
    EXPECT_EQ(Row(32), looked);
    EXPECT_EQ(view.TopRow(), top + 2) << "the same rows in view";
    for (int row = 0; row + 1 < window.RowCount(); ++row) {
        // The first 19 characters are the zero-padded date and time, so text order is time order.
        // Equal neighbours are allowed, as rows 0 and 1 share a second.
        EXPECT_GE(Row(row).substr(0, 19), Row(row + 1).substr(0, 19))
            << "newest first, row " << row;
    }
}

TEST_F(HistoryWindowTest, OpenedAgainItComesToTheFrontAsTheSameWindow) {
    ASSERT_TRUE(window.Open());
    Pump();
    const HWND first = window.hwnd();
    ASSERT_TRUE(window.Open());
    Pump();
    EXPECT_EQ(window.hwnd(), first);
    EXPECT_EQ(WindowsOfThisProcess("履歴"), 1) << "no second copy";
    window.EndDialog(IDCANCEL);
    Pump();
    EXPECT_FALSE(IsWindow(first));
    ASSERT_TRUE(window.Open());
    // Read without a pump: the rows are in the list by the time Open returns, also in a window
    // opened anew after closing.
    EXPECT_EQ(window.RowCount(), 4);
}

}  // namespace
}  // namespace mxt::test

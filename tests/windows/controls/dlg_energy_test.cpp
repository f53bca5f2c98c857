// The energy window: its table from the figures it is given (and their sum),
// the refresh while it is open, the log line, the folder button, and its life
// as a modeless window.
#include <windows.h>

#include <commctrl.h>

#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "common/utf.h"
#include "controls/dlg_energy.h"
#include "resources/resource.h"
#include "ui/app.h"

namespace mxt::test {
namespace {

// Handles what is waiting and returns without blocking. Timer messages arrive here as well once
// they are due, which is what drives the window's refresh in these tests.
void Pump() {
    MSG msg;
    while (PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) {
        TranslateMessage(&msg);
        DispatchMessageW(&msg);
    }
}

// Derives each cost from the energy at 27 yen per kWh, in thousandths of a yen. The integer
// division drops the rest: 1234567 mWh gives 33333, shown as 33.3.
EnergyPeriods Periods(int64_t today, int64_t yesterday, int64_t thisMonth, int64_t lastMonth,
                      int64_t total) {
    EnergyPeriods p;
    p.today = {today, today * 27 / 1000};
    p.yesterday = {yesterday, yesterday * 27 / 1000};
    p.thisMonth = {thisMonth, thisMonth * 27 / 1000};
    p.lastMonth = {lastMonth, lastMonth * 27 / 1000};
    p.total = {total, total * 27 / 1000};
    return p;
}

class EnergyWindowTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(InitCommonControlsOnce());
        figures.logPath = "C:\\Users\\me\\AppData\\Roaming\\Vornak\\MXT-52\\MXT52-energy.csv";
        // Three outlets get figures and the others keep their defaults, which the table must show
        // as zeros. The 500 mWh of the third lie exactly on a rounding boundary.
        figures.outlets[0] = Periods(1234567, 2000000, 3234567, 45000000, 48234567);
        figures.outlets[2] = Periods(500, 0, 500, 0, 500);
        figures.outlets[5] = Periods(1000000, 1000000, 2000000, 0, 2000000);
    }
    // Runs before the fixture's members are destroyed and clears the queue, so that no leftover
    // message reaches the next test.
    void TearDown() override { Pump(); }

    std::string ColumnTitle(const CDlgEnergy& window, int column) {
        wchar_t text[64] = {};
        LVCOLUMNW c{};
        c.mask = LVCF_TEXT;
        c.pszText = text;
        // The list view copies the title into the buffer above, and this limit, in characters,
        // includes the terminating null.
        c.cchTextMax = 64;
        SendDlgItemMessageW(window.hwnd(), IDC_ENERGY_TABLE, LVM_GETCOLUMNW,
                            static_cast<WPARAM>(column), reinterpret_cast<LPARAM>(&c));
        return Narrow(text);
    }

    CDlgEnergy::Figures figures;
    std::vector<std::string> opened;
    // The first callback returns the current figures at each call, so a test changes the table by
    // changing the member. The last one records the folder instead of opening it. Both use members
    // declared earlier, which therefore outlive the window.
    CDlgEnergy window{[this] { return figures; }, nullptr,
                      [this](const std::string& folder) { opened.push_back(folder); }};
};

TEST_F(EnergyWindowTest, ShowsEveryOutletAndTheirSum) {
    ASSERT_TRUE(window.Open());
    Pump();
    EXPECT_EQ(window.GetText(), "電力量");
    const std::vector<std::string> titles = {"コンセント", "今日 kWh", "今日 円", "昨日 kWh",
                                             "昨日 円",    "今月 kWh", "今月 円", "先月 kWh",
                                             "先月 円",    "累計 kWh", "累計 円"};
    for (int c = 0; c < CDlgEnergy::kColumns; ++c) {
        EXPECT_EQ(ColumnTitle(window, c), titles[static_cast<size_t>(c)]);
    }
    // Energy is rounded to three decimals, so 500 mWh shows as 0.001. The last row adds the exact
    // figures and rounds once: 1234567 + 500 + 1000000 is 2235067, shown as 2.235, while adding
    // the rounded cells would give 2.236.
    const std::vector<std::vector<std::string>> rows = {
        {"コンセント1", "1.235", "33.3", "2.000", "54.0", "3.235", "87.3", "45.000", "1215.0",
         "48.235", "1302.3"},
        {"コンセント2", "0.000", "0.0", "0.000", "0.0", "0.000", "0.0", "0.000", "0.0", "0.000",
         "0.0"},
        {"コンセント3", "0.001", "0.0", "0.000", "0.0", "0.001", "0.0", "0.000", "0.0", "0.001",
         "0.0"},
        {"コンセント4", "0.000", "0.0", "0.000", "0.0", "0.000", "0.0", "0.000", "0.0", "0.000",
         "0.0"},
        {"コンセント5", "0.000", "0.0", "0.000", "0.0", "0.000", "0.0", "0.000", "0.0", "0.000",
         "0.0"},
        {"コンセント6", "1.000", "27.0", "1.000", "27.0", "2.000", "54.0", "0.000", "0.0", "2.000",
         "54.0"},
        {"合計", "2.235", "60.3", "3.000", "81.0", "5.235", "141.3", "45.000", "1215.0", "50.235",
         "1356.3"},
    };
    for (int r = 0; r < CDlgEnergy::kRows; ++r) {
        for (int c = 0; c < CDlgEnergy::kColumns; ++c) {
            EXPECT_EQ(window.CellText(r, c), rows[static_cast<size_t>(r)][static_cast<size_t>(c)])
                << "row " << r << " column " << c;
        }
    }
    EXPECT_EQ(window.GetItem(IDC_ENERGY_LOG).GetText(), "記録ファイル: " + figures.logPath);
}

TEST_F(EnergyWindowTest, FollowsTheFiguresWhileOpen) {
    ASSERT_TRUE(window.Open());
    Pump();
    ASSERT_EQ(window.CellText(0, 1), "1.235");
    figures.outlets[0].today.milliWh = 1300000;
    figures.writable = false;
    // The window looks again every second; allow it plenty on a busy machine.
    const DWORD start = GetTickCount();
    // Leaves as soon as the new value appears and gives up after ten seconds. The unsigned
    // subtraction stays right even if the tick count wraps to zero in between.
    while (window.CellText(0, 1) != "1.300" && GetTickCount() - start < 10000) {
        Pump();
        Sleep(20);
    }
    EXPECT_EQ(window.CellText(0, 1), "1.300");
    // 1300000 + 500 + 1000000 is 2300500 mWh, which rounds up to 2.301.
    EXPECT_EQ(window.CellText(6, 1), "2.301") << "and the sum with it";
    EXPECT_EQ(window.GetItem(IDC_ENERGY_LOG).GetText(),
              "記録ファイルに書き込めません: " + figures.logPath);
}

TEST_F(EnergyWindowTest, TheFolderButtonOpensTheLogsFolder) {
    ASSERT_TRUE(window.Open());
    Pump();
    // Sent and not posted, so the handler has finished before the result is compared. The expected
    // folder is the log path up to and including its last backslash.
    window.Send(WM_COMMAND, MAKEWPARAM(IDC_ENERGY_OPEN_FOLDER, BN_CLICKED),
                reinterpret_cast<LPARAM>(GetDlgItem(window.hwnd(), IDC_ENERGY_OPEN_FOLDER)));
    EXPECT_EQ(opened,
              std::vector<std::string>{"C:\\Users\\me\\AppData\\Roaming\\Vornak\\MXT-52\\"});
}

TEST_F(EnergyWindowTest, OneWindowThatClosesAndOpensAgain) {
    ASSERT_TRUE(window.Open());
    const HWND first = window.hwnd();
    ASSERT_TRUE(window.Open());
    EXPECT_EQ(window.hwnd(), first) << "a second Open brings the same window forward";
    // Escape on the table closes it, through the loop's key filter.
    SetFocus(GetDlgItem(first, IDC_ENERGY_TABLE));
    // The key message is built by hand and given to the filter directly, since Pump dispatches
    // without calling PreTranslateMessage. True means the window has used the message.
    MSG msg{};
    msg.hwnd = GetDlgItem(first, IDC_ENERGY_TABLE);
    msg.message = WM_KEYDOWN;
    msg.wParam = VK_ESCAPE;
    msg.lParam = 1;
    EXPECT_TRUE(window.PreTranslateMessage(msg));
    Pump();
    EXPECT_FALSE(IsWindow(first));
    EXPECT_EQ(window.hwnd(), nullptr);
    ASSERT_TRUE(window.Open());
    EXPECT_NE(window.hwnd(), nullptr);
    // Read without pumping first, so Open must fill the table before it returns, also on a
    // reopened window.
    EXPECT_EQ(window.CellText(0, 1), "1.235");
    window.EndDialog(IDCANCEL);
    // Ending this modeless window clears the handle at once, with no message handled in between.
    EXPECT_EQ(window.hwnd(), nullptr);
}

}  // namespace
}  // namespace mxt::test

// The energy window: its table from the figures it is given (and their sum),
// the refresh while it is open, the log line, the folder button, and its life
// as a modeless window.
#include <windows.h>

#include <commctrl.h>

#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "app/chart/chart_frame.h"
#include "app/chart/chart_geometry.h"
#include "app/chart/chart_window.h"
#include "common/utf.h"
#include "controls/dlg_energy.h"
#include "resources/resource.h"
#include "ui/app.h"

namespace mxt::test {
namespace {

// Returns once the queue is empty and does not wait. Timers and posted messages reach the windows
// here, since no other loop runs in these tests.
void Pump() {
    MSG msg;
    while (PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) {
        TranslateMessage(&msg);
        DispatchMessageW(&msg);
    }
}

// Energy is in milliwatt-hours and cost in thousandths of a yen, at 27 yen per kWh: 1234567 mWh
// gives 33333, shown as 33.3 yen. The division drops the remainder.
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
        // The periods agree with each other: this month is today plus yesterday, and the total
        // adds last month.
        figures.outlets[0] = Periods(1234567, 2000000, 3234567, 45000000, 48234567);
        figures.outlets[2] = Periods(500, 0, 500, 0, 500);
        figures.outlets[5] = Periods(1000000, 1000000, 2000000, 0, 2000000);
    }
    // Handles what a test left queued while the figures and the window still exist.
    void TearDown() override { Pump(); }

    // The caller supplies the buffer, and cchTextMax counts the terminating null. The message can
    // carry a plain pointer because the list view belongs to this process.
    std::string ColumnTitle(const CDlgEnergy& window, int column) {
        wchar_t text[64] = {};
        LVCOLUMNW c{};
        c.mask = LVCF_TEXT;
        c.pszText = text;
        c.cchTextMax = 64;
        SendDlgItemMessageW(window.hwnd(), IDC_ENERGY_TABLE, LVM_GETCOLUMNW,
                            static_cast<WPARAM>(column), reinterpret_cast<LPARAM>(&c));
        return Narrow(text);
    }

    // The window's callback returns a copy of this at each read, so a test changes what is shown
    // by writing here.
    CDlgEnergy::Figures figures;
    std::vector<std::string> opened;
    // Declared after the members its callbacks use, so they outlive it. The last callback records
    // the folder where the program would open it.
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
    // Cells are rounded to the nearest, so outlet 3's 500 mWh show as 0.001. The sum row adds the
    // raw figures first: today is 2235067 mWh, shown as 2.235, while adding the rounded cells
    // would give 2.236.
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
    // The window is not told of the change; its own timer has to find it.
    figures.outlets[0].today.milliWh = 1300000;
    figures.writable = false;
    // The window looks again every second; allow it plenty on a busy machine.
    const DWORD start = GetTickCount();
    // The unsigned subtraction stays right over a wrap of the tick count. Pumping inside the loop
    // is needed, as the window's timer is handled on this thread.
    while (window.CellText(0, 1) != "1.300" && GetTickCount() - start < 10000) {
        Pump();
        Sleep(20);
    }
    EXPECT_EQ(window.CellText(0, 1), "1.300");
    // 1300000 + 500 + 1000000 = 2300500 mWh, and the half is rounded up.
    EXPECT_EQ(window.CellText(6, 1), "2.301") << "and the sum with it";
    EXPECT_EQ(window.GetItem(IDC_ENERGY_LOG).GetText(),
              "記録ファイルに書き込めません: " + figures.logPath);
}

TEST_F(EnergyWindowTest, TheFolderButtonOpensTheLogsFolder) {
    ASSERT_TRUE(window.Open());
    Pump();
    window.Send(WM_COMMAND, MAKEWPARAM(IDC_ENERGY_OPEN_FOLDER, BN_CLICKED),
                reinterpret_cast<LPARAM>(GetDlgItem(window.hwnd(), IDC_ENERGY_OPEN_FOLDER)));
    // The path up to and including its last backslash, without the file name.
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
    // The message is built by hand and given straight to the filter, so the test does not depend
    // on the keyboard or on which window is active. The 1 in lParam is the repeat count.
    MSG msg{};
    msg.hwnd = GetDlgItem(first, IDC_ENERGY_TABLE);
    msg.message = WM_KEYDOWN;
    msg.wParam = VK_ESCAPE;
    msg.lParam = 1;
    // True means the filter has used the key, and a message loop must then not dispatch it.
    EXPECT_TRUE(window.PreTranslateMessage(msg));
    Pump();
    EXPECT_FALSE(IsWindow(first));
    EXPECT_EQ(window.hwnd(), nullptr);
    ASSERT_TRUE(window.Open());
    // Not compared with `first`, because Windows may give a new window the handle value of a
    // destroyed one.
    EXPECT_NE(window.hwnd(), nullptr);
    EXPECT_EQ(window.CellText(0, 1), "1.235");
    window.EndDialog(IDCANCEL);
    EXPECT_EQ(window.hwnd(), nullptr);
}

// Three days (the last in progress) and two months, each with its own
// figures, so a column shown can be told from any other.
void AddHistory(CDlgEnergy::Figures& f) {
    // The new entries' other outlets keep their default values, so each day has figures for a
    // single outlet.
    f.days.resize(3);
    // Days are keyed as year, month and day in one number, months below as year and month.
    f.days[0].key = 20240229;
    f.days[0].outlets[0] = {1000000, 27000};
    f.days[1].key = 20240301;
    f.days[1].outlets[1] = {2000000, 54000};
    f.days[2].key = 20240302;
    f.days[2].inProgress = true;
    f.days[2].outlets[5] = {500000, 13500};
    f.months.resize(2);
    f.months[0].key = 202402;
    f.months[0].outlets[0] = {30000000, 810000};
    f.months[1].key = 202403;
    f.months[1].inProgress = true;
    f.months[1].outlets[1] = {2500000, 67500};
}

// BM_CLICK acts as a press and release, and the parent has handled the click by the time this
// returns.
void Click(const CDlgEnergy& window, int id) {
    SendDlgItemMessageW(window.hwnd(), id, BM_CLICK, 0, 0);
}

// Moves the mouse (as far as the chart is told) over the centre of row `row`.
void HoverRow(HWND chart, int row) {
    // A failed ASSERT here returns from this helper alone; the calling test goes on, and its own
    // checks then fail.
    ChartFrame frame;
    ASSERT_TRUE(ChartFrameOf(chart, frame));
    // Computed from the chart's own model and plot area, so the point follows the layout at any
    // window size or font.
    const ChartGeometry g = ComputeChartGeometry(*ChartModelOf(chart), frame.plot);
    ASSERT_LE(row, static_cast<int>(g.groups.size()));
    // Rows count from 1 and groups from 0, so `row` must be at least 1; the check above covers the
    // upper end alone.
    const CategorySlot& slot = g.groups[static_cast<size_t>(row - 1)];
    // Half-way up the plot the point lies inside it however tall the columns are. The real mouse
    // pointer does not move.
    SendMessageW(chart, WM_MOUSEMOVE, 0,
                 MAKELPARAM(slot.centre, (frame.plot.top + frame.plot.bottom) / 2));
}

TEST_F(EnergyWindowTest, TheChartShowsDaysOrMonthsInKwhOrYenAndThePickedColumn) {
    AddHistory(figures);
    ASSERT_TRUE(window.Open());
    Pump();
    const HWND chart = GetDlgItem(window.hwnd(), IDC_ENERGY_CHART);
    // Fetched once and used to the end, so the chart has to keep the same model object when the
    // unit or the value changes.
    const ChartModel* model = ChartModelOf(chart);
    ASSERT_NE(model, nullptr);
    ASSERT_EQ(model->RowCount(), 3);
    // Row 2 is days[1] and column 2 is outlets[1], both counted from 1: 2000000 mWh are 2.0 kWh.
    EXPECT_DOUBLE_EQ(*model->Cell(2, 2), 2.0);
    EXPECT_TRUE(model->RowPartial(3));
    EXPECT_EQ(model->Axis(kPrimaryValueAxis).title, "kWh");

    HoverRow(chart, 2);
    EXPECT_EQ(model->PickedRow(), 2);
    const std::string picked = window.GetItem(IDC_ENERGY_PICKED).GetText();
    EXPECT_EQ(picked.rfind("2024-03-01  1: 0.000 kWh 0.0円  2: 2.000 kWh 54.0円", 0), 0u) << picked;

    Click(window, IDC_ENERGY_YEN);
    EXPECT_EQ(window.Value(), EnergyChartValue::kYen);
    EXPECT_EQ(model->Axis(kPrimaryValueAxis).title, "円");
    EXPECT_DOUBLE_EQ(*model->Cell(2, 2), 54.0);
    EXPECT_EQ(model->PickedRow(), 2) << "the same day, now in yen";

    Click(window, IDC_ENERGY_MONTHS);
    EXPECT_EQ(window.Unit(), HistoryUnit::kMonth);
    ASSERT_EQ(model->RowCount(), 2);
    // Row 0 means that nothing is picked.
    EXPECT_EQ(model->PickedRow(), 0) << "a day's pick does not stand for a month";
    // February's 810000 thousandths of a yen. The choice of yen has outlasted the change to
    // months.
    EXPECT_DOUBLE_EQ(*model->Cell(1, 1), 810.0);
    EXPECT_EQ(model->RowLabel(1), "2月");
    HoverRow(chart, 2);
    EXPECT_EQ(window.GetItem(IDC_ENERGY_PICKED).GetText().rfind("2024-03 (集計中)", 0), 0u);

    Click(window, IDC_ENERGY_KWH);
    EXPECT_DOUBLE_EQ(*model->Cell(1, 1), 30.0);
}

// Sets each field anew, so nothing is left over from the band before. CB_SETCURSEL sends the
// parent no notification, so the selection has to be read when the button is clicked.
void TypeBand(const CDlgEnergy& window, int days, const char* start, const char* end,
              const char* price) {
    SendDlgItemMessageW(window.hwnd(), IDC_TARIFF_DAYS, CB_SETCURSEL, days, 0);
    window.GetItem(IDC_TARIFF_START).SetText(start);
    window.GetItem(IDC_TARIFF_END).SetText(end);
    window.GetItem(IDC_TARIFF_PRICE).SetText(price);
    Click(window, IDC_TARIFF_ADD);
}

TEST_F(EnergyWindowTest, BandsAreAddedAndRemovedAndThePriceInForceIsShown) {
    std::vector<Tariff> stored;
    bool storable = true;
    window.SetTariffSink([&](const Tariff& t) {
        // Recorded before the answer, so a tariff that could not be saved counts in `stored` as
        // well.
        stored.push_back(t);
        if (storable) {
            figures.tariff = t;
        }
        return storable;
    });
    figures.unitPrice = 27;
    // Year, month, day and hour in one number: 1 May 2024, 23 o'clock.
    figures.hourNow = 2024050123;  // a Wednesday night
    ASSERT_TRUE(window.Open());
    Pump();
    EXPECT_EQ(window.GetItem(IDC_TARIFF_NOW).GetText(), "いまの単価: 27円/kWh (単価)");

    TypeBand(window, 1, "22", "7", "18");  // workday nights
    ASSERT_EQ(stored.size(), 1u);
    // A start later than the end runs over midnight: 22 to 7 takes in the current hour, 23, so the
    // price becomes 18.
    EXPECT_EQ(stored[0], (Tariff{{{kWorkdays, 22, 7, 18}}}));
    EXPECT_EQ(window.ShownTariff(), stored[0]);
    EXPECT_EQ(window.GetItem(IDC_TARIFF_NOW).GetText(), "いまの単価: 18円/kWh (平日 22-7時)");
    EXPECT_EQ(SendDlgItemMessageW(window.hwnd(), IDC_TARIFF_LIST, LVM_GETITEMCOUNT, 0, 0), 1);

    // What the bands cannot hold is refused before anything is stored.
    const struct {
        const char* start;
        const char* end;
        const char* price;
    } refused[] = {{"24", "7", "18"}, {"1", "25", "18"}, {"", "7", "18"}, {"1", "2", "100001"}};
    // One fault in each row: the start hour, the end hour, an empty start, the price. The note
    // must name the allowed hours even when the price is at fault.
    for (const auto& r : refused) {
        TypeBand(window, 0, r.start, r.end, r.price);
        EXPECT_EQ(stored.size(), 1u) << r.start << "-" << r.end << " " << r.price;
        EXPECT_NE(window.GetItem(IDC_TARIFF_NOW).GetText().find("0-23"), std::string::npos);
    }

    // Equal hours mean the whole day. The current hour is on a Wednesday, so this band does not
    // change the price in force.
    TypeBand(window, 2, "0", "0", "20");  // weekends all day
    ASSERT_EQ(stored.size(), 2u);
    EXPECT_EQ(stored[1], (Tariff{{{kWorkdays, 22, 7, 18}, {kWeekend, 0, 0, 20}}}));

    // A tariff the settings file did not take: the window says so, the
    // list keeps what is in force.
    storable = false;
    TypeBand(window, 0, "13", "16", "40");
    EXPECT_EQ(window.GetItem(IDC_TARIFF_NOW).GetText(), "設定ファイルに保存できませんでした");
    EXPECT_EQ(window.ShownTariff().bands.size(), 2u);
    storable = true;

    // The first row is the workday band.
    LVITEMW first{};
    first.stateMask = LVIS_SELECTED;
    first.state = LVIS_SELECTED;
    SendDlgItemMessageW(window.hwnd(), IDC_TARIFF_LIST, LVM_SETITEMSTATE, 0,
                        reinterpret_cast<LPARAM>(&first));
    Click(window, IDC_TARIFF_REMOVE);
    // The two bands taken, the one that could not be saved, and this removal make four.
    ASSERT_EQ(stored.size(), 4u);
    EXPECT_EQ(stored[3], (Tariff{{{kWeekend, 0, 0, 20}}}));
    // Without the workday band none covers Wednesday night, so the plain unit price applies again.
    EXPECT_EQ(window.GetItem(IDC_TARIFF_NOW).GetText(), "いまの単価: 27円/kWh (単価)");
}

}  // namespace
}  // namespace mxt::test

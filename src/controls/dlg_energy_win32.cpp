/*
 * Runs the energy window: a table of figures per outlet with a sum row, a stacked chart with a
 * text line for the picked column, and an editor for price bands. Refresh is the path for all
 * data: it takes one Figures snapshot from m_source and hands it to the table, ShowChart and
 * ShowTariff. The timer, the radio buttons and band edits lead back to it. Edits start from
 * m_shownTariff, the copy last read, and go out through m_tariffSink. OnInitDialog must reset what
 * is remembered as shown before its first Refresh, since a new window starts with empty controls.
 */
#include "controls/dlg_energy.h"

#include <commctrl.h>
#include <shellapi.h>

#include <utility>

#include "app/chart/chart_window.h"
#include "common/decimal.h"
#include "common/utf.h"
#include "energy/energy_store.h"
#include "energy/energy_text.h"
#include "resources/resource.h"
#include "ui/app.h"

namespace mxt {
namespace {

constexpr UINT_PTR kRefreshTimer = 1;

// Column widths in dialog units, so they scale with the dialog's font. The
// totals get more room: they grow for years.
constexpr int kNameWidthDu = 52;
constexpr int kFigureWidthDu = 38;
constexpr int kTotalWidthDu = 48;

// PeriodOf maps the same indices 0 to 4 to figures, and the column arithmetic in AddColumns and
// Refresh relies on both keeping this order.
constexpr const char* kPeriodTitles[] = {"今日", "昨日", "今月", "先月", "累計"};
constexpr char kNameTitle[] = "コンセント";
constexpr char kSumName[] = "合計";
constexpr char kLogText[] = "記録ファイル: ";
constexpr char kLogFailedText[] = "記録ファイルに書き込めません: ";

// The weekday choices of a band, in the combo box's order.
constexpr uint32_t kBandDays[] = {kEveryDay, kWorkdays, kWeekend};
// Parallel to kBandDays: the combo box gets these names in this order, and AddBand uses the chosen
// index to look up the weekdays value.
constexpr const char* kBandDayNames[] = {"毎日", "平日", "土日"};

constexpr char kBandNotValid[] =
    "時間は 0-23 から 0-24 時 (終わりが始まり以前なら日をまたぐ)、単価は 0-100000 "
    "円で入れてください";
constexpr char kTariffFull[] = "これ以上の時間帯は追加できません";
constexpr char kTariffNotSaved[] = "設定ファイルに保存できませんでした";

// Returns a reference into p, so p must outlive the result. Index 4, like any other value outside
// 0 to 3, gives the total.
const EnergyAmount& PeriodOf(const EnergyPeriods& p, int period) {
    switch (period) {
        case 0:
            return p.today;
        case 1:
            return p.yesterday;
        case 2:
            return p.thisMonth;
        case 3:
            return p.lastMonth;
        default:
            return p.total;
    }
}

}  // namespace

CDlgEnergy::CDlgEnergy(Source source, HWND owner, FolderOpener opener)
    : Dialog(IDD_ENERGY, owner), m_source(std::move(source)), m_opener(std::move(opener)) {}

void CDlgEnergy::OpenFolderInShell(const std::string& folder) {
    // The folder is the log's, worked out by the program, never typed in.
    ShellExecuteW(nullptr, L"open", Widen(folder).c_str(), nullptr, nullptr, SW_SHOWNORMAL);
}

bool CDlgEnergy::Open() {
    // The template holds a chart: its class must exist before the window.
    if (m_hwnd == nullptr && !RegisterChartWindowClass(AppInstance())) {
        return false;
    }
    return OpenModeless();
}

bool CDlgEnergy::OnInitDialog() {
    Dialog::OnInitDialog();
    m_table = ListView(GetDlgItem(m_hwnd, IDC_ENERGY_TABLE));
    m_table.SetReportStyle(true);
    // The new list has no text yet. Texts remembered from an earlier window would make SetCell
    // take its cells for unchanged and leave them blank.
    m_shown = {};
    AddColumns();
    for (int row = 0; row < kRows; ++row) {
        m_table.AddRow("");
        SetCell(row, 0, row < kOutletCount ? "コンセント" + std::to_string(row + 1) : kSumName);
    }
    // m_unit and m_value are not reset here, so a reopened window keeps the chart choices made in
    // the last one.
    CheckRadioButton(m_hwnd, IDC_ENERGY_DAYS, IDC_ENERGY_MONTHS,
                     m_unit == HistoryUnit::kDay ? IDC_ENERGY_DAYS : IDC_ENERGY_MONTHS);
    CheckRadioButton(m_hwnd, IDC_ENERGY_KWH, IDC_ENERGY_YEN,
                     m_value == EnergyChartValue::kKwh ? IDC_ENERGY_KWH : IDC_ENERGY_YEN);
    const Window days = GetItem(IDC_TARIFF_DAYS);
    for (const char* name : kBandDayNames) {
        days.Send(CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(Widen(name).c_str()));
    }
    // Index 1 preselects 平日, which AddBand turns into kWorkdays.
    days.Send(CB_SETCURSEL, 1);
    const ListView list(GetDlgItem(m_hwnd, IDC_TARIFF_LIST));
    list.SetReportStyle(false);
    list.AddColumn("時間帯", 104);
    list.AddColumn("円/kWh", 56, true);
    // Makes ShowTariff fill the new, empty list even when the tariff equals the one shown in an
    // earlier window.
    m_tariffShown = false;
    m_tariffNotice.clear();
    m_columns.clear();
    Refresh();
    SetTimer(m_hwnd, kRefreshTimer, kRefreshMs, nullptr);
    return true;
}

void CDlgEnergy::ShowChart(const Figures& figures) {
    const HWND chart = GetDlgItem(m_hwnd, IDC_ENERGY_CHART);
    ChartModel* model = ChartModelOf(chart);
    if (model == nullptr) {
        return;
    }
    // ShowPicked reads this copy later, when a pick arrives between refreshes, so it must hold the
    // same columns, in the same order, as the chart.
    m_columns = m_unit == HistoryUnit::kDay ? figures.days : figures.months;
    FillEnergyChart(*model, m_columns, m_unit, m_value);
    ChartModelChanged(chart);
    ShowPicked();
}

void CDlgEnergy::ShowPicked() {
    const HWND chart = GetDlgItem(m_hwnd, IDC_ENERGY_CHART);
    const ChartModel* model = ChartModelOf(chart);
    const int row = model != nullptr ? model->PickedRow() : 0;
    // Picked rows count from 1, and 0 means no pick, so row 3 reads m_columns[2]. The upper bound
    // covers a pick left over from a longer history; both cases show the hint text.
    const std::string text = row >= 1 && row <= static_cast<int>(m_columns.size())
                                 ? PickedColumnText(m_columns[static_cast<size_t>(row - 1)], m_unit)
                                 : "列を指すと、その日 (月) のコンセントごとの値が出ます";
    const Window picked = GetItem(IDC_ENERGY_PICKED);
    if (picked.GetText() != text) {
        picked.SetText(text);
    }
}

void CDlgEnergy::ShowTariff(const Figures& figures) {
    const ListView list(GetDlgItem(m_hwnd, IDC_TARIFF_LIST));
    // The list is rebuilt only when the tariff differs. Emptying it on every timer tick would drop
    // the row the user has selected for removal.
    if (!m_tariffShown || !(figures.tariff == m_shownTariff)) {
        m_shownTariff = figures.tariff;
        m_tariffShown = true;
        list.DeleteAllRows();
        for (const TariffBand& band : m_shownTariff.bands) {
            const int row = list.AddRow(DescribeBand(band));
            list.SetCell(row, 1, std::to_string(band.yenPerKwh));
        }
    }
    // A notice takes the place of the current price and stays through later refreshes, until
    // StoreTariff succeeds, another notice replaces it or the window is opened anew.
    std::string now = m_tariffNotice;
    if (now.empty()) {
        const int band = BandIndexAt(figures.tariff, figures.hourNow);
        now = "いまの単価: " +
              std::to_string(PriceForHour(figures.tariff, figures.hourNow, figures.unitPrice)) +
              "円/kWh (" +
              (band < 0 ? std::string("単価")
                        : DescribeBand(figures.tariff.bands[static_cast<size_t>(band)])) +
              ")";
    }
    const Window label = GetItem(IDC_TARIFF_NOW);
    if (label.GetText() != now) {
        label.SetText(now);
    }
}

void CDlgEnergy::StoreTariff(const Tariff& tariff) {
    // Without a sink nothing can be stored, so that counts as not saved. The list is not changed
    // here: Refresh reads the tariff back from m_source, so the window shows what the source
    // holds.
    m_tariffNotice = m_tariffSink && m_tariffSink(tariff) ? "" : kTariffNotSaved;
    Refresh();
}

void CDlgEnergy::AddBand() {
    TariffBand band;
    const LRESULT days = GetItem(IDC_TARIFF_DAYS).Send(CB_GETCURSEL);
    // The index check comes first because days later indexes kBandDays; CB_GETCURSEL gives CB_ERR,
    // which is -1, when nothing is chosen. The && chain stops at the first box that does not
    // parse, leaving the band incomplete, so it is rejected below before IsValidBand is asked.
    const bool parsed = days >= 0 && days < 3 &&
                        ParseEditNumber(GetItem(IDC_TARIFF_START).GetText(), band.startHour) &&
                        ParseEditNumber(GetItem(IDC_TARIFF_END).GetText(), band.endHour) &&
                        ParseEditNumber(GetItem(IDC_TARIFF_PRICE).GetText(), band.yenPerKwh);
    band.weekdays = parsed ? kBandDays[days] : 0;
    if (!parsed || !IsValidBand(band)) {
        m_tariffNotice = kBandNotValid;
        Refresh();
        return;
    }
    if (m_shownTariff.bands.size() >= static_cast<size_t>(kMaxTariffBands)) {
        m_tariffNotice = kTariffFull;
        Refresh();
        return;
    }
    // Works on a copy: m_shownTariff has to keep matching the list rows until ShowTariff replaces
    // both together.
    Tariff tariff = m_shownTariff;
    tariff.bands.push_back(band);
    StoreTariff(tariff);
}

void CDlgEnergy::RemoveBand() {
    const int selected = ListView(GetDlgItem(m_hwnd, IDC_TARIFF_LIST)).SelectedRow();
    // Row numbers serve as band indices, which holds because ShowTariff adds one row per band in
    // order. With no row selected the button does nothing.
    if (selected < 0 || selected >= static_cast<int>(m_shownTariff.bands.size())) {
        return;
    }
    Tariff tariff = m_shownTariff;
    tariff.bands.erase(tariff.bands.begin() + selected);
    StoreTariff(tariff);
}

void CDlgEnergy::AddColumns() {
    m_table.AddColumn(kNameTitle, kNameWidthDu);
    for (int column = 1; column < kColumns; ++column) {
        // Column 0 is the name; after it each period takes a kWh and a yen column. Column 4 gives
        // (4 - 1) / 2 = 1, so 昨日, and being even it is the yen one. The last two columns are the
        // totals and get the wider width.
        const std::string title =
            std::string(kPeriodTitles[(column - 1) / 2]) + (column % 2 == 1 ? " kWh" : " 円");
        m_table.AddColumn(title, column >= kColumns - 2 ? kTotalWidthDu : kFigureWidthDu, true);
    }
}

void CDlgEnergy::SetCell(int row, int column, const std::string& text) {
    std::string& shown = m_shown[static_cast<size_t>(row)][static_cast<size_t>(column)];
    // Empty text is written even when it equals the remembered one, since a fresh entry in m_shown
    // is empty too and says nothing about the cell.
    if (shown == text && !text.empty()) {
        return;  // unchanged cells are not rewritten: no flicker every second
    }
    shown = text;
    m_table.SetCell(row, column, text);
}

void CDlgEnergy::Refresh() {
    if (m_hwnd == nullptr || !m_source) {
        return;
    }
    // Read once per pass, so that table, chart, tariff and log line all describe the same moment.
    const Figures figures = m_source();
    EnergyPeriods sum;
    for (int row = 0; row < kRows; ++row) {
        EnergyPeriods p;
        if (row < kOutletCount) {
            p = figures.outlets[static_cast<size_t>(row)];
            sum.today += p.today;
            sum.yesterday += p.yesterday;
            sum.thisMonth += p.thisMonth;
            sum.lastMonth += p.lastMonth;
            sum.total += p.total;
        } else {
            // The sum is complete only because the outlet rows come first in this loop.
            p = sum;
        }
        for (int period = 0; period < 5; ++period) {
            const EnergyAmount& a = PeriodOf(p, period);
            // The inverse of the title arithmetic in AddColumns: period 1 fills columns 3 and 4.
            SetCell(row, 1 + period * 2, FormatKwh(a.milliWh));
            SetCell(row, 2 + period * 2, FormatYen(a.milliYen));
        }
    }
    ShowChart(figures);
    ShowTariff(figures);
    m_logPath = figures.logPath;
    const std::string status = (figures.writable ? kLogText : kLogFailedText) + figures.logPath;
    Window log = GetItem(IDC_ENERGY_LOG);
    if (log.GetText() != status) {
        log.SetText(status);
    }
}

std::string CDlgEnergy::CellText(int row, int column) const {
    if (m_hwnd == nullptr) {
        return {};
    }
    return m_table.CellText(row, column);
}

bool CDlgEnergy::OnCommand(int id, int notifyCode, HWND control) {
    if (id == IDC_ENERGY_CHART && notifyCode == kChartRowPicked) {
        ShowPicked();
        return true;
    }
    if (notifyCode == BN_CLICKED && (id == IDC_ENERGY_DAYS || id == IDC_ENERGY_MONTHS ||
                                     id == IDC_ENERGY_KWH || id == IDC_ENERGY_YEN)) {
        // Each button changes one of the two settings and the other keeps its value. Switching
        // between kWh and yen therefore leaves the picked column alone, as it still stands for the
        // same day or month.
        const HistoryUnit unit = id == IDC_ENERGY_DAYS     ? HistoryUnit::kDay
                                 : id == IDC_ENERGY_MONTHS ? HistoryUnit::kMonth
                                                           : m_unit;
        const EnergyChartValue value = id == IDC_ENERGY_KWH   ? EnergyChartValue::kKwh
                                       : id == IDC_ENERGY_YEN ? EnergyChartValue::kYen
                                                              : m_value;
        if (unit != m_unit) {
            if (ChartModel* model = ChartModelOf(GetDlgItem(m_hwnd, IDC_ENERGY_CHART))) {
                model->SetPickedRow(0);  // another unit: the pick stood for another column
            }
        }
        m_unit = unit;
        m_value = value;
        Refresh();
        return true;
    }
    if (id == IDC_TARIFF_ADD && notifyCode == BN_CLICKED) {
        AddBand();
        return true;
    }
    if (id == IDC_TARIFF_REMOVE && notifyCode == BN_CLICKED) {
        RemoveBand();
        return true;
    }
    if (id == IDC_ENERGY_OPEN_FOLDER && notifyCode == BN_CLICKED) {
        // m_logPath comes from the last Refresh and is empty until a source has supplied one.
        if (m_opener && !m_logPath.empty()) {
            m_opener(FolderOfPath(m_logPath));
        }
        return true;
    }
    return Dialog::OnCommand(id, notifyCode, control);
}

LRESULT CDlgEnergy::WindowProc(UINT msg, WPARAM wParam, LPARAM lParam) {
    if (msg == WM_TIMER && wParam == kRefreshTimer) {
        Refresh();
        return 0;
    }
    return Dialog::WindowProc(msg, wParam, lParam);
}

void CDlgEnergy::OnDestroy() {
    KillTimer(m_hwnd, kRefreshTimer);
    Dialog::OnDestroy();
}

}  // namespace mxt

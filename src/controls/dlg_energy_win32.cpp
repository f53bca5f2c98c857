/*
 * Shows the source's figures in a list view and keeps them current with a timer. OnInitDialog adds
 * the columns, then the rows, then calls Refresh, since a cell can be written only once its row
 * exists. Refresh takes one snapshot, adds up the sum row and hands each text to SetCell, which
 * compares it with m_shown and sends the control only what changed. The object can outlive its
 * window, so m_shown is cleared at each opening, and the timer runs from OnInitDialog to
 * OnDestroy.
 */
#include "controls/dlg_energy.h"

#include <commctrl.h>
#include <shellapi.h>

#include <utility>

#include "common/utf.h"
#include "energy/energy_store.h"
#include "energy/energy_text.h"
#include "resources/resource.h"

namespace mxt {
namespace {

constexpr UINT_PTR kRefreshTimer = 1;

// Column widths in dialog units, so they scale with the dialog's font. The
// totals get more room: they grow for years.
constexpr int kNameWidthDu = 52;
constexpr int kFigureWidthDu = 38;
constexpr int kTotalWidthDu = 48;

constexpr const char* kPeriodTitles[] = {"今日", "昨日", "今月", "先月", "累計"};
constexpr char kNameTitle[] = "コンセント";
constexpr char kSumName[] = "合計";
constexpr char kLogText[] = "記録ファイル: ";
constexpr char kLogFailedText[] = "記録ファイルに書き込めません: ";

// Follows the order of kPeriodTitles, so headings and figures line up; a change to one order needs
// the same change in the other.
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
    if (m_hwnd != nullptr) {
        // SW_SHOW would leave a minimised window minimised, hence the restore.
        ShowWindow(m_hwnd, IsIconic(m_hwnd) ? SW_RESTORE : SW_SHOW);
        SetForegroundWindow(m_hwnd);
        return true;
    }
    return CreateModeless();
}

bool CDlgEnergy::OnInitDialog() {
    Dialog::OnInitDialog();
    m_table = GetItem(IDC_ENERGY_TABLE);
    m_table.Send(LVM_SETEXTENDEDLISTVIEWSTYLE, 0,
                 LVS_EX_FULLROWSELECT | LVS_EX_GRIDLINES | LVS_EX_DOUBLEBUFFER);
    // A new window starts with blank cells; texts remembered from an earlier one would make
    // SetCell skip writing them.
    m_shown = {};
    AddColumns();
    for (int row = 0; row < kRows; ++row) {
        LVITEMW item{};
        item.mask = LVIF_TEXT;
        item.iItem = row;
        item.pszText = const_cast<wchar_t*>(L"");
        m_table.Send(LVM_INSERTITEMW, 0, reinterpret_cast<LPARAM>(&item));
        // The row goes in blank and its name is written through SetCell, so that m_shown records
        // it too.
        SetCell(row, 0, row < kOutletCount ? "コンセント" + std::to_string(row + 1) : kSumName);
    }
    Refresh();
    // Started after the first Refresh, so the figures are there at once and not a second later.
    SetTimer(m_hwnd, kRefreshTimer, kRefreshMs, nullptr);
    return true;
}

void CDlgEnergy::AddColumns() {
    // Widths go in left and right: MapDialogRect scales those horizontally.
    RECT widths{kNameWidthDu, 0, kFigureWidthDu, 0};
    RECT totalWidth{kTotalWidthDu, 0, 0, 0};
    MapDialogRect(m_hwnd, &widths);
    MapDialogRect(m_hwnd, &totalWidth);
    for (int column = 0; column < kColumns; ++column) {
        std::string title = kNameTitle;
        if (column > 0) {
            // Odd columns are kWh and even ones yen: columns 1 and 2 both give period 0, columns 9
            // and 10 both give period 4.
            title =
                std::string(kPeriodTitles[(column - 1) / 2]) + (column % 2 == 1 ? " kWh" : " 円");
        }
        const std::wstring wide = Widen(title);
        LVCOLUMNW c{};
        c.mask = LVCF_TEXT | LVCF_WIDTH | LVCF_FMT;
        c.fmt = column == 0 ? LVCFMT_LEFT : LVCFMT_RIGHT;
        // The last two columns, 9 and 10, are the running totals and take the wider setting.
        c.cx = column == 0 ? widths.left : column >= kColumns - 2 ? totalWidth.left : widths.right;
        c.pszText = const_cast<wchar_t*>(wide.c_str());
        m_table.Send(LVM_INSERTCOLUMNW, static_cast<WPARAM>(column), reinterpret_cast<LPARAM>(&c));
    }
}

void CDlgEnergy::SetCell(int row, int column, const std::string& text) {
    std::string& shown = m_shown[static_cast<size_t>(row)][static_cast<size_t>(column)];
    // An empty text is sent every time, because a cleared m_shown is empty too and says nothing
    // about what the control holds.
    if (shown == text && !text.empty()) {
        return;  // unchanged cells are not rewritten: no flicker every second
    }
    shown = text;
    const std::wstring wide = Widen(text);
    LVITEMW item{};
    item.iSubItem = column;
    item.pszText = const_cast<wchar_t*>(wide.c_str());
    m_table.Send(LVM_SETITEMTEXTW, static_cast<WPARAM>(row), reinterpret_cast<LPARAM>(&item));
}

void CDlgEnergy::Refresh() {
    if (m_hwnd == nullptr || !m_source) {
        return;
    }
    const Figures figures = m_source();
    EnergyPeriods sum;
    // The outlets must come before the last row, which shows the sum gathered on the way.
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
            p = sum;
        }
        for (int period = 0; period < 5; ++period) {
            const EnergyAmount& a = PeriodOf(p, period);
            // Column 0 is the name, so period 3 lands in columns 7 and 8.
            SetCell(row, 1 + period * 2, FormatKwh(a.milliWh));
            SetCell(row, 2 + period * 2, FormatYen(a.milliYen));
        }
    }
    // Kept for the folder button, which is handled between refreshes.
    m_logPath = figures.logPath;
    const std::string status = (figures.writable ? kLogText : kLogFailedText) + figures.logPath;
    Window log = GetItem(IDC_ENERGY_LOG);
    if (log.GetText() != status) {
        log.SetText(status);
    }
}

// Asks the control and not m_shown, so the answer is what is displayed, up to 127 characters; it
// is empty while the window is closed.
std::string CDlgEnergy::CellText(int row, int column) const {
    if (m_hwnd == nullptr) {
        return {};
    }
    wchar_t buffer[128] = {};
    LVITEMW item{};
    item.iSubItem = column;
    item.pszText = buffer;
    item.cchTextMax = 128;
    m_table.Send(LVM_GETITEMTEXTW, static_cast<WPARAM>(row), reinterpret_cast<LPARAM>(&item));
    return Narrow(buffer);
}

bool CDlgEnergy::OnCommand(int id, int notifyCode, HWND control) {
    if (id == IDC_ENERGY_OPEN_FOLDER && notifyCode == BN_CLICKED) {
        // Without an opener or a known path the click does nothing, yet still counts as handled.
        if (m_opener && !m_logPath.empty()) {
            m_opener(FolderOfPath(m_logPath));
        }
        return true;
    }
    return Dialog::OnCommand(id, notifyCode, control);
}

LRESULT CDlgEnergy::WindowProc(UINT msg, WPARAM wParam, LPARAM lParam) {
    // Timers with another id go on to the base class.
    if (msg == WM_TIMER && wParam == kRefreshTimer) {
        Refresh();
        return 0;
    }
    return Dialog::WindowProc(msg, wParam, lParam);
}

void CDlgEnergy::OnDestroy() {
    // Matches the SetTimer in OnInitDialog, and comes before the base class's handling, while
    // m_hwnd still names the timer's window.
    KillTimer(m_hwnd, kRefreshTimer);
    Dialog::OnDestroy();
}

}  // namespace mxt

#include "controls/dlg_history.h"

#include <algorithm>
#include <iterator>
#include <utility>

#include "controls/history_rows.h"
#include "resources/resource.h"
#include "resources/ui_texts.h"

namespace mxt {
namespace {

// The owner's news reaches the window as this message, so that rows written
// in one go are read once, after the change that wrote them has ended.
constexpr UINT kRowsWrittenMessage = WM_APP + 0x31;

// Column widths in dialog units, so they scale with the dialog's font.
constexpr int kColumnWidthsDu[] = {84, 46, 58, 28, 70};
static_assert(std::size(kColumnWidthsDu) == kHistoryColumnCount);
static_assert(std::size(text::kHistoryColumns) == kHistoryColumnCount);

}  // namespace

CDlgHistory::CDlgHistory(Source source, HWND owner)
    : Dialog(IDD_HISTORY, owner), m_source(std::move(source)) {}

bool CDlgHistory::OnInitDialog() {
    Dialog::OnInitDialog();
    m_list = ListView(GetDlgItem(m_hwnd, IDC_HISTORY_LIST));
    m_list.SetReportStyle(false);
    for (int column = 0; column < kHistoryColumnCount; ++column) {
        m_list.AddColumn(text::kHistoryColumns[column], kColumnWidthsDu[column]);
    }
    m_readPosted = false;
    m_stale = false;
    m_shown.clear();
    Refresh();
    return true;
}

bool CDlgHistory::Shown() const {
    return m_hwnd != nullptr && IsWindowVisible(m_hwnd) != FALSE && IsIconic(m_hwnd) == FALSE;
}

void CDlgHistory::RowsWritten() {
    if (m_hwnd == nullptr || m_readPosted) {
        return;
    }
    m_readPosted = Post(kRowsWrittenMessage);
}

void CDlgHistory::Refresh() {
    m_stale = false;
    Rows rows = m_source ? m_source() : Rows{};
    GetItem(IDC_HISTORY_LOG)
        .SetText(text::kHistoryLogLine + rows.logPath +
                 (rows.events.empty() ? std::string("  (") + text::kHistoryEmpty + ")" : ""));
    if (m_list.RowCount() > 0 && rows.events == m_shown) {
        return;  // nothing new: nothing redrawn
    }
    // The rows the user was looking at stay in view (and selected) as new
    // ones come in above them.
    size_t added = 0;
    if (!m_shown.empty()) {
        const auto first = std::find(rows.events.begin(), rows.events.end(), m_shown.front());
        added = first == rows.events.end() ? 0 : static_cast<size_t>(first - rows.events.begin());
    }
    // Usually the log only grew: the new rows go in on top and as many old
    // ones go at the bottom, the rest stays (filling 300 rows afresh takes
    // a tenth of a second under Wine).
    const size_t kept = rows.events.size() - added;
    const bool grew = added > 0 && kept <= m_shown.size() &&
                      static_cast<size_t>(m_list.RowCount()) == m_shown.size() &&
                      std::equal(rows.events.begin() + static_cast<long>(added), rows.events.end(),
                                 m_shown.begin());
    const int top = m_list.TopRow();
    const int selected = m_list.SelectedRow();
    // One redraw for the whole list, not one per row.
    m_list.Send(WM_SETREDRAW, FALSE);
    if (grew) {
        while (static_cast<size_t>(m_list.RowCount()) > kept) {
            m_list.DeleteRow(m_list.RowCount() - 1);
        }
    } else {
        m_list.DeleteAllRows();
    }
    const size_t fill = grew ? added : rows.events.size();
    for (size_t i = 0; i < fill; ++i) {
        const SwitchEvent& event = rows.events[i];
        const int row = m_list.InsertRow(static_cast<int>(i), HistoryCellText(event, 0));
        for (int column = 1; column < kHistoryColumnCount; ++column) {
            m_list.SetCell(row, column, HistoryCellText(event, column));
        }
    }
    if (!grew && selected >= 0 && selected + static_cast<int>(added) < m_list.RowCount()) {
        m_list.SelectRow(selected + static_cast<int>(added));
    }
    if (top > 0) {
        m_list.ScrollToTop(top + static_cast<int>(added));
    }
    m_list.Send(WM_SETREDRAW, TRUE);
    m_list.Redraw(RDW_INVALIDATE | RDW_ERASE | RDW_FRAME);
    m_shown = std::move(rows.events);
}

LRESULT CDlgHistory::WindowProc(UINT msg, WPARAM wParam, LPARAM lParam) {
    switch (msg) {
        case kRowsWrittenMessage:
            m_readPosted = false;
            if (Shown()) {
                Refresh();
            } else {
                m_stale = true;
            }
            return 0;
        case WM_SHOWWINDOW:
            if (wParam != FALSE && m_stale) {
                Refresh();
            }
            break;
        case WM_SIZE:
            if (wParam != SIZE_MINIMIZED && m_stale) {
                Refresh();
            }
            break;
        default:
            break;
    }
    return Dialog::WindowProc(msg, wParam, lParam);
}

}  // namespace mxt

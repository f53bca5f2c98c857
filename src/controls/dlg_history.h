// CDlgHistory: the history window "履歴" (dialog 133). The event log's newest
// switches (history_rows.h: at most kHistoryRowLimit), newest first, one per
// row: when, which outlet, why, what was asked and what the strip
// confirmed; under them the log file's path.
//
// Modeless: Open creates the window (or brings the open one to the front);
// Escape, the close button and the close box close it. It reads the log
// only when it opens and when the owner says rows were written
// (RowsWritten), and then only while it is shown: rows written while it is
// hidden are read when it is shown again. Closed, it reads nothing. New
// rows go in on top; the rows the user was looking at stay in view and
// selected.
#pragma once

#include <windows.h>

#include <functional>
#include <string>
#include <vector>

#include "automation/event_log.h"
#include "ui/dialog.h"
#include "ui/list_view.h"

namespace mxt {

class CDlgHistory : public Dialog {
public:
    struct Rows {
        std::vector<SwitchEvent> events;  // newest first
        std::string logPath;
    };
    using Source = std::function<Rows()>;

    CDlgHistory(Source source, HWND owner);

    bool Open() { return OpenModeless(); }
    // New rows in the log: read now if shown, else once shown again. Several
    // in a row are read once.
    void RowsWritten();

    int RowCount() const { return m_list.RowCount(); }
    std::string CellText(int row, int column) const { return m_list.CellText(row, column); }

protected:
    bool OnInitDialog() override;
    LRESULT WindowProc(UINT msg, WPARAM wParam, LPARAM lParam) override;

private:
    bool Shown() const;
    void Refresh();

    Source m_source;
    ListView m_list;
    bool m_readPosted = false;
    bool m_stale = false;  // rows came while hidden
    std::vector<SwitchEvent> m_shown;
};

}  // namespace mxt

// A view of a report-style list view (SysListView32 with LVS_REPORT) of a
// dialog: columns sized in dialog units, so that they scale with the
// dialog's font and the screen's DPI, and cells as UTF-8 texts. Owns nothing.
#pragma once

#include <windows.h>

#include <commctrl.h>

#include <string>
#include <string_view>

#include "ui/window.h"

namespace mxt {

class ListView : public Window {
public:
    ListView() = default;
    explicit ListView(HWND hwnd) : Window(hwnd) {}

    // Full-row selection, double-buffered (no flicker when cells change).
    void SetReportStyle(bool gridLines) const;
    // A column at the end, `widthDu` dialog units of the parent dialog wide.
    void AddColumn(std::string_view title, int widthDu, bool rightAligned = false) const;
    // A row at the end, or before row `row`, with its first cell; its index.
    int AddRow(std::string_view firstCell) const { return InsertRow(RowCount(), firstCell); }
    int InsertRow(int row, std::string_view firstCell) const;
    void DeleteRow(int row) const { Send(LVM_DELETEITEM, static_cast<WPARAM>(row)); }
    bool SetCell(int row, int column, std::string_view text) const;
    std::string CellText(int row, int column) const;
    int RowCount() const { return static_cast<int>(Send(LVM_GETITEMCOUNT)); }
    void DeleteAllRows() const { Send(LVM_DELETEALLITEMS); }
    // The selected row, -1 for none; selecting also focuses it and scrolls
    // it into view.
    int SelectedRow() const;
    void SelectRow(int row) const;
    // The first row in view, and scrolling so that `row` is (as far as the
    // list goes).
    int TopRow() const { return static_cast<int>(Send(LVM_GETTOPINDEX)); }
    void ScrollToTop(int row) const;
};

}  // namespace mxt

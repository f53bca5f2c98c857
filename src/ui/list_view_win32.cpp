/*
 * Works a report-style list view through window messages, widening UTF-8 texts on the way in and
 * narrowing them on the way out. The control holds all the state: row count, selection and scroll
 * position are asked of it at each call. Send returns after the control has handled the message,
 * so local strings and structures can be passed by pointer.
 */
#include "ui/list_view.h"

#include <commctrl.h>

#include <iterator>

#include "common/utf.h"

namespace mxt {

void ListView::SetReportStyle(bool gridLines) const {
    const DWORD style =
        LVS_EX_FULLROWSELECT | LVS_EX_DOUBLEBUFFER | (gridLines ? LVS_EX_GRIDLINES : 0);
    // A mask of 0 replaces the whole extended style, so styles not named here are switched off.
    Send(LVM_SETEXTENDEDLISTVIEWSTYLE, 0, style);
}

void ListView::AddColumn(std::string_view title, int widthDu, bool rightAligned) const {
    // The width goes in `left`: MapDialogRect scales it horizontally.
    RECT width{widthDu, 0, 0, 0};
    // With a base width of 8 pixels, 50 units become 50 * 8 / 4 = 100 pixels.
    MapDialogRect(GetParent(m_hwnd), &width);
    const std::wstring wide = Widen(title);
    LVCOLUMNW c{};
    c.mask = LVCF_TEXT | LVCF_WIDTH | LVCF_FMT;
    c.fmt = rightAligned ? LVCFMT_RIGHT : LVCFMT_LEFT;
    c.cx = width.left;
    c.pszText = const_cast<wchar_t*>(wide.c_str());
    // The header's item count is the index after the last column, 0 for the first.
    const HWND header = reinterpret_cast<HWND>(Send(LVM_GETHEADER));
    const int count =
        header != nullptr ? static_cast<int>(SendMessageW(header, HDM_GETITEMCOUNT, 0, 0)) : 0;
    Send(LVM_INSERTCOLUMNW, static_cast<WPARAM>(count), reinterpret_cast<LPARAM>(&c));
}

int ListView::InsertRow(int row, std::string_view firstCell) const {
    const std::wstring wide = Widen(firstCell);
    LVITEMW item{};
    item.mask = LVIF_TEXT;
    item.iItem = row;
    item.pszText = const_cast<wchar_t*>(wide.c_str());
    // -1 when the insertion fails.
    return static_cast<int>(Send(LVM_INSERTITEMW, 0, reinterpret_cast<LPARAM>(&item)));
}

bool ListView::SetCell(int row, int column, std::string_view text) const {
    const std::wstring wide = Widen(text);
    LVITEMW item{};
    item.iSubItem = column;
    item.pszText = const_cast<wchar_t*>(wide.c_str());
    return Send(LVM_SETITEMTEXTW, static_cast<WPARAM>(row), reinterpret_cast<LPARAM>(&item)) !=
           FALSE;
}

std::string ListView::CellText(int row, int column) const {
    // Text beyond 511 characters is cut; when nothing is written, the zeroed buffer gives an empty
    // string.
    wchar_t buffer[512] = {};
    LVITEMW item{};
    item.iSubItem = column;
    item.pszText = buffer;
    item.cchTextMax = static_cast<int>(std::size(buffer));
    Send(LVM_GETITEMTEXTW, static_cast<WPARAM>(row), reinterpret_cast<LPARAM>(&item));
    return Narrow(buffer);
}

int ListView::SelectedRow() const {
    return static_cast<int>(Send(LVM_GETNEXTITEM, static_cast<WPARAM>(-1), LVNI_SELECTED));
}

void ListView::SelectRow(int row) const {
    LVITEMW item{};
    // The mask limits the change to these two bits.
    item.stateMask = LVIS_SELECTED | LVIS_FOCUSED;
    item.state = LVIS_SELECTED | LVIS_FOCUSED;
    Send(LVM_SETITEMSTATE, static_cast<WPARAM>(row), reinterpret_cast<LPARAM>(&item));
    Send(LVM_ENSUREVISIBLE, static_cast<WPARAM>(row), FALSE);
}

void ListView::ScrollToTop(int row) const {
    RECT first{};
    // The message reads the wanted part of the item from `left` before overwriting the rectangle.
    first.left = LVIR_BOUNDS;
    if (RowCount() == 0 || Send(LVM_GETITEMRECT, 0, reinterpret_cast<LPARAM>(&first)) == FALSE) {
        return;
    }
    const int rowHeight = first.bottom - first.top;
    // The distance is relative, in pixels: from top row 5 to row 12 at 17 pixels each is 7 * 17 =
    // 119. A negative one scrolls up.
    Send(LVM_SCROLL, 0, static_cast<LPARAM>((row - TopRow()) * rowHeight));
}

}  // namespace mxt

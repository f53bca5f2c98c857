/*
 * Runs the chart control as a window class: each window owns a ChartWindowState, reached through a
 * pointer in its extra window bytes. The window procedure creates that state, paints from it and
 * frees it, and mouse messages may change the picked row. Outside callers get the model through
 * ChartModelOf, edit it and then call ChartModelChanged, since an edit alone repaints nothing. Hit
 * testing recomputes the layout used for painting, so a click finds the row that is drawn there.
 */
#include "app/chart/chart_window.h"

#include <new>

#include "app/chart/chart_geometry.h"
#include "app/chart/chart_painter.h"
#include "common/scoped_win32.h"

namespace mxt {

namespace {

struct ChartWindowState {
    ChartModel model;
    HFONT font = nullptr;  // set by WM_SETFONT; owned by whoever set it
};

// Null before WM_NCCREATE has stored the state and after WM_NCDESTROY has cleared it; messages can
// arrive at both times, so callers check. Slot 0 exists because the class reserves room for one
// pointer.
ChartWindowState* StateOf(HWND hwnd) {
    return reinterpret_cast<ChartWindowState*>(GetWindowLongPtrW(hwnd, 0));
}

// The control's own font, else its parent's (the dialog font), else none
// (the painter then picks its default).
HFONT FontFor(HWND hwnd, const ChartWindowState& state) {
    // The returned font is borrowed in either case, so nobody here deletes it.
    if (state.font != nullptr) {
        return state.font;
    }
    const HWND parent = GetParent(hwnd);
    if (parent != nullptr) {
        return reinterpret_cast<HFONT>(SendMessageW(parent, WM_GETFONT, 0, 0));
    }
    return nullptr;
}

void Paint(HWND hwnd, HDC dc, const ChartWindowState& state) {
    RECT client{};
    GetClientRect(hwnd, &client);
    PaintChartBuffered(dc, client, state.model, FontFor(hwnd, state));
}

// Picks the row under the mouse and tells the parent when it changed.
void PickRowAt(HWND hwnd, ChartWindowState& state, LPARAM lParam) {
    if (!state.model.RowPicking()) {
        return;
    }
    // The coordinates are signed 16-bit values: without the casts, a position of -1 would be read
    // as 65535.
    const int row =
        ChartRowAt(hwnd, static_cast<short>(LOWORD(lParam)), static_cast<short>(HIWORD(lParam)));
    // Off the rows the last pick stays. Moving within the picked row gives kUnchanged, so the
    // parent is told once per change and not on every mouse move.
    if (row == 0 || state.model.SetPickedRow(row) != ChartEdit::kChanged) {
        return;
    }
    InvalidateRect(hwnd, nullptr, FALSE);
    const HWND parent = GetParent(hwnd);
    if (parent != nullptr) {
        // SendMessage runs the parent's handler before it returns; `state` is not used after this
        // point.
        SendMessageW(parent, WM_COMMAND,
                     MAKEWPARAM(static_cast<WORD>(GetDlgCtrlID(hwnd)), kChartRowPicked),
                     reinterpret_cast<LPARAM>(hwnd));
    }
}

LRESULT HandleMessage(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
    switch (message) {
        case WM_MOUSEMOVE:
        case WM_LBUTTONDOWN:
            if (ChartWindowState* state = StateOf(hwnd)) {
                PickRowAt(hwnd, *state, lParam);
            }
            return 0;
        case WM_NCCREATE: {
            auto* state = new (std::nothrow) ChartWindowState;
            if (state == nullptr) {
                return FALSE;  // creation fails rather than a window without a model
            }
            SetWindowLongPtrW(hwnd, 0, reinterpret_cast<LONG_PTR>(state));
            break;
        }
        case WM_NCDESTROY:
            delete StateOf(hwnd);
            // Clearing the slot makes any later message find null instead of a freed state.
            SetWindowLongPtrW(hwnd, 0, 0);
            break;
        case WM_ERASEBKGND:
            // The paint covers every pixel; erasing first is what would flicker.
            return 1;
        case WM_PAINT: {
            PAINTSTRUCT ps{};
            const HDC dc = BeginPaint(hwnd, &ps);
            const ChartWindowState* state = StateOf(hwnd);
            // BeginPaint has already validated the update region, so a window without state is
            // left undrawn but does not receive WM_PAINT over and over. EndPaint is called either
            // way.
            if (dc != nullptr && state != nullptr) {
                Paint(hwnd, dc, *state);
            }
            EndPaint(hwnd, &ps);
            return 0;
        }
        case WM_PRINTCLIENT: {
            const ChartWindowState* state = StateOf(hwnd);
            if (state != nullptr && wParam != 0) {
                // Here the caller supplies the DC in wParam, so there is no BeginPaint or
                // EndPaint.
                Paint(hwnd, reinterpret_cast<HDC>(wParam), *state);
            }
            return 0;
        }
        case WM_SETFONT:
            if (ChartWindowState* state = StateOf(hwnd)) {
                state->font = reinterpret_cast<HFONT>(wParam);
                // The low word of lParam is the sender's request to redraw at once.
                if (LOWORD(lParam) != 0) {
                    InvalidateRect(hwnd, nullptr, FALSE);
                }
            }
            return 0;
        case WM_GETFONT: {
            const ChartWindowState* state = StateOf(hwnd);
            // Reports only a font set on this control; null means the parent's font or the
            // painter's default is in use.
            return reinterpret_cast<LRESULT>(state != nullptr ? state->font : nullptr);
        }
        default:
            break;
    }
    return DefWindowProcW(hwnd, message, wParam, lParam);
}

LRESULT CALLBACK ChartWindowProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
    // Nothing may unwind into the system's message dispatch; a paint that ran
    // out of memory is simply skipped (and validated, so it is not retried in
    // a loop).
    try {
        return HandleMessage(hwnd, message, wParam, lParam);
    } catch (...) {
        if (message == WM_PAINT) {
            ValidateRect(hwnd, nullptr);
            return 0;
        }
        return message == WM_NCCREATE ? FALSE : 0;
    }
}

}  // namespace

bool RegisterChartWindowClass(HINSTANCE instance) {
    WNDCLASSEXW existing{};
    existing.cbSize = sizeof existing;
    if (GetClassInfoExW(instance, kChartWindowClass, &existing)) {
        // A class of this name counts as registered only if it uses this window procedure; any
        // other would not keep a ChartWindowState in its extra bytes.
        return existing.lpfnWndProc == ChartWindowProc;
    }
    WNDCLASSEXW wc{};
    wc.cbSize = sizeof wc;
    // Redraw all on resize: the layout depends on the whole client size.
    wc.style = CS_HREDRAW | CS_VREDRAW;
    wc.lpfnWndProc = ChartWindowProc;
    wc.cbWndExtra = sizeof(ChartWindowState*);
    wc.hInstance = instance;
    wc.hCursor = LoadCursorW(nullptr, IDC_ARROW);
    wc.hbrBackground = nullptr;  // no erase: see WM_ERASEBKGND
    wc.lpszClassName = kChartWindowClass;
    return RegisterClassExW(&wc) != 0 || GetLastError() == ERROR_CLASS_ALREADY_EXISTS;
}

ChartModel* ChartModelOf(HWND hwnd) {
    // The checks run before StateOf because its slot holds a ChartWindowState pointer only in
    // windows of this class, and that pointer is valid only in the process that made it.
    if (hwnd == nullptr || !IsWindow(hwnd)) {
        return nullptr;
    }
    DWORD process = 0;
    GetWindowThreadProcessId(hwnd, &process);
    if (process != GetCurrentProcessId()) {
        return nullptr;  // its state is not in our address space
    }
    wchar_t name[64] = {};
    if (GetClassNameW(hwnd, name, 64) == 0 || lstrcmpW(name, kChartWindowClass) != 0) {
        return nullptr;
    }
    ChartWindowState* state = StateOf(hwnd);
    return state != nullptr ? &state->model : nullptr;
}

bool ChartFrameOf(HWND hwnd, ChartFrame& frame) {
    const ChartModel* model = ChartModelOf(hwnd);
    if (model == nullptr) {
        return false;
    }
    RECT client{};
    GetClientRect(hwnd, &client);
    const WindowDc dc(hwnd);
    if (!dc) {
        return false;
    }
    // StateOf cannot be null here, as ChartModelOf has just found the model inside that state.
    frame = LayoutChart(dc.Get(), client, *model, FontFor(hwnd, *StateOf(hwnd)));
    return true;
}

void ChartModelChanged(HWND hwnd) {
    InvalidateRect(hwnd, nullptr, FALSE);
}

int ChartRowAt(HWND hwnd, int x, int y) {
    const ChartModel* model = ChartModelOf(hwnd);
    ChartFrame frame;
    if (model == nullptr || !ChartFrameOf(hwnd, frame) || y < frame.plot.top ||
        y >= frame.plot.bottom) {
        return 0;
    }
    const ChartGeometry geometry = ComputeChartGeometry(*model, frame.plot);
    for (size_t i = 0; i < geometry.groups.size(); ++i) {
        // The left edge belongs to the slot and the right edge does not: with slots 10 to 20 and
        // 20 to 30, x = 20 is row 2. An x outside all slots gives 0.
        if (x >= geometry.groups[i].left && x < geometry.groups[i].right) {
            return static_cast<int>(i) + 1;
        }
    }
    return 0;
}

}  // namespace mxt

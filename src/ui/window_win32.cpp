/*
 * Wraps the Win32 window calls and binds Control objects to existing windows. Subclass installs
 * SubclassProc and stores the object in a window property; messages then reach WindowProc, while
 * FromHandle reads the property so that a parent can hand drawing and colour requests to the right
 * object. The binding is undone from either side, by Unsubclass or by the window's WM_NCDESTROY,
 * and both leave m_hwnd null.
 */
#include "ui/window.h"

#include <commctrl.h>

#include "common/utf.h"

namespace mxt {

namespace {

// One subclass id for every Control; the procedure's address tells ours apart.
constexpr UINT_PTR kControlSubclassId = 0x4D58;
// The bound object, found again from the window by FromHandle.
constexpr wchar_t kControlProp[] = L"mxt.Control";

}  // namespace

std::string Window::GetText() const {
    const int length = GetWindowTextLengthW(m_hwnd);
    if (length <= 0) {
        return {};
    }
    std::wstring text(static_cast<size_t>(length) + 1, L'\0');
    const int n = GetWindowTextW(m_hwnd, text.data(), length + 1);
    text.resize(static_cast<size_t>(n > 0 ? n : 0));
    return Narrow(text);
}

bool Window::SetText(std::string_view text) const {
    return SetWindowTextW(m_hwnd, Widen(text).c_str()) != FALSE;
}

bool Window::Enable(bool enable) const {
    // EnableWindow answers whether the window was disabled before.
    return EnableWindow(m_hwnd, enable ? TRUE : FALSE) == FALSE;
}

bool Window::Show(int command) {
    // Told before the call and whatever its outcome, since the request itself is what counts.
    OnVisibilityRequest(command != SW_HIDE);
    return ShowWindow(m_hwnd, command) != FALSE;
}

bool Window::SetPos(HWND insertAfter, int x, int y, int cx, int cy, UINT flags) {
    // A call with neither flag only moves, sizes or reorders the window and is not reported.
    if (flags & SWP_HIDEWINDOW) {
        OnVisibilityRequest(false);
    } else if (flags & SWP_SHOWWINDOW) {
        OnVisibilityRequest(true);
    }
    return SetWindowPos(m_hwnd, insertAfter, x, y, cx, cy, flags) != FALSE;
}

bool Window::Redraw(UINT flags, const RECT* rect, HRGN region) const {
    return RedrawWindow(m_hwnd, rect, region, flags) != FALSE;
}

RECT Window::GetWindowRect() const {
    // When the call fails the rectangle stays all zero.
    RECT r{};
    ::GetWindowRect(m_hwnd, &r);
    return r;
}

RECT Window::GetClientRect() const {
    RECT r{};
    ::GetClientRect(m_hwnd, &r);
    return r;
}

void Window::ModifyExStyle(DWORD remove, DWORD add) const {
    const LONG_PTR style = GetExStyle();
    // Removal comes first, so a bit given in both masks ends up set.
    const LONG_PTR wanted = (style & ~static_cast<LONG_PTR>(remove)) | static_cast<LONG_PTR>(add);
    if (wanted != style) {
        SetWindowLongPtrW(m_hwnd, GWL_EXSTYLE, wanted);
    }
}

Control::~Control() {
    Unsubclass();
}

// The checks come before the current binding is dropped: a dead window, or one held by another
// Control, leaves this object bound as it was. Binding the same window again succeeds without
// doing anything.
bool Control::Subclass(HWND hwnd) {
    if (hwnd == nullptr || ::IsWindow(hwnd) == FALSE) {
        return false;
    }
    if (hwnd == m_hwnd) {
        return true;
    }
    if (FromHandle(hwnd) != nullptr) {
        return false;
    }
    Unsubclass();
    if (SetWindowSubclass(hwnd, &Control::SubclassProc, kControlSubclassId,
                          reinterpret_cast<DWORD_PTR>(this)) == FALSE) {
        return false;
    }
    // FromHandle finds the object through this property; without it the dialog could not pass on
    // WM_DRAWITEM or the colour messages.
    SetPropW(hwnd, kControlProp, this);
    m_hwnd = hwnd;
    return true;
}

// Does nothing on an unbound object, so the destructor can call it after the window has already
// gone.
void Control::Unsubclass() {
    if (m_hwnd != nullptr) {
        RemoveWindowSubclass(m_hwnd, &Control::SubclassProc, kControlSubclassId);
        RemovePropW(m_hwnd, kControlProp);
        m_hwnd = nullptr;
    }
}

Control* Control::FromHandle(HWND hwnd) {
    return hwnd != nullptr ? static_cast<Control*>(GetPropW(hwnd, kControlProp)) : nullptr;
}

bool Control::DrawItem(const DRAWITEMSTRUCT& /*item*/) {
    return false;
}

HBRUSH Control::CtlColor(HDC /*dc*/, UINT /*kind*/) {
    return nullptr;
}

LRESULT Control::WindowProc(UINT msg, WPARAM wParam, LPARAM lParam) {
    return Default(msg, wParam, lParam);
}

LRESULT Control::Default(UINT msg, WPARAM wParam, LPARAM lParam) {
    return DefSubclassProc(m_hwnd, msg, wParam, lParam);
}

LRESULT CALLBACK Control::SubclassProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam,
                                       UINT_PTR /*id*/, DWORD_PTR refData) {
    auto* self = reinterpret_cast<Control*>(refData);
    if (msg == WM_NCDESTROY) {
        // The window goes: pass the message on, then let go of it.
        const LRESULT result = DefSubclassProc(hwnd, msg, wParam, lParam);
        RemoveWindowSubclass(hwnd, &Control::SubclassProc, kControlSubclassId);
        RemovePropW(hwnd, kControlProp);
        // Keeps a later Unsubclass from touching a handle that Windows may have given to another
        // window.
        self->m_hwnd = nullptr;
        return result;
    }
    return self->WindowProc(msg, wParam, lParam);
}

int ComboBox::AddString(std::string_view text) const {
    // Named so that the buffer outlives the send, which returns only after the combo box has
    // handled the string.
    const std::wstring wide = Widen(text);
    return static_cast<int>(Send(CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(wide.c_str())));
}

std::string ComboBox::GetItemText(int index) const {
    const LRESULT length = Send(CB_GETLBTEXTLEN, static_cast<WPARAM>(index));
    // CB_ERR for a bad index and an empty item both give an empty string.
    if (length == CB_ERR || length <= 0) {
        return {};
    }
    std::wstring text(static_cast<size_t>(length) + 1, L'\0');
    const LRESULT n =
        Send(CB_GETLBTEXT, static_cast<WPARAM>(index), reinterpret_cast<LPARAM>(text.data()));
    text.resize(n == CB_ERR ? 0 : static_cast<size_t>(n));
    return Narrow(text);
}

}  // namespace mxt

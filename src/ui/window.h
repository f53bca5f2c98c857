// Window handles and the control classes of the window layer.
//
// Window is a plain view of a handle (copyable, owns nothing; the window's
// life is Windows's business). Control takes over an existing child window
// of a dialog (Subclass): from then on the object sees the window's own
// messages in WindowProc and the notifications its parent reflects back to
// it (DrawItem for owner-drawn controls, CtlColor for the control-colour
// messages). The binding ends when either the window or the object goes.
//
// Texts are UTF-8 at this interface; the W calls are made inside.
#pragma once

#include <windows.h>

#include <string>
#include <string_view>

namespace mxt {

class Window {
public:
    Window() = default;
    explicit Window(HWND hwnd) : m_hwnd(hwnd) {}
    virtual ~Window() = default;

    HWND hwnd() const { return m_hwnd; }
    bool IsWindow() const { return m_hwnd != nullptr && ::IsWindow(m_hwnd) != FALSE; }
    int GetId() const { return GetDlgCtrlID(m_hwnd); }

    std::string GetText() const;
    bool SetText(std::string_view text) const;

    // Returns true when the window was enabled before (as EnableWindow's
    // inverted result says).
    bool Enable(bool enable) const;
    bool IsEnabled() const { return IsWindowEnabled(m_hwnd) != FALSE; }

    // ShowWindow; true when the window was visible before.
    bool Show(int command);
    bool IsVisible() const { return IsWindowVisible(m_hwnd) != FALSE; }

    bool SetPos(HWND insertAfter, int x, int y, int cx, int cy, UINT flags);
    bool Redraw(UINT flags = RDW_INVALIDATE | RDW_ERASE | RDW_UPDATENOW, const RECT* rect = nullptr,
                HRGN region = nullptr) const;

    RECT GetWindowRect() const;  // screen coordinates
    RECT GetClientRect() const;

    LONG_PTR GetStyle() const { return GetWindowLongPtrW(m_hwnd, GWL_STYLE); }
    LONG_PTR GetExStyle() const { return GetWindowLongPtrW(m_hwnd, GWL_EXSTYLE); }
    void ModifyExStyle(DWORD remove, DWORD add) const;

    LRESULT Send(UINT msg, WPARAM wParam = 0, LPARAM lParam = 0) const {
        return SendMessageW(m_hwnd, msg, wParam, lParam);
    }
    bool Post(UINT msg, WPARAM wParam = 0, LPARAM lParam = 0) const {
        return PostMessageW(m_hwnd, msg, wParam, lParam) != FALSE;
    }

    // The child control with this id (a view; null handle when there is none).
    Window GetItem(int id) const { return Window(GetDlgItem(m_hwnd, id)); }

protected:
    // Told when Show or SetPos is asked to show (true) or hide (false) this
    // window; the dialog uses it to learn that its initialisation hid it.
    virtual void OnVisibilityRequest(bool /*visible*/) {}

    HWND m_hwnd = nullptr;
};

class Control : public Window {
public:
    Control() = default;
    ~Control() override;
    Control(const Control&) = delete;
    Control& operator=(const Control&) = delete;

    // Binds the object to an existing window. False for a null handle or a
    // window another Control already holds. A bound object is unbound first.
    bool Subclass(HWND hwnd);
    void Unsubclass();

    // The Control bound to a window, or null.
    static Control* FromHandle(HWND hwnd);

    // Owner-draw entry point, called with the parent's WM_DRAWITEM. True
    // when the control drew itself.
    virtual bool DrawItem(const DRAWITEMSTRUCT& item);

    // The parent's control-colour message (WM_CTLCOLOR*) reflected to the
    // control; kind is CTLCOLOR_MSGBOX..CTLCOLOR_STATIC. A null brush
    // leaves the colouring to the parent's default.
    virtual HBRUSH CtlColor(HDC dc, UINT kind);

protected:
    // The control's own messages. The default passes them on unchanged.
    virtual LRESULT WindowProc(UINT msg, WPARAM wParam, LPARAM lParam);
    LRESULT Default(UINT msg, WPARAM wParam, LPARAM lParam);

private:
    static LRESULT CALLBACK SubclassProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam,
                                         UINT_PTR id, DWORD_PTR refData);
};

class Button : public Control {
public:
    int GetCheck() const { return static_cast<int>(Send(BM_GETCHECK)); }
    void SetCheck(int state) const { Send(BM_SETCHECK, static_cast<WPARAM>(state)); }
};

class Edit : public Control {
public:
    void SetReadOnly(bool readOnly) const { Send(EM_SETREADONLY, readOnly ? TRUE : FALSE); }
};

class Static : public Control {};

class ComboBox : public Control {
public:
    // Index of the new item, or CB_ERR / CB_ERRSPACE.
    int AddString(std::string_view text) const;
    int GetCount() const { return static_cast<int>(Send(CB_GETCOUNT)); }
    // Selected index, or CB_ERR (-1) when nothing is selected.
    int GetCurSel() const { return static_cast<int>(Send(CB_GETCURSEL)); }
    // CB_ERR when the index is outside the list (the selection is then cleared).
    int SetCurSel(int index) const {
        return static_cast<int>(Send(CB_SETCURSEL, static_cast<WPARAM>(index)));
    }
    std::string GetItemText(int index) const;
};

}  // namespace mxt

// Modal dialogs built from a dialog template in the resources, with data
// exchange between controls and fields in both directions.
//
// DoModal creates the window from the template, calls OnInitDialog, shows
// the window (unless the initialisation hid it: see below) and runs its own
// message loop until EndDialog, returning EndDialog's result. Every queued
// keyboard and mouse message first goes to PreTranslateMessage of the dialog
// it is meant for (default: IsDialogMessage, which turns Enter and Escape
// into the IDOK and IDCANCEL commands); every message is then translated and
// dispatched. A WM_QUIT that
// arrives while the loop runs ends the dialog with the result -1 and is
// posted again, so that every enclosing loop ends too.
//
// The window is created without WS_VISIBLE whatever the template says and
// shown after OnInitDialog returns, unless OnInitDialog hid it (Show(SW_HIDE)
// or SetPos with SWP_HIDEWINDOW on the dialog) or called StayHidden(): a
// dialog that hides itself at start stays hidden.
//
// CreateModeless builds the same window without a loop of its own: its
// messages go through whatever loop runs (the main dialog's, whose loop gives
// them to this dialog's PreTranslateMessage too). EndDialog then destroys the
// window, and the object can create it again later.
//
// Messages reach WindowProc first (through the window procedure put before
// the dialog manager's at WM_INITDIALOG); the default routes WM_COMMAND to
// OnCommand (whose default sends IDOK to OnOK and IDCANCEL to OnCancel),
// WM_NOTIFY to OnNotifyMessage, WM_DESTROY to OnDestroy, and reflects
// WM_DRAWITEM and WM_CTLCOLOR* to the bound Control of the sending window.
// Whatever is not handled goes to the dialog manager's default processing.
#pragma once

#include <windows.h>

#include <cstdint>
#include <string>

#include "ui/window.h"

namespace mxt {

class Dialog;

// One pass of data exchange: from the fields to the controls (loading) or
// from the controls to the fields (saving).
class DataExchange {
public:
    DataExchange(Dialog& dialog, bool saving) : m_dialog(dialog), m_saving(saving) {}

    bool Saving() const { return m_saving; }
    // False once a named control was not found in the dialog.
    bool Ok() const { return m_ok; }

    // Check box state (0 clear, 1 ticked, 2 indeterminate) <-> value.
    void Check(int id, int32_t& value);
    // Window text <-> UTF-8 value.
    void Text(int id, std::string& value);
    // Binds the control object to the dialog's child window with this id (in
    // both directions; once bound, later passes leave it alone).
    void Bind(int id, Control& control);

private:
    HWND Item(int id);

    Dialog& m_dialog;
    bool m_saving;
    bool m_ok = true;
};

class Dialog : public Window {
public:
    // templateId: the dialog resource; parent: owner window, disabled while
    // the dialog runs (null for none).
    explicit Dialog(int templateId, HWND parent = nullptr);
    ~Dialog() override;
    Dialog(const Dialog&) = delete;
    Dialog& operator=(const Dialog&) = delete;

    // Runs the dialog; the result given to EndDialog, -1 when the window
    // could not be created or a WM_QUIT ended the loop.
    INT_PTR DoModal();
    // Creates and shows the window without running a loop (see above). False
    // when it is already open or could not be created.
    bool CreateModeless();
    // A modeless window opened again: the open one comes to the front
    // (restored if minimised) rather than a second copy; otherwise it is
    // created as CreateModeless does.
    bool OpenModeless();
    // Ends the modal loop with this result; the window is destroyed when the
    // loop has returned. A modeless dialog's window is destroyed at once.
    void EndDialog(INT_PTR result);
    bool IsRunning() const { return m_running && !m_ending; }

    // Runs DoDataExchange: save true reads the controls into the fields.
    // False when a control named by the exchange does not exist.
    bool UpdateData(bool save);

    // Keeps the window hidden after OnInitDialog.
    void StayHidden() { m_stayHidden = true; }

    int TemplateId() const { return m_templateId; }

    // The Dialog object of a window created by DoModal, or null.
    static Dialog* FromHandle(HWND hwnd);

    // The message loop's filter, offered keyboard and mouse messages only
    // (the window's other messages, a worker's reports among them, go
    // straight to it): true when the message was handled and must not be
    // dispatched. Derived classes call the base at the end.
    virtual bool PreTranslateMessage(MSG& msg);

    // What the modal loop does with one message of the thread: offered to the
    // filter of the dialog it is meant for, else translated and dispatched.
    static void DispatchThreadMessage(MSG& msg);

protected:
    // After the window and its controls exist. The default runs the data
    // exchange towards the controls (which binds them) and returns true
    // (the dialog manager then puts the focus on the first tab stop).
    virtual bool OnInitDialog();
    virtual void DoDataExchange(DataExchange& exchange);
    virtual LRESULT WindowProc(UINT msg, WPARAM wParam, LPARAM lParam);
    // True when handled. Default: IDOK -> OnOK, IDCANCEL -> OnCancel.
    virtual bool OnCommand(int id, int notifyCode, HWND control);
    // True when handled, with `result` as the message's answer.
    virtual bool OnNotifyMessage(const NMHDR& header, LRESULT& result);
    // Default: read the dialog data, then end with IDOK (not when a bound
    // control is missing).
    virtual void OnOK();
    // Default: end with IDCANCEL.
    virtual void OnCancel();
    // WM_DESTROY, while the controls still exist.
    virtual void OnDestroy();

    // The dialog manager's default processing of a message.
    LRESULT Default(UINT msg, WPARAM wParam, LPARAM lParam);

    void OnVisibilityRequest(bool visible) override;

private:
    static INT_PTR CALLBACK DialogProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam);
    static LRESULT CALLBACK RoutedProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam);
    HWND CreateHidden();
    void RunLoop();

    int m_templateId;
    HWND m_parent;
    INT_PTR m_result = -1;
    bool m_running = false;
    bool m_ending = false;
    bool m_initialising = false;
    bool m_stayHidden = false;
    bool m_modeless = false;
    // The dialog manager's window procedure, which RoutedProc stands before.
    WNDPROC m_dialogManagerProc = nullptr;
};

}  // namespace mxt

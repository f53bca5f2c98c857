/*
 * Creates dialog windows from template resources and runs them either inside a nested message loop
 * (DoModal) or beside the caller's own loop (CreateModeless). Both paths go through CreateHidden;
 * during it DialogProc ties the object to the window and puts RoutedProc in front of the dialog
 * manager, so later messages pass RoutedProc, WindowProc and then Default. Values move between
 * controls and members through a DataExchange that UpdateData hands to DoDataExchange. m_hwnd is
 * the shared sign of life: set on WM_INITDIALOG, cleared on WM_NCDESTROY, tested by the loop and
 * the entry points.
 */
#include "ui/dialog.h"

#include <commctrl.h>

#include <cstring>
#include <vector>

#include "ui/app.h"

namespace mxt {

namespace {

// Window property holding the Dialog pointer. FromHandle may ask it of a window of another class,
// where the DWLP_USER slot would mean something else.
constexpr wchar_t kDialogProp[] = L"mxt.Dialog";

// Both ranges include their ends. WM_TIMER (0x0113) lies between them and gives false, as do
// WM_PAINT and WM_NULL.
bool IsInputMessage(UINT msg) {
    return (msg >= WM_KEYFIRST && msg <= WM_KEYLAST) ||
           (msg >= WM_MOUSEFIRST && msg <= WM_MOUSELAST);
}

}  // namespace

// ---- DataExchange ----------------------------------------------------------

HWND DataExchange::Item(int id) {
    HWND item = GetDlgItem(m_dialog.hwnd(), id);
    // A missing control makes the whole exchange fail, but the fields after it are still
    // transferred; nothing here sets m_ok back to true.
    if (item == nullptr) {
        m_ok = false;
    }
    return item;
}

void DataExchange::Check(int id, int32_t& value) {
    HWND item = Item(id);
    if (item == nullptr) {
        return;
    }
    // The value is the button's raw state, so a three-state box can give 2 (indeterminate) besides
    // 0 and 1.
    if (m_saving) {
        value = static_cast<int32_t>(SendMessageW(item, BM_GETCHECK, 0, 0));
    } else {
        SendMessageW(item, BM_SETCHECK, static_cast<WPARAM>(value), 0);
    }
}

void DataExchange::Text(int id, std::string& value) {
    HWND item = Item(id);
    if (item == nullptr) {
        return;
    }
    if (m_saving) {
        value = Window(item).GetText();
    } else {
        Window(item).SetText(value);
    }
}

// Runs the same way in both directions. An exchange happens at each UpdateData, so a control
// already bound to this item is left alone; the exchange fails when Subclass refuses the window.
void DataExchange::Bind(int id, Control& control) {
    HWND item = Item(id);
    if (item == nullptr || control.hwnd() == item) {
        return;
    }
    if (!control.Subclass(item)) {
        m_ok = false;
    }
}

// ---- Dialog ----------------------------------------------------------------

Dialog::Dialog(int templateId, HWND parent) : m_templateId(templateId), m_parent(parent) {}

Dialog::~Dialog() {
    if (m_hwnd != nullptr) {
        // Only if the object dies with its window still up: let go of the
        // window first, so no message reaches a half-destroyed object.
        HWND hwnd = m_hwnd;
        // With the dialog manager's procedure back in place, DestroyWindow below no longer reaches
        // RoutedProc. Neither OnDestroy nor the WM_NCDESTROY clean-up runs then, which is why the
        // slot, the property and m_hwnd are cleared by hand here.
        SetWindowLongPtrW(hwnd, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(m_dialogManagerProc));
        SetWindowLongPtrW(hwnd, DWLP_USER, 0);
        RemovePropW(hwnd, kDialogProp);
        m_hwnd = nullptr;
        DestroyWindow(hwnd);
    }
}

Dialog* Dialog::FromHandle(HWND hwnd) {
    return hwnd != nullptr ? static_cast<Dialog*>(GetPropW(hwnd, kDialogProp)) : nullptr;
}

HWND Dialog::CreateHidden() {
    HINSTANCE instance = AppInstance();
    HRSRC found = FindResourceW(instance, MAKEINTRESOURCEW(m_templateId), RT_DIALOG);
    if (found == nullptr) {
        return nullptr;
    }
    const DWORD size = SizeofResource(instance, found);
    HGLOBAL loaded = LoadResource(instance, found);
    const void* data = loaded != nullptr ? LockResource(loaded) : nullptr;
    // A template is a few kilobytes; anything else is not one.
    if (data == nullptr || size < sizeof(DLGTEMPLATE) || size > (1u << 20)) {
        return nullptr;
    }
    // A DWORD-aligned private copy whose style lacks WS_VISIBLE: the dialog
    // manager would otherwise show the window right after WM_INITDIALOG,
    // even when the initialisation has just hidden it.
    std::vector<DWORD> copy(size / sizeof(DWORD) + 1);
    // The buffer has size / 4 + 1 DWORDs, so a size that is no multiple of four still fits: 30
    // bytes get 8 DWORDs, 32 bytes.
    std::memcpy(copy.data(), data, size);
    auto* bytes = reinterpret_cast<unsigned char*>(copy.data());
    WORD head[2];
    std::memcpy(head, bytes, sizeof head);
    const bool extended = head[0] == 1 && head[1] == 0xFFFF;  // DLGTEMPLATEEX
    // A plain template begins with its style. The extended one has version, signature, help id and
    // extended style before it: 2 + 2 + 4 + 4 = 12 bytes.
    const size_t styleOffset = extended ? 12 : 0;
    if (styleOffset + sizeof(DWORD) > size) {
        return nullptr;
    }
    DWORD style;
    std::memcpy(&style, bytes + styleOffset, sizeof style);
    style &= ~static_cast<DWORD>(WS_VISIBLE);
    std::memcpy(bytes + styleOffset, &style, sizeof style);

    // WM_INITDIALOG is handled before the create call returns, so the flag covers all of
    // OnInitDialog, and OnVisibilityRequest can tell a hide made there from a later one.
    m_initialising = true;
    HWND hwnd =
        CreateDialogIndirectParamW(instance, reinterpret_cast<LPCDLGTEMPLATEW>(bytes), m_parent,
                                   &Dialog::DialogProc, reinterpret_cast<LPARAM>(this));
    m_initialising = false;
    return hwnd;
}

// Returns the value given to EndDialog, or -1 when the dialog is already up, could not be created,
// or its loop ended without EndDialog.
INT_PTR Dialog::DoModal() {
    if (m_running || m_hwnd != nullptr) {
        return -1;
    }
    m_result = -1;
    m_ending = false;
    m_stayHidden = false;
    m_running = true;

    bool parentDisabled = false;
    // Only a parent disabled by this call is enabled again; one that an outer modal dialog had
    // disabled stays so.
    if (m_parent != nullptr && IsWindowEnabled(m_parent)) {
        EnableWindow(m_parent, FALSE);
        parentDisabled = true;
    }
    // OnInitDialog may already have called EndDialog or hidden the window. In the first case
    // m_ending is set, so the window is never shown and RunLoop returns without fetching a
    // message.
    if (CreateHidden() != nullptr && m_hwnd != nullptr && !m_ending && !m_stayHidden) {
        ShowWindow(m_hwnd, SW_SHOWNORMAL);
    }
    RunLoop();

    // The parent must be enabled before the dialog goes away: Windows does not activate a disabled
    // window and would pick another one, perhaps of another program.
    if (parentDisabled) {
        EnableWindow(m_parent, TRUE);
    }
    if (m_hwnd != nullptr) {
        if (m_parent != nullptr && GetActiveWindow() == m_hwnd) {
            SetActiveWindow(m_parent);
        }
        SetWindowPos(m_hwnd, nullptr, 0, 0, 0, 0,
                     SWP_HIDEWINDOW | SWP_NOSIZE | SWP_NOMOVE | SWP_NOACTIVATE | SWP_NOZORDER);
        // WM_NCDESTROY arrives during this call, so m_hwnd is null afterwards and the object can
        // be run again.
        DestroyWindow(m_hwnd);
    }
    m_running = false;
    return m_result;
}

bool Dialog::CreateModeless() {
    if (m_running || m_hwnd != nullptr) {
        return false;
    }
    m_result = -1;
    m_ending = false;
    m_stayHidden = false;
    // Set before creation, so that EndDialog called from OnInitDialog destroys the window at once
    // instead of marking a loop that does not exist. m_hwnd is then null below, and the call
    // reports failure.
    m_modeless = true;
    if (CreateHidden() == nullptr || m_hwnd == nullptr) {
        m_modeless = false;
        return false;
    }
    if (!m_stayHidden) {
        ShowWindow(m_hwnd, SW_SHOWNORMAL);
    }
    return true;
}

bool Dialog::OpenModeless() {
    // A dialog already open is brought to the front, restored first if minimised, rather than
    // created twice.
    if (m_modeless && m_hwnd != nullptr) {
        ShowWindow(m_hwnd, IsIconic(m_hwnd) ? SW_RESTORE : SW_SHOW);
        SetForegroundWindow(m_hwnd);
        return true;
    }
    return CreateModeless();
}

void Dialog::RunLoop() {
    // Tested after each message, so a window destroyed by something other than EndDialog ends the
    // loop too.
    while (!m_ending && m_hwnd != nullptr) {
        MSG msg;
        // No window filter: the parent's painting, timers and other windows of the thread go on
        // while the dialog runs.
        const BOOL got = GetMessageW(&msg, nullptr, 0, 0);
        if (got == -1) {
            m_result = -1;
            break;
        }
        if (got == 0) {
            // A quit request ends this loop and every loop around it.
            PostQuitMessage(static_cast<int>(msg.wParam));
            m_result = -1;
            break;
        }
        DispatchThreadMessage(msg);
    }
}

// The dialog is chosen by the message's own window, not by whose loop is running, so a modeless
// dialog keeps its Tab and Enter keys while a modal one is up.
void Dialog::DispatchThreadMessage(MSG& msg) {
    // Only input is filtered: finding the dialog costs a look-up (under Wine
    // a round trip to its server) that every report and timer would pay.
    Dialog* target = msg.hwnd != nullptr && IsInputMessage(msg.message)
                         ? FromHandle(GetAncestor(msg.hwnd, GA_ROOT))
                         : nullptr;
    // True means the message has already been translated and dispatched; going on would deliver it
    // twice.
    if (target != nullptr && target->PreTranslateMessage(msg)) {
        return;
    }
    TranslateMessage(&msg);
    DispatchMessageW(&msg);
}

// A modeless window is gone when this returns, so a handler must not use its controls afterwards.
// A modal one is only marked; DoModal destroys it once the loop has ended.
void Dialog::EndDialog(INT_PTR result) {
    m_result = result;
    if (m_modeless) {
        if (m_hwnd != nullptr) {
            DestroyWindow(m_hwnd);
        }
        return;
    }
    m_ending = true;
    if (m_hwnd != nullptr) {
        // Wakes the loop, which may be waiting in GetMessage.
        PostMessageW(m_hwnd, WM_NULL, 0, 0);
    }
}

// True copies from the controls to the members, false the other way. On failure the fields already
// copied keep their new values.
bool Dialog::UpdateData(bool save) {
    if (m_hwnd == nullptr) {
        return false;
    }
    DataExchange exchange(*this, save);
    DoDataExchange(exchange);
    return exchange.Ok();
}

bool Dialog::PreTranslateMessage(MSG& msg) {
    if (m_hwnd == nullptr || !IsInputMessage(msg.message)) {
        return false;
    }
    return IsDialogMessageW(m_hwnd, &msg) != FALSE;
}

// True lets the dialog manager set the initial focus; an override that sets the focus itself
// returns false.
bool Dialog::OnInitDialog() {
    UpdateData(false);
    return true;
}

void Dialog::DoDataExchange(DataExchange& /*exchange*/) {}

// Enter and Esc, turned into IDOK and IDCANCEL by IsDialogMessageW, arrive here as well. Other
// notifications, such as EN_CHANGE, are left to overrides.
bool Dialog::OnCommand(int id, int notifyCode, HWND /*control*/) {
    // Buttons and menus send code 0, accelerators 1.
    if (notifyCode != BN_CLICKED && notifyCode != 1) {
        return false;
    }
    if (id == IDOK) {
        OnOK();
        return true;
    }
    if (id == IDCANCEL) {
        OnCancel();
        return true;
    }
    return false;
}

bool Dialog::OnNotifyMessage(const NMHDR& /*header*/, LRESULT& /*result*/) {
    return false;
}

// When the exchange fails the dialog stays open.
void Dialog::OnOK() {
    if (!UpdateData(true)) {
        return;
    }
    EndDialog(IDOK);
}

void Dialog::OnCancel() {
    EndDialog(IDCANCEL);
}

void Dialog::OnDestroy() {}

void Dialog::OnVisibilityRequest(bool visible) {
    // The last request during initialisation wins: hide followed by show leaves the dialog
    // visible. Later requests do not touch the flag.
    if (m_initialising) {
        m_stayHidden = !visible;
    }
}

LRESULT Dialog::Default(UINT msg, WPARAM wParam, LPARAM lParam) {
    return CallWindowProcW(m_dialogManagerProc, m_hwnd, msg, wParam, lParam);
}

// This stands as the window procedure itself, so results are returned directly, not through
// DWLP_MSGRESULT as a dialog procedure must. What no handler takes goes on to the dialog manager.
LRESULT Dialog::WindowProc(UINT msg, WPARAM wParam, LPARAM lParam) {
    switch (msg) {
        case WM_COMMAND:
            if (OnCommand(LOWORD(wParam), HIWORD(wParam), reinterpret_cast<HWND>(lParam))) {
                return 0;
            }
            break;
        case WM_NOTIFY: {
            const auto* header = reinterpret_cast<const NMHDR*>(lParam);
            LRESULT result = 0;
            if (header != nullptr && OnNotifyMessage(*header, result)) {
                return result;
            }
            break;
        }
        case WM_DRAWITEM: {
            const auto* item = reinterpret_cast<const DRAWITEMSTRUCT*>(lParam);
            // For a menu item hwndItem is a menu handle, not a window, so it must not be looked up
            // as a control.
            if (item != nullptr && item->CtlType != ODT_MENU) {
                Control* control = Control::FromHandle(item->hwndItem);
                if (control != nullptr && control->DrawItem(*item)) {
                    return TRUE;
                }
            }
            break;
        }
        case WM_CTLCOLORMSGBOX:
        case WM_CTLCOLOREDIT:
        case WM_CTLCOLORLISTBOX:
        case WM_CTLCOLORBTN:
        case WM_CTLCOLORDLG:
        case WM_CTLCOLORSCROLLBAR:
        case WM_CTLCOLORSTATIC: {
            Control* control = Control::FromHandle(reinterpret_cast<HWND>(lParam));
            if (control != nullptr) {
                // The messages are consecutive, so the difference is the CTLCOLOR_ kind:
                // WM_CTLCOLORSTATIC, 0x0138 - 0x0132 = 6.
                HBRUSH brush = control->CtlColor(reinterpret_cast<HDC>(wParam),
                                                 static_cast<UINT>(msg - WM_CTLCOLORMSGBOX));
                if (brush != nullptr) {
                    return reinterpret_cast<LRESULT>(brush);
                }
            }
            break;
        }
        case WM_DESTROY:
            // The child controls still exist at this point, so an override can read them.
            OnDestroy();
            break;
        default:
            break;
    }
    return Default(msg, wParam, lParam);
}

INT_PTR CALLBACK Dialog::DialogProc(HWND hwnd, UINT msg, WPARAM /*wParam*/, LPARAM lParam) {
    // Messages sent before WM_INITDIALOG, such as WM_SETFONT, also come here, when no object is
    // known yet.
    if (msg != WM_INITDIALOG) {
        return FALSE;  // the dialog manager's default for everything else
    }
    auto* self = reinterpret_cast<Dialog*>(lParam);
    self->m_hwnd = hwnd;
    SetPropW(hwnd, kDialogProp, self);
    // The object stands before the dialog manager for every later message,
    // found in the window's own user slot (read without a system call,
    // unlike a property or comctl32's subclass record, each message).
    SetWindowLongPtrW(hwnd, DWLP_USER, reinterpret_cast<LONG_PTR>(self));
    self->m_dialogManagerProc = reinterpret_cast<WNDPROC>(
        SetWindowLongPtrW(hwnd, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(&Dialog::RoutedProc)));
    // Called last, so that messages caused by the initialisation already reach WindowProc.
    return self->OnInitDialog() ? TRUE : FALSE;
}

LRESULT CALLBACK Dialog::RoutedProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
    auto* self = reinterpret_cast<Dialog*>(GetWindowLongPtrW(hwnd, DWLP_USER));
    if (self == nullptr) {
        return DefDlgProcW(hwnd, msg, wParam, lParam);
    }
    // The last message of the window. Default needs m_hwnd, so the object is detached only after
    // it.
    if (msg == WM_NCDESTROY) {
        const LRESULT result = self->Default(msg, wParam, lParam);
        SetWindowLongPtrW(hwnd, DWLP_USER, 0);
        RemovePropW(hwnd, kDialogProp);
        self->m_hwnd = nullptr;
        self->m_modeless = false;
        if (self->m_running) {
            // Wakes a loop waiting in GetMessage for a window that is gone.
            PostThreadMessageW(GetCurrentThreadId(), WM_NULL, 0, 0);
        }
        return result;
    }
    return self->WindowProc(msg, wParam, lParam);
}

}  // namespace mxt

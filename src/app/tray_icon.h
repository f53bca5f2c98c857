// The notification-area icon of the program: added at start, removed by the
// exit procedure, added again when Explorer restarts (the shell then forgets
// every icon and broadcasts "TaskbarCreated") and retried while the shell
// refuses it (a program started before the notification area exists).
#pragma once

#include <windows.h>

#include <shellapi.h>

#include <string>

namespace mxt {

class TrayIcon {
public:
    // The shell's notification-area call (Shell_NotifyIconW); tests record.
    using ShellCall = BOOL(WINAPI*)(DWORD message, PNOTIFYICONDATAW data);
    explicit TrayIcon(ShellCall shell = &Shell_NotifyIconW) : m_shell(shell) {}

    // Fills the record (id 1, message + icon + tip, callback `callbackMessage`,
    // tip = the first 127 characters of `name`) and adds the icon. Returns the
    // shell's answer; a shell that refuses (no tray yet) is not an error:
    // RetryAdd tries again.
    bool Add(HWND owner, UINT callbackMessage, HICON icon, const std::string& name);
    // Deletes the icon described by the record; harmless when not added.
    bool Remove();
    // Adds the icon again after Explorer restarted, unless it was removed.
    // False when the shell refused it: the caller retries (RetryAdd) until
    // it takes it, as at start.
    bool OnTaskbarCreated();
    // Adds the icon again when the shell refused it so far. True when the
    // shell has it now.
    bool RetryAdd();
    // Added and not removed since (whether or not the shell took it).
    bool Added() const { return m_added; }
    // The shell has the icon.
    bool Shown() const { return m_shown; }

    // The tip: the name, and `status` on a second line when it is not empty
    // (127 characters in all at most). The shell is told only of a change.
    void SetStatus(const std::string& status);
    // Another icon for the same entry (the state it shows).
    void SetIcon(HICON icon);
    // A balloon over the icon, titled with the name, with the warning or the
    // information icon.
    void ShowBalloon(const std::string& text, bool warning);

    // The message Explorer broadcasts when the taskbar is (re)created.
    static UINT TaskbarCreatedMessage();

private:
    bool AddToShell();
    // Sends the shell only the given fields of the icon (NIF_TIP, NIF_ICON).
    void Modify(UINT fields);

    ShellCall m_shell;
    NOTIFYICONDATAW m_data{};
    std::wstring m_name;
    bool m_added = false;
    bool m_shown = false;
};

// Where the dialog is shown from the tray: its size centred on the work
// area's width and height, measured from the screen's top-left corner.
RECT CenterInWorkArea(HWND dialog);

}  // namespace mxt

// The notification-area icon of the program: added at start, removed by the
// exit procedure, added again when Explorer restarts (the shell then forgets
// every icon and broadcasts "TaskbarCreated").
#pragma once

#include <windows.h>

#include <shellapi.h>

#include <string>

namespace mxt {

class TrayIcon {
public:
    // Fills the record (id 1, message + icon + tip, callback `callbackMessage`,
    // tip = the first 127 characters of `tip`) and adds the icon. Returns the
    // shell's answer; a shell that refuses (no tray) is not an error.
    bool Add(HWND owner, UINT callbackMessage, HICON icon, const std::string& tip);
    // Deletes the icon described by the record; harmless when not added.
    bool Remove();
    // Adds the icon again after Explorer restarted, unless it was removed.
    void OnTaskbarCreated();
    bool Added() const { return m_added; }

    // The message Explorer broadcasts when the taskbar is (re)created.
    static UINT TaskbarCreatedMessage();

private:
    NOTIFYICONDATAW m_data{};
    bool m_added = false;
};

// Where the dialog is shown from the tray: its size centred on the work
// area's width and height, measured from the screen's top-left corner.
RECT CenterInWorkArea(HWND dialog);

}  // namespace mxt

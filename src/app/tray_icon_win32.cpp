#include "app/tray_icon.h"

#include <algorithm>

#include "common/utf.h"

namespace mxt {

bool TrayIcon::Add(HWND owner, UINT callbackMessage, HICON icon, const std::string& tip) {
    m_data = NOTIFYICONDATAW{};
    m_data.cbSize = sizeof m_data;
    m_data.hWnd = owner;
    m_data.uID = 1;
    m_data.uFlags = NIF_MESSAGE | NIF_ICON | NIF_TIP;
    m_data.uCallbackMessage = callbackMessage;
    m_data.hIcon = icon;
    const std::wstring wide = Widen(tip);
    const size_t n = std::min<size_t>(wide.size(), 127);
    std::copy_n(wide.begin(), n, m_data.szTip);
    m_data.szTip[n] = L'\0';
    m_added = true;
    return Shell_NotifyIconW(NIM_ADD, &m_data) != FALSE;
}

bool TrayIcon::Remove() {
    if (!m_added) {
        return false;
    }
    m_added = false;
    return Shell_NotifyIconW(NIM_DELETE, &m_data) != FALSE;
}

void TrayIcon::OnTaskbarCreated() {
    if (m_added) {
        Shell_NotifyIconW(NIM_ADD, &m_data);
    }
}

UINT TrayIcon::TaskbarCreatedMessage() {
    static const UINT message = RegisterWindowMessageW(L"TaskbarCreated");
    return message;
}

RECT CenterInWorkArea(HWND dialog) {
    RECT rect{};
    GetWindowRect(dialog, &rect);
    const LONG w = rect.right - rect.left;
    const LONG h = rect.bottom - rect.top;
    RECT work{};
    SystemParametersInfoW(SPI_GETWORKAREA, 0, &work, 0);
    rect.left = (work.right - work.left - w) / 2;
    rect.top = (work.bottom - work.top - h) / 2;
    rect.right = rect.left + w;
    rect.bottom = rect.top + h;
    return rect;
}

}  // namespace mxt

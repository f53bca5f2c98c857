/*
 * Keeps one notification-area icon in step with a stored record of it. Add fills the record;
 * SetStatus and SetIcon update it first and tell the shell only while it has the icon, so one that
 * was refused appears with the latest tip and image once RetryAdd or OnTaskbarCreated succeeds.
 * m_added says the icon is wanted, m_shown that the shell took it.
 */
#include "app/tray_icon.h"

#include <algorithm>
#include <cwchar>
#include <iterator>

#include "common/product.h"
#include "common/utf.h"

namespace mxt {
namespace {

// Copies as much of `text` as fits into `field` (N characters with its NUL).
template <size_t N>
void CopyField(const std::wstring& text, wchar_t (&field)[N]) {
    // One place is kept for the NUL: a 200-character name leaves 127 characters in the
    // 128-character tip.
    const size_t n = std::min(text.size(), N - 1);
    std::copy_n(text.begin(), n, field);
    field[n] = L'\0';
}

static_assert(std::size(NOTIFYICONDATAW{}.szTip) == kTrayTipChars,
              "the tip's length is the shell's field");

}  // namespace

bool TrayIcon::Add(HWND owner, UINT callbackMessage, HICON icon, const std::string& name) {
    m_data = NOTIFYICONDATAW{};
    m_data.cbSize = sizeof m_data;
    m_data.hWnd = owner;
    m_data.uID = 1;
    m_data.uFlags = NIF_MESSAGE | NIF_ICON | NIF_TIP;
    m_data.uCallbackMessage = callbackMessage;
    m_data.hIcon = icon;
    m_name = Widen(name);
    CopyField(m_name, m_data.szTip);
    // Set before the shell answers, so that after a refusal RetryAdd still sees an icon to add.
    m_added = true;
    return AddToShell();
}

bool TrayIcon::AddToShell() {
    // A refusal also clears an earlier true, which lets RetryAdd work after a taskbar restart.
    m_shown = m_shell(NIM_ADD, &m_data) != FALSE;
    return m_shown;
}

bool TrayIcon::Remove() {
    if (!m_added) {
        return false;
    }
    m_added = false;
    m_shown = false;
    return m_shell(NIM_DELETE, &m_data) != FALSE;
}

bool TrayIcon::OnTaskbarCreated() {
    // A removed icon counts as success, so the caller has nothing to retry.
    return !m_added || AddToShell();
}

bool TrayIcon::RetryAdd() {
    if (m_added && !m_shown) {
        AddToShell();
    }
    return m_shown;
}

void TrayIcon::SetStatus(const std::string& status) {
    if (!m_added) {
        return;
    }
    decltype(m_data.szTip) tip;
    // The name comes first, so a long tip loses the end of the status: a 20-character name and the
    // line break leave 106 characters for it.
    CopyField(status.empty() ? m_name : m_name + L"\n" + Widen(status), tip);
    // Compared after cutting, so a difference beyond the cut is not sent.
    if (std::wcscmp(tip, m_data.szTip) == 0) {
        return;
    }
    std::copy(std::begin(tip), std::end(tip), m_data.szTip);
    if (m_shown) {
        Modify(NIF_TIP);
    }
}

void TrayIcon::Modify(UINT fields) {
    // Only what changed: the shell rebuilds the icon's image whenever one is
    // passed (under Wine many calls to its server and the X display), and the
    // tip changes with nearly every reading.
    NOTIFYICONDATAW change = m_data;
    change.uFlags = fields;
    m_shell(NIM_MODIFY, &change);
}

void TrayIcon::SetIcon(HICON icon) {
    if (!m_added || icon == m_data.hIcon) {
        return;
    }
    m_data.hIcon = icon;
    if (m_shown) {
        Modify(NIF_ICON);
    }
}

void TrayIcon::ShowBalloon(const std::string& text, bool warning) {
    if (!m_shown) {
        return;
    }
    // A separate record carrying only NIF_INFO leaves the stored one untouched and does not send
    // tip or image again.
    NOTIFYICONDATAW balloon{};
    balloon.cbSize = sizeof balloon;
    balloon.hWnd = m_data.hWnd;
    balloon.uID = m_data.uID;
    balloon.uFlags = NIF_INFO;
    balloon.dwInfoFlags = warning ? NIIF_WARNING : NIIF_INFO;
    CopyField(m_name, balloon.szInfoTitle);
    CopyField(Widen(text), balloon.szInfo);
    m_shell(NIM_MODIFY, &balloon);
}

UINT TrayIcon::TaskbarCreatedMessage() {
    // Registered on the first call; later calls reuse the number.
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
    // A 400 by 300 dialog in a 1920 by 1040 work area gets left 760 and top 370.
    rect.left = (work.right - work.left - w) / 2;
    rect.top = (work.bottom - work.top - h) / 2;
    rect.right = rect.left + w;
    rect.bottom = rect.top + h;
    return rect;
}

}  // namespace mxt

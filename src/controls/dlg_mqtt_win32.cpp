/*
 * Runs the MQTT settings window, from filling the controls to handing the confirmed values to
 * m_apply. Open takes new values only when no window exists, OnInitDialog turns them into control
 * texts, and DoDataExchange carries them both ways. OnOK checks the port, settles the password and
 * closes only if m_apply returns an empty text. A refusal is kept in m_refused, which Refresh
 * shows instead of the live status.
 */
#include "controls/dlg_mqtt.h"

#include <utility>

#include "common/decimal.h"
#include "resources/resource.h"

namespace mxt {
namespace {

constexpr UINT_PTR kRefreshTimer = 1;
constexpr int32_t kHighestPort = 65535;

constexpr char kNoPasswordText[] = "パスワードは保存されていません";
constexpr char kStoredPasswordText[] = "保存済み (空欄のままなら変わりません)";
constexpr char kUnreadablePasswordText[] = "保存されたパスワードを読めません。入力し直してください";
constexpr char kBadPortText[] = "ポートは1から65535までの数で入力してください";

}  // namespace

CDlgMqtt::CDlgMqtt(StatusSource status, Apply apply, HWND owner)
    : Dialog(IDD_MQTT, owner), m_status(std::move(status)), m_apply(std::move(apply)) {}

bool CDlgMqtt::Open(const MqttSettings& values, StoredPassword password) {
    if (m_hwnd == nullptr) {  // an open window keeps what is being typed into it
        m_values = values;
        m_password = password;
        m_refused.clear();
    }
    return OpenModeless();
}

bool CDlgMqtt::OnInitDialog() {
    // These must be set before the base call, which moves them into the controls through
    // DoDataExchange. The typed password starts empty, so a stored one never appears in the box.
    m_enabled = m_values.enabled ? 1 : 0;
    m_portText = std::to_string(m_values.port);
    m_typedPassword.clear();
    m_clearPassword = 0;
    Dialog::OnInitDialog();
    ShowPasswordState();
    Refresh();
    SetTimer(m_hwnd, kRefreshTimer, kRefreshMs, nullptr);
    return true;
}

void CDlgMqtt::DoDataExchange(DataExchange& exchange) {
    exchange.Check(IDC_MQTT_ENABLE, m_enabled);
    exchange.Text(IDC_MQTT_HOST, m_values.host);
    exchange.Text(IDC_MQTT_PORT, m_portText);
    exchange.Text(IDC_MQTT_USER, m_values.user);
    exchange.Text(IDC_MQTT_PASSWORD, m_typedPassword);
    exchange.Check(IDC_MQTT_PASSWORD_CLEAR, m_clearPassword);
    exchange.Text(IDC_MQTT_DEVICE_ID, m_values.deviceId);
    exchange.Text(IDC_MQTT_DISCOVERY_PREFIX, m_values.discoveryPrefix);
}

void CDlgMqtt::ShowPasswordState() {
    const char* text = kNoPasswordText;
    if (m_password == StoredPassword::kRead) {
        text = kStoredPasswordText;
    } else if (m_password == StoredPassword::kUnreadable) {
        text = kUnreadablePasswordText;
    }
    GetItem(IDC_MQTT_PASSWORD_STATE).SetText(text);
}

void CDlgMqtt::Refresh() {
    if (m_hwnd == nullptr) {
        return;
    }
    // A refusal hides the live status until another one replaces it or Open prepares a new window.
    const std::string text = !m_refused.empty() ? m_refused : m_status ? m_status() : "";
    Window status = GetItem(IDC_MQTT_STATUS);
    if (status.GetText() != text) {
        status.SetText(text);
    }
}

void CDlgMqtt::OnOK() {
    if (!UpdateData(true)) {
        return;
    }
    // The typed password leaves the box at once, taken or not.
    GetItem(IDC_MQTT_PASSWORD).SetText("");
    // UpdateData has already put host, user, device id and prefix into m_values; port, enabled and
    // password are still to be worked out on this copy.
    MqttSettings values = m_values;
    values.enabled = m_enabled != 0;
    int32_t port = 0;
    // Comparing with std::to_string admits only the plain spelling: "01883" is refused even if it
    // parses to 1883.
    if (!ParseEditNumber(m_portText, port) || port < 1 || port > kHighestPort ||
        std::to_string(port) != m_portText) {
        m_refused = kBadPortText;
        Refresh();
        return;
    }
    values.port = port;
    // The clear box wins over a typed password. With neither, the copy keeps the stored one.
    if (m_clearPassword != 0) {
        values.password.clear();
    } else if (!m_typedPassword.empty()) {
        values.password = m_typedPassword;
    }
    m_typedPassword.clear();
    const std::string refused = m_apply ? m_apply(values) : std::string();
    if (!refused.empty()) {
        m_refused = refused;
        Refresh();
        return;
    }
    m_values = std::move(values);
    m_password = m_values.password.empty() ? StoredPassword::kNone : StoredPassword::kRead;
    EndDialog(IDOK);
}

LRESULT CDlgMqtt::WindowProc(UINT msg, WPARAM wParam, LPARAM lParam) {
    if (msg == WM_TIMER && wParam == kRefreshTimer) {
        Refresh();
        return 0;
    }
    return Dialog::WindowProc(msg, wParam, lParam);
}

void CDlgMqtt::OnDestroy() {
    KillTimer(m_hwnd, kRefreshTimer);
    Dialog::OnDestroy();
}

}  // namespace mxt

// CDlgMqtt: the MQTT window (dialog 132). Whether the program speaks MQTT, to
// which broker (host, port), as whom (user name, password), under which
// names in Home Assistant (device id, discovery prefix), and a status line
// (how the connection stands, or why the values were not taken).
//
// The password box starts empty and stays so: left empty, the stored
// password is kept; typed, it replaces it; "消去" removes it. A line under
// it says whether one is stored, or that the stored one cannot be read (it
// was stored by another user or on another computer).
//
// Modeless: Open creates the window (or brings it to the front); OK hands
// the values to the owner's Apply and closes the window when they are taken;
// Escape, Cancel and the close box close it. While open it reads the status
// line from its source again every second.
#pragma once

#include <windows.h>

#include <cstdint>
#include <functional>
#include <string>

#include "settings/mqtt_settings.h"
#include "ui/dialog.h"

namespace mxt {

class CDlgMqtt : public Dialog {
public:
    using StatusSource = std::function<std::string()>;
    // Takes the values the user confirmed: empty when they are in effect
    // (saved, the connection restarted), otherwise why not, in words; the
    // window then stays open and shows it.
    using Apply = std::function<std::string(const MqttSettings&)>;

    static constexpr UINT kRefreshMs = 1000;

    CDlgMqtt(StatusSource status, Apply apply, HWND owner);

    // Opens the window on these values, or brings the open one to the front
    // (what is typed there stays).
    bool Open(const MqttSettings& values, StoredPassword password);
    // Reads the status line from the source.
    void Refresh();

protected:
    bool OnInitDialog() override;
    void DoDataExchange(DataExchange& exchange) override;
    void OnOK() override;
    LRESULT WindowProc(UINT msg, WPARAM wParam, LPARAM lParam) override;
    void OnDestroy() override;

private:
    void ShowPasswordState();

    StatusSource m_status;
    Apply m_apply;
    MqttSettings m_values;
    StoredPassword m_password = StoredPassword::kNone;
    std::string m_refused;  // why the last OK was not taken; shown instead of the status

    // The controls' side of the data exchange.
    int32_t m_enabled = 0;
    std::string m_portText;
    std::string m_typedPassword;
    int32_t m_clearPassword = 0;
};

}  // namespace mxt

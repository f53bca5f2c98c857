// MqttLink: the program's MQTT side on the window's thread. It reads the
// MQTT section of the settings at start and runs the front-end (off unless
// enabled), opens the MQTT window from the tray menu and the settings
// window, saves and applies what its OK confirms, and publishes offline at
// Exit after the all-off. The network thread's calls reach it as
// WM_MQTT_EVENT, posted to the main dialog; the strip is never called from
// that thread.
#pragma once

#include <windows.h>

#include <memory>
#include <string>

#include "app/energy_recorder.h"
#include "controls/dlg_mqtt.h"
#include "mqtt/strip_mqtt.h"
#include "settings/iniacs.h"
#include "strip/controller.h"

namespace mxt {

class MqttLink {
public:
    // Exit waits at most this long for offline to go out.
    static constexpr int kExitWaitMs = 1000;

    MqttLink(Controller& controller, iniacs& settings, const EnergyRecorder& energy);
    ~MqttLink();
    MqttLink(const MqttLink&) = delete;
    MqttLink& operator=(const MqttLink&) = delete;

    // Reads the MQTT section and starts when it is enabled. The settings
    // file must be read already; `readable` false when it could not be read
    // at start: then MQTT stays off and the window saves nothing over it.
    void Start(HWND window, bool readable);
    // WM_MQTT_EVENT, and after the strip's reports.
    void OnEvent();
    void OnStripReports();
    void OpenWindow();
    // A row of the event log: its switch event, while MQTT is connected.
    void OnSwitch(const SwitchEvent& event);
    // At Exit, after the all-off: offline, then the connection ends.
    void Stop();
    // For the tray tip: empty while MQTT is off.
    std::string TipLine() const;

private:
    // The window's OK: empty when saved and in effect, else why not.
    std::string Apply(const MqttSettings& values);

    Controller& m_controller;
    iniacs& m_settings;
    const EnergyRecorder& m_energy;
    HWND m_window = nullptr;
    std::unique_ptr<mqtt::StripMqtt> m_front;
    std::unique_ptr<CDlgMqtt> m_dialog;
    std::string m_startError;  // why the saved settings did not start
    bool m_readable = true;
};

}  // namespace mxt

#include "app/mqtt_link.h"

#include "common/utf.h"
#include "mxt52_version.h"
#include "resources/window_messages.h"
#include "settings/mqtt_settings.h"
#include "settings/secret_protection.h"
#include "settings/settings_load_save.h"

namespace mxt {
namespace {

std::string MachineName() {
    wchar_t name[MAX_COMPUTERNAME_LENGTH + 1] = {};
    DWORD size = MAX_COMPUTERNAME_LENGTH + 1;
    return GetComputerNameW(name, &size) ? Narrow(std::wstring_view(name, size)) : std::string();
}

}  // namespace

MqttLink::MqttLink(Controller& controller, iniacs& settings, const EnergyRecorder& energy)
    : m_controller(controller), m_settings(settings), m_energy(energy) {}

MqttLink::~MqttLink() {
    m_controller.SetObserver(nullptr);
}

void MqttLink::Start(HWND window, bool readable) {
    m_window = window;
    m_readable = readable;
    mqtt::StripAccess strip{
        [this] { return m_controller.Snapshot(); },
        [this](int32_t mask) { return m_controller.Change(StatesOf(mask), Cause::Mqtt); },
        [this] { return m_controller.DeviceIdentity(); },
        [this](mqtt::Totals& milliWh) { return m_energy.OutletTotals(milliWh); },
        // The strip raises an outlet's alarm only while it is exactly 1.
        [this] { return m_controller.Alarm().alarmOn == 1; }};
    m_front = std::make_unique<mqtt::StripMqtt>(
        std::move(strip), [window] { PostMessageW(window, WM_MQTT_EVENT, 0, 0); }, MXT_VERSION_TEXT,
        MachineName());
    m_controller.SetObserver(m_front.get());
    if (!m_readable) {
        return;
    }
    StoredPassword password = StoredPassword::kNone;
    const MqttSettings values = LoadMqttSettings(m_settings, CurrentUserProtector(), password);
    m_startError.clear();
    if (!m_front->Apply(values, m_startError)) {
        m_startError = "MQTT: " + m_startError;
    }
}

void MqttLink::OnEvent() {
    if (m_front) {
        m_front->RunPending();
        m_front->OnStripReports(static_cast<int64_t>(GetTickCount64()));
    }
}

void MqttLink::OnStripReports() {
    if (m_front) {
        m_front->OnStripReports(static_cast<int64_t>(GetTickCount64()));
    }
}

void MqttLink::OnSwitch(const SwitchEvent& event) {
    if (m_front) {
        m_front->PublishSwitch(event);
    }
}

void MqttLink::OpenWindow() {
    if (!m_front) {
        return;
    }
    if (!m_dialog) {
        m_dialog = std::make_unique<CDlgMqtt>(
            [this] {
                return !m_startError.empty() && !m_front->Running() ? m_startError
                                                                    : m_front->StatusLine();
            },
            [this](const MqttSettings& values) { return Apply(values); }, nullptr);
    }
    StoredPassword password = StoredPassword::kNone;
    const MqttSettings values = m_readable
                                    ? LoadMqttSettings(m_settings, CurrentUserProtector(), password)
                                    : MqttSettings{};
    m_dialog->Open(values, password);
}

std::string MqttLink::Apply(const MqttSettings& values) {
    if (!m_readable) {
        // This run is on the defaults: nothing is saved over the user's file.
        return kUnreadableAtStartText;
    }
    std::string error;
    if (SaveMqttSettings(m_settings, values, CurrentUserProtector(), error) != 1) {
        return error;
    }
    m_startError.clear();
    if (!m_front->Apply(values, error)) {
        m_startError = "MQTT: " + error;
        return m_startError;
    }
    return std::string();
}

void MqttLink::Stop() {
    if (m_dialog) {
        m_dialog->EndDialog(IDCANCEL);
    }
    if (m_front) {
        m_front->Stop(kExitWaitMs);
    }
}

std::string MqttLink::TipLine() const {
    if (!m_front) {
        return std::string();
    }
    if (!m_front->Running()) {
        return m_startError;
    }
    return m_front->StatusLine();
}

}  // namespace mxt

#include "app/controller.h"

#include <cstdio>

#include "app/numeric_text.h"
#include "app/ui_texts.h"
#include "device/protocol.h"

namespace mxt {
namespace {

constexpr uint32_t kBaudRate = 115200;

bool AnyOutletOn(const WorkerShared& shared) {
    for (const auto& outlet : shared.m_outlet) {
        if (outlet.load() != 0) {
            return true;
        }
    }
    return false;
}

void ClearOutlets(WorkerShared& shared) {
    for (auto& outlet : shared.m_outlet) {
        outlet = 0;
    }
}

}  // namespace

Controller::Controller(ControllerView& view)
    : m_view(view), m_shared(std::make_shared<WorkerShared>()) {}

Controller::~Controller() {
    // A worker still running keeps its own reference; the port is closed here
    // only under the exchange lock, never under a running exchange.
    std::lock_guard<std::mutex> lock(m_shared->m_portLock);
    m_shared->m_port.Close();
}

bool Controller::StartWorker(std::shared_ptr<IWindowPoster> poster,
                             std::shared_ptr<IAlarmPlayer> alarm) {
    // m_updateState is left alone: a request made by the start-up connection
    // waits there and is the worker's first job.
    m_shared->m_workerStop = kWorkerRun;
    m_shared->poster = std::move(poster);
    m_shared->alarm = std::move(alarm);
    m_workerRunning = StartPollWorker(m_shared);
    return m_workerRunning;
}

void Controller::StopWorker() {
    if (!m_workerRunning) {
        return;
    }
    StopPollWorker(*m_shared, kWorkerStopWaitMs);
    m_workerRunning = false;
}

void Controller::CloseLine() {
    std::lock_guard<std::mutex> lock(m_shared->m_portLock);
    m_shared->m_port.SetLines(0, 0);
    m_shared->m_port.Close();
}

int Controller::ConnectSelectedPort() {
    m_view.ReadChecks(m_autoSet, m_endMessage);
    const int port = m_view.GetSelectedPort();
    if (port == 0) {
        // Ports are listed but none is chosen: not connected until the user
        // picks one.
        return 0;
    }
    if (port == m_currentPort) {
        return 1;
    }
    CloseLine();
    if (port <= 0) {
        // Nothing to connect to: an empty list counts as settled.
        m_view.SelectPort(port);
        m_view.WriteChecks(m_autoSet, m_endMessage);
        m_view.SettingsChanged();
        m_currentPort = port;
        return 1;
    }

    bool opened = false;
    bool identified = false;
    {
        std::lock_guard<std::mutex> lock(m_shared->m_portLock);
        const CommParams params{port, kBaudRate, 8, 0, 1, 0};
        opened = m_shared->m_port.Open(params) != 0;
        if (opened) {
            m_shared->m_port.SetLines(1, 1);
            identified = IdentifyDevice(m_shared->m_port) == 1;
        }
    }
    if (identified) {
        m_currentPort = port;
        // Connected from here on, so the worker sends the commanded states
        // now rather than dropping the request: the menu's check marks then
        // describe the device after every kind of connection.
        m_shared->m_connected = 1;
        RequestOutletUpdate();
        return 1;
    }
    if (opened) {
        // The line stays open with RTS and DTR high; the next attempt closes it.
        m_view.ShowBox(text::kDeviceMissing, BoxKind::Error);
        return 0;
    }
    char message[64];
    std::snprintf(message, sizeof message, text::kPortOpenFailedFormat, port);
    m_view.ShowBox(message, BoxKind::Error);
    if (m_currentPort == -1) {
        m_currentPort = 0;
    }
    m_view.SelectPort(m_currentPort);
    m_view.WriteChecks(m_autoSet, m_endMessage);
    m_view.SettingsChanged();
    return 0;
}

void Controller::ShowConnectionState(bool connected) {
    m_view.PaintConnectionButtons(connected ? kColourGreen : m_faceColour,
                                  connected ? m_faceColour : kColourGreen);
    m_disconnected = connected ? 0 : 1;
    m_shared->m_connected = connected ? 1 : 0;
}

bool Controller::StartupConnect(bool settingsSavedBefore) {
    m_view.PaintConnectionButtons(m_faceColour, m_faceColour);
    const bool connected = settingsSavedBefore && ConnectSelectedPort() == 1;
    ShowConnectionState(connected);
    return connected;
}

void Controller::OnConnect() {
    if (m_shared->m_connected != 0) {
        return;
    }
    m_currentPort = -1;  // open and identify afresh, even the same port
    ShowConnectionState(ConnectSelectedPort() == 1);
}

void Controller::OnDisconnect() {
    if (m_disconnected != 0) {
        return;
    }
    m_currentPort = -1;
    ClearOutlets(*m_shared);
    m_view.SettingsChanged();
    // The all-off command goes out and is answered before the line closes.
    SendOutletsAndWait();
    m_view.UpdateMenuChecks();
    CloseLine();
    ShowConnectionState(false);
}

void Controller::OnPortSelected() {
    ShowConnectionState(ConnectSelectedPort() == 1);
}

void Controller::OnCloseButtonConnectStep() {
    if (m_currentPort == -1) {
        ShowConnectionState(ConnectSelectedPort() == 1);
    }
}

void Controller::OnOutletCommand(int n) {
    if (n < 1 || n > kOutletCount) {
        return;
    }
    if (m_currentPort <= 0) {
        m_view.ShowBox(text::kNoConnection, BoxKind::Plain);
        return;
    }
    auto& outlet = m_shared->m_outlet[n - 1];
    outlet = outlet.load() == 0 ? 1 : 0;
    m_view.SettingsChanged();
    m_view.UpdateMenuChecks();
    RequestOutletUpdate();
}

void Controller::RequestOutletUpdate() {
    if (!mxt::RequestOutletUpdate(*m_shared)) {
        m_view.ShowBox(text::kOutletChangeBusy, BoxKind::Plain);
    }
}

void Controller::SendOutletsAndWait() {
    if (!m_workerRunning) {
        RequestOutletUpdate();
        return;
    }
    // An earlier request may have been built before the caller changed
    // m_outlet: let it finish, then send the present states.
    if (m_shared->m_updateState != Idle) {
        WaitOutletUpdateServed(*m_shared, kServeWaitMs);
    }
    RequestOutletUpdate();
    WaitOutletUpdateServed(*m_shared, kServeWaitMs);
}

void Controller::RefreshReadings() {
    OutletReadings& r = m_shared->m_readings;
    for (int i = 0; i < kOutletCount; ++i) {
        bool changed = false;
        const int32_t power = r.power[i];
        const int32_t cost = r.cost[i];
        const int32_t alarm = r.alarm[i];
        if (power != r.shownPower[i]) {
            r.shownPower[i] = power;
            m_view.SetPowerText(i, std::to_string(power));
            changed = true;
        }
        if (cost != r.shownCost[i]) {
            r.shownCost[i] = cost;
            char text[32];
            std::snprintf(text, sizeof text, "%.1f", cost / 10.0);
            m_view.SetCostText(i, text);
            changed = true;
        }
        if (alarm != r.shownAlarm[i]) {
            r.shownAlarm[i] = alarm;
            m_view.SetPowerColour(i, alarm != 0 ? kColourRed : m_faceColour);
        }
        if (changed) {
            m_view.UpdateChart(i, power, cost);
        }
    }
}

void Controller::OnAlarmCheck(bool checked) {
    m_shared->m_alarmOn = checked ? 1 : 0;
}

void Controller::OnAlarmWattsText(const std::string& text) {
    int32_t value = 0;
    if (ParseEditNumber(text, value)) {
        m_shared->m_alarmWatts = value;
    }
}

void Controller::OnPriceText(const std::string& text) {
    int32_t value = 0;
    if (ParseEditNumber(text, value)) {
        m_shared->m_unitPrice = value;
    }
}

void Controller::PrepareExit(int flag) {
    m_exitPrepared = true;
    // The settings are written first, with the outlet states in force, so the
    // next start can restore them.
    m_view.ReadChecks(m_autoSet, m_endMessage);
    m_view.SaveSettings(flag);
    m_view.RemoveTrayIcon();
    if (flag == 0) {
        ClearOutlets(*m_shared);
        SendOutletsAndWait();
        return;
    }
    if (m_endMessage == 0 || !AnyOutletOn(*m_shared)) {
        return;
    }
    if (m_osCode == 6 || m_view.AskOkCancel(text::kSwitchOffQuestion)) {
        ClearOutlets(*m_shared);
        SendOutletsAndWait();
    }
    m_view.PostQuit();
}

}  // namespace mxt

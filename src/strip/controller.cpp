#include "strip/controller.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <future>
#include <system_error>

#include "common/decimal.h"
#include "resources/ui_texts.h"
#include "common/tick_clock.h"
#include "device/protocol.h"

namespace mxt {
namespace {

// The longest the window waits for the worker to let go of the port: one
// re-identification (1000 ms) and one set-outlets exchange (1000 ms), with
// the discards before their writes.
constexpr int kPortLockWaitMs = 5000;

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

// Sets a flag for the lifetime of a scope and restores its old value.
class FlagScope {
public:
    explicit FlagScope(bool& flag) : m_flag(flag), m_old(flag) { m_flag = true; }
    ~FlagScope() { m_flag = m_old; }
    FlagScope(const FlagScope&) = delete;
    FlagScope& operator=(const FlagScope&) = delete;

private:
    bool& m_flag;
    bool m_old;
};

}  // namespace

Controller::Controller(ControllerView& view)
    : m_view(view), m_shared(std::make_shared<WorkerShared>()) {}

Controller::~Controller() {
    // A worker still running keeps its own reference; the port is closed here
    // only under the exchange lock, never under a running exchange.
    std::lock_guard<std::mutex> lock(m_shared->m_portLock);
    m_shared->m_port.Close();
}

void Controller::SetOutletStates(const int32_t states[kOutletCount]) {
    for (int i = 0; i < kOutletCount; ++i) {
        m_shared->m_outlet[i] = states[i];
    }
}

void Controller::SetAlarmValues(int32_t alarmOn, int32_t alarmWatts, int32_t unitPrice) {
    m_shared->m_alarmOn = alarmOn;
    m_shared->m_alarmWatts = alarmWatts;
    m_shared->m_unitPrice = unitPrice;
}

bool Controller::StartWorker(std::shared_ptr<IWorkerEvents> events,
                             std::shared_ptr<IAlarmPlayer> alarm, WorkerStarter start) {
    // m_updateState is left alone: a request made by the start-up connection
    // waits there and is the worker's first job.
    m_shared->m_workerStop = kWorkerRun;
    m_shared->events = std::move(events);
    m_shared->alarm = std::move(alarm);
    m_workerRunning = start(m_shared);
    m_workerFailed = !m_workerRunning;
    return m_workerRunning;
}

void Controller::StopWorker() {
    if (!m_workerRunning) {
        return;
    }
    StopPollWorker(*m_shared, kWorkerStopWaitMs);
    m_workerRunning = false;
}

std::unique_lock<std::mutex> Controller::LockPort() {
    std::unique_lock<std::mutex> lock(m_shared->m_portLock, std::try_to_lock);
    if (!lock.owns_lock()) {
        // The worker is inside an exchange: wait for its end without
        // freezing the window (nothing else is done meanwhile).
        FlagScope waiting(m_waiting);
        m_view.WaitResponsive([&lock] { return lock.try_lock(); }, kPortLockWaitMs);
        if (!lock.owns_lock()) {
            lock.lock();
        }
    }
    return lock;
}

void Controller::RunBesideTheWindow(const std::function<void()>& work) {
    std::future<void> done;
    try {
        done = std::async(std::launch::async, work);
    } catch (const std::system_error&) {
        work();  // no thread to be had: the window waits this once
        return;
    }
    FlagScope waiting(m_waiting);
    while (!m_view.WaitResponsive(
        [&done] { return done.wait_for(std::chrono::seconds(0)) == std::future_status::ready; },
        kPortLockWaitMs)) {
    }
    done.get();
}

void Controller::CloseLine() {
    const auto lock = LockPort();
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
        // The port of the present link: nothing changes (a lost link goes on
        // being looked for).
        return m_connection == Connection::Connected ? 1 : 0;
    }
    ReleaseConnection(text::kGoOnPortChange);
    if (port <= 0) {
        // The picker names no port: there is nothing to connect to.
        m_view.SelectPort(port);
        m_view.WriteChecks(m_autoSet, m_endMessage);
        m_view.SettingsChanged();
        return 0;
    }

    // Opening and identifying take up to a second with a silent device: done
    // beside the window's thread, which keeps handling its messages (and
    // ignores commands) meanwhile.
    bool opened = false;
    bool identified = false;
    const auto attempt = [this, port, &opened, &identified] {
        std::lock_guard<std::mutex> lock(m_shared->m_portLock);
        CCommPort& line = m_shared->m_port;
        opened = line.Open(DeviceLineParams(port)) != 0;
        if (opened) {
            line.SetLines(1, 1);
            identified = IdentifyDevice(line) == 1;
            if (!identified) {
                // Nothing stays open to a device that did not say it is ours,
                // so choosing this port again really tries again.
                line.SetLines(0, 0);
                line.Close();
            }
        }
    };
    RunBesideTheWindow(attempt);
    if (identified) {
        m_currentPort = port;
        m_lastGoodPort = port;
        m_shared->m_portNumber = port;
        m_shared->m_link = kLinkUp;
        m_connection = Connection::Connected;
        // Every kind of connection sends the commanded states, so the menu's
        // check marks describe the device from here on.
        RequestOutletUpdate();
        return 1;
    }
    if (opened) {
        m_view.ShowBox(text::kDeviceMissing, BoxKind::Error);
        return 0;
    }
    char message[64];
    std::snprintf(message, sizeof message, text::kPortOpenFailedFormat, port);
    m_view.ShowBox(message, BoxKind::Error);
    // The picker goes back to the port of the last link (or the first item).
    m_view.SelectPort(m_lastGoodPort);
    m_view.WriteChecks(m_autoSet, m_endMessage);
    m_view.SettingsChanged();
    return 0;
}

void Controller::ReleaseConnection(const char* goOnText) {
    if (m_connection == Connection::NotConnected) {
        return;
    }
    while (!SwitchOffAndWait(kServeWaitMs)) {
        if (!m_view.AskRetry(std::string(text::kSwitchOffUnconfirmed) + goOnText)) {
            break;
        }
    }
    m_view.SettingsChanged();  // every outlet is commanded off now
    m_view.UpdateMenuChecks();
    m_shared->m_link = kLinkDown;
    CloseLine();
    m_shared->m_hold = 0;
    WakePollWorker(*m_shared);
    m_currentPort = -1;
    m_connection = Connection::NotConnected;
}

bool Controller::SwitchOffAndWait(int timeoutMs) {
    ClearOutlets(*m_shared);
    if (!m_workerRunning) {
        return SendFromHere() == SetAccepted;
    }
    FlagScope waiting(m_waiting);
    // No polling and no retries from here: the line is free for the answer
    // and, once it is in, for closing.
    m_shared->m_hold = 1;
    const uint32_t start = TickCount();
    // An earlier request may have been built before the outlets were
    // cleared: it is served first, then the all-off goes out.
    const bool idle =
        m_view.WaitResponsive([this] { return m_shared->m_updateState.load() == Idle; }, timeoutMs);
    if (!idle) {
        return false;
    }
    const uint32_t served = m_shared->m_setsServed.load();
    if (!PostOutletRequest(*m_shared)) {
        return false;
    }
    const int left = timeoutMs - TicksSince(start, TickCount());
    const bool answered =
        left > 0 && m_view.WaitResponsive(
                        [this, served] { return m_shared->m_setsServed.load() != served; }, left);
    return answered && m_shared->m_setOutcome.load() == SetAccepted;
}

SetOutcome Controller::SendFromHere() {
    if (m_shared->m_link.load() != kLinkUp) {
        return SetNotSent;
    }
    int32_t outlets[kOutletCount];
    for (int i = 0; i < kOutletCount; ++i) {
        outlets[i] = m_shared->m_outlet[i].load();
    }
    const auto lock = LockPort();
    return mxt::SetOutletStates(m_shared->m_port, outlets);
}

void Controller::ShowConnectionState() {
    const bool connected = m_connection == Connection::Connected;
    m_view.PaintConnectionButtons(connected ? kColourGreen : m_faceColour,
                                  connected ? m_faceColour : kColourGreen);
    m_connected = connected ? 1 : 0;
    m_disconnected = connected ? 0 : 1;
    UpdateTrayState();
}

void Controller::UpdateTrayState() {
    TrayState state = TrayState::NotConnected;
    switch (m_connection) {
        case Connection::Connected:
            state = TrayState::Connected;
            for (int i = 0; i < kOutletCount; ++i) {
                if (m_shared->m_readings.alarm[i].load() != 0) {
                    state = TrayState::Alarm;
                }
            }
            break;
        case Connection::LinkLost:
            state = TrayState::LinkLost;
            break;
        case Connection::NotConnected:
            break;
        case Connection::Exiting:
            return;  // the icon is gone
    }
    if (static_cast<int>(state) != m_trayState) {
        m_trayState = static_cast<int>(state);
        m_view.ShowTrayState(state);
    }
}

bool Controller::StartupConnect(bool settingsSavedBefore) {
    m_view.PaintConnectionButtons(m_faceColour, m_faceColour);
    if (settingsSavedBefore) {
        ConnectSelectedPort();
    }
    ShowConnectionState();
    return m_connection == Connection::Connected;
}

void Controller::OnConnect() {
    if (Busy() || m_connected != 0) {
        return;
    }
    if (m_connection == Connection::LinkLost) {
        // Looked for now instead of at the next retry: the port opened
        // afresh, the commanded states kept and sent once it answers.
        m_shared->m_link = kLinkDown;
        CloseLine();
        m_connection = Connection::NotConnected;
    }
    m_currentPort = -1;  // open and identify afresh, even the same port
    ConnectSelectedPort();
    ShowConnectionState();
}

void Controller::OnDisconnect() {
    if (Busy() || m_connection == Connection::NotConnected) {
        return;
    }
    ReleaseConnection(text::kGoOnDisconnect);
    ShowConnectionState();
}

void Controller::OnPortSelected() {
    if (Busy()) {
        return;
    }
    ConnectSelectedPort();
    ShowConnectionState();
}

void Controller::OnCloseButtonConnectStep() {
    if (Busy() || m_connection != Connection::NotConnected || m_currentPort != -1) {
        return;
    }
    ConnectSelectedPort();
    ShowConnectionState();
}

void Controller::OnOutletCommand(int n) {
    if (n < 1 || n > kOutletCount) {
        return;
    }
    std::array<int32_t, kOutletCount> states = OutletStates();
    int32_t& state = states[static_cast<size_t>(n - 1)];
    state = state == 0 ? 1 : 0;
    const OutletChange change = ChangeOutlets(states);
    switch (change.refusal) {
        case OutletRefusal::None:
            if (change.sentHere &&
                (change.outcome == SetNoReply || change.outcome == SetWrongReply)) {
                m_view.ShowBox(text::kOutletSetupFailed, BoxKind::Error);
            }
            break;
        case OutletRefusal::NotConnected:
        case OutletRefusal::LinkLost:
            m_view.ShowBox(text::kNoConnection, BoxKind::Plain);
            break;
        case OutletRefusal::Pending:
            m_view.ShowBox(text::kOutletChangeBusy, BoxKind::Plain);
            break;
        case OutletRefusal::Waiting:
        case OutletRefusal::Exiting:
            break;  // the program is waiting for the device: clicks are ignored
    }
}

std::array<int32_t, kOutletCount> Controller::OutletStates() const {
    std::array<int32_t, kOutletCount> states{};
    for (int i = 0; i < kOutletCount; ++i) {
        states[static_cast<size_t>(i)] = m_shared->m_outlet[i].load();
    }
    return states;
}

OutletChange Controller::ChangeOutlets(const std::array<int32_t, kOutletCount>& states) {
    OutletChange change;
    change.states = OutletStates();
    if (m_connection == Connection::Exiting) {
        change.refusal = OutletRefusal::Exiting;
        return change;
    }
    if (m_waiting) {
        change.refusal = OutletRefusal::Waiting;
        return change;
    }
    if (m_connection != Connection::Connected) {
        change.refusal = m_connection == Connection::LinkLost ? OutletRefusal::LinkLost
                                                              : OutletRefusal::NotConnected;
        return change;
    }
    if (OutletChangePending()) {
        // Refused before anything changes: the check marks keep showing what
        // was last sent.
        change.refusal = OutletRefusal::Pending;
        return change;
    }
    for (int i = 0; i < kOutletCount; ++i) {
        m_shared->m_outlet[i] = states[static_cast<size_t>(i)] != 0 ? 1 : 0;
    }
    change.states = OutletStates();
    m_view.SettingsChanged();
    m_view.UpdateMenuChecks();
    if (m_workerFailed) {
        // No worker: the device is told from here, briefly holding the window.
        change.sentHere = true;
        change.outcome = SendFromHere();
        return change;
    }
    change.servedBefore = m_shared->m_setsServed.load();
    if (!mxt::RequestOutletUpdate(*m_shared)) {
        change.refusal = OutletRefusal::Pending;
    }
    return change;
}

void Controller::RequestOutletUpdate() {
    if (m_workerFailed) {
        // No worker: the device is told from here, briefly holding the window.
        const SetOutcome outcome = SendFromHere();
        if (outcome == SetNoReply || outcome == SetWrongReply) {
            m_view.ShowBox(text::kOutletSetupFailed, BoxKind::Error);
        }
        return;
    }
    if (!mxt::RequestOutletUpdate(*m_shared)) {
        m_view.ShowBox(text::kOutletChangeBusy, BoxKind::Plain);
    }
}

void Controller::RefreshReadings() {
    OutletReadings& r = m_shared->m_readings;
    for (int i = 0; i < kOutletCount; ++i) {
        bool changed = false;
        const int32_t power = r.power[i];
        const int32_t cost = r.cost[i];
        const int32_t alarm = r.alarm[i];
        // An outlet without a reading (the link is lost) shows blank labels,
        // never its last values as if they were live.
        const bool blank = power == kNoReading;
        const bool wasBlank = r.shownPower[i] == kNoReading;
        if (power != r.shownPower[i]) {
            r.shownPower[i] = power;
            m_view.SetPowerText(i, blank ? "" : std::to_string(power));
            changed = true;
        }
        if (cost != r.shownCost[i] || blank != wasBlank) {
            r.shownCost[i] = cost;
            char text[32] = "";
            if (!blank) {
                std::snprintf(text, sizeof text, "%.1f", cost / 10.0);
            }
            m_view.SetCostText(i, text);
            changed = true;
        }
        if (alarm != r.shownAlarm[i]) {
            r.shownAlarm[i] = alarm;
            m_view.SetPowerColour(i, alarm != 0 ? kColourRed : m_faceColour);
            if (alarm != 0) {
                // Once as the outlet goes into alarm, not at every reading.
                char balloon[160];
                std::snprintf(balloon, sizeof balloon, text::kAlarmBalloonFormat, i + 1, power);
                m_view.ShowBalloon(balloon, true);
            }
        }
        if (changed) {
            m_view.UpdateChart(i, blank ? 0 : power, blank ? 0 : cost);
        }
    }
    UpdateTrayState();
}

void Controller::OnOutletSetFinished(SetOutcome outcome) {
    if (Busy()) {
        return;  // a switch-off in progress judges its answer itself
    }
    if (outcome == SetNoReply || outcome == SetWrongReply) {
        m_view.ShowBox(text::kOutletSetupFailed, BoxKind::Error);
    }
}

void Controller::OnLinkChanged() {
    if (Busy()) {
        return;  // a switch-off in progress ends the link anyway
    }
    const int32_t link = m_shared->m_link.load();
    if (link == kLinkLost && m_connection == Connection::Connected) {
        m_connection = Connection::LinkLost;
        ShowConnectionState();
        RefreshReadings();  // the worker marked every outlet unread
        m_view.ShowBalloon(text::kLinkLostBalloon, true);
    } else if (link == kLinkUp && m_connection == Connection::LinkLost) {
        m_connection = Connection::Connected;
        ShowConnectionState();
        m_view.ShowBalloon(text::kLinkBackBalloon, false);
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
    if (m_connection == Connection::Exiting) {
        return;
    }
    const Connection before = m_connection;
    const bool linked = before == Connection::Connected || before == Connection::LinkLost;
    m_connection = Connection::Exiting;
    // The settings are written first, with the outlet states in force, so the
    // next start can restore them.
    m_view.ReadChecks(m_autoSet, m_endMessage);
    m_view.SaveSettings(flag);
    m_view.RemoveTrayIcon();
    if (flag == 0) {
        if (!linked) {
            ClearOutlets(*m_shared);  // no device to tell
            return;
        }
        while (!SwitchOffAndWait(kServeWaitMs)) {
            if (!m_view.AskRetry(std::string(text::kSwitchOffUnconfirmed) + text::kGoOnExit)) {
                break;
            }
        }
        return;
    }
    if (m_endMessage == 0 || !AnyOutletOn(*m_shared)) {
        m_connection = before;  // nothing done: the program runs on until Windows ends it
        return;
    }
    if (m_osCode == 6 || m_view.AskOkCancel(text::kSwitchOffQuestion)) {
        if (linked) {
            // No one is there to answer a warning: retry while the time
            // Windows gives lasts, and say why the shutdown waits.
            m_view.SetShutdownBlockReason(text::kSwitchingOffReason);
            const uint32_t start = TickCount();
            for (;;) {
                const int left = kSessionEndBudgetMs - TicksSince(start, TickCount());
                if (left <= 0 || SwitchOffAndWait(std::min(left, kServeWaitMs))) {
                    break;
                }
            }
            m_view.SetShutdownBlockReason("");
        } else {
            ClearOutlets(*m_shared);
        }
    }
    m_view.PostQuit();
}

}  // namespace mxt

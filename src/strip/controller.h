// The controller's rules, free of any window: connecting and disconnecting,
// watching the link, switching outlets, the readings panel, and the exit
// procedure. The main dialog owns one Controller and is its ControllerView;
// tests drive it with a recording view against the device simulator.
//
// The controller alone owns the connection: it opens, identifies and closes
// the port, moves the shared link state to up and down, and is the only one
// that talks to the worker. Everything here runs on the user-interface
// thread; the worker shares only the fields in WorkerShared and reports
// through the On... calls below, which the window makes when the worker's
// posted messages arrive.
//
// Connection states and what moves them:
//   NotConnected -> Connected   an identified device (ConnectSelectedPort)
//   Connected    -> LinkLost    the worker: three failed exchanges in a row,
//                               or the device vanished
//   LinkLost     -> Connected   the worker found the device again and it
//                               accepted the commanded states
//   Connected, LinkLost -> NotConnected   Disconnect or another port, after
//                               every outlet was switched off (or the user,
//                               told it was not confirmed, chose to go on)
//   any -> Exiting              the exit procedure
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include "device/poll_worker.h"

namespace mxt {

enum class BoxKind { Plain, Error };

constexpr uint32_t kColourGreen = 0x0000FF00;
constexpr uint32_t kColourRed = 0x000000FF;

enum class Connection { NotConnected, Connected, LinkLost, Exiting };

// What the tray icon shows at a glance: an outlet in alarm comes first.
enum class TrayState { NotConnected, Connected, LinkLost, Alarm };

// Why an outlet change was not made. The tray menu shows a box for the first
// three and ignores the last two; the control channel replies with each.
enum class OutletRefusal { None, NotConnected, LinkLost, Pending, Waiting, Exiting };

// What ChangeOutlets did.
struct OutletChange {
    OutletRefusal refusal = OutletRefusal::None;
    // The states commanded from now on (the menu's check marks).
    std::array<int32_t, kOutletCount> states{};
    // The worker's count of served requests before this one was posted: the
    // count moves on once the device has answered it (WorkerShared).
    uint32_t servedBefore = 0;
    // Without a worker the device is told from this thread at once.
    bool sentHere = false;
    SetOutcome outcome = SetAccepted;
};

// What the controller needs of its window.
class ControllerView {
public:
    virtual ~ControllerView() = default;
    virtual void ShowBox(const std::string& text, BoxKind kind) = 0;
    // The switch-off question (question icon, OK and Cancel): true for OK.
    virtual bool AskOkCancel(const std::string& text) = 0;
    // The warning that outlets may still be on (warning icon, Retry and
    // Cancel): true for Retry.
    virtual bool AskRetry(const std::string& text) = 0;
    // Keeps the window responsive (its messages handled) until `done` holds
    // or `timeoutMs` has passed; `done` is looked at often. True when done.
    virtual bool WaitResponsive(const std::function<bool()>& done, int timeoutMs) = 0;
    // Dialog data exchange of the two option check boxes.
    virtual void ReadChecks(int32_t& autoSet, int32_t& endMessage) = 0;
    virtual void WriteChecks(int32_t autoSet, int32_t endMessage) = 0;
    // The COM picker: the selected port; 0 when ports are listed but none is
    // selected (the settings named none), -1 when no port is listed.
    virtual int GetSelectedPort() = 0;
    virtual void SelectPort(int port) = 0;
    virtual void PaintConnectionButtons(uint32_t connectColour, uint32_t disconnectColour) = 0;
    virtual void UpdateMenuChecks() = 0;
    // A value the settings file holds has changed here (an outlet state, the
    // selected port): the window saves it soon. Changes made in the window's
    // own controls it sees itself.
    virtual void SettingsChanged() = 0;
    // The exit procedure's save; `exitFlag` as PrepareExit's: 0 for the Exit
    // command (a failure is shown), 1 for the end of the session (no box,
    // no long wait).
    virtual void SaveSettings(int exitFlag) = 0;
    virtual void RemoveTrayIcon() = 0;
    // The tray: a balloon (warning or information icon), and the state its
    // icon and tip show (called when the state changes).
    virtual void ShowBalloon(const std::string& text, bool warning) = 0;
    virtual void ShowTrayState(TrayState state) = 0;
    // At the end of the session: why the program holds the shutdown up while
    // it switches the outlets off (empty: it no longer does).
    virtual void SetShutdownBlockReason(const std::string& reason) = 0;
    virtual void PostQuit() = 0;
    // The readings panel: label texts, the watts label colour, one chart row.
    virtual void SetPowerText(int index, const std::string& text) = 0;
    virtual void SetCostText(int index, const std::string& text) = 0;
    virtual void SetPowerColour(int index, uint32_t colour) = 0;
    virtual void UpdateChart(int index, int32_t watts, int32_t costTenths) = 0;
};

class Controller {
public:
    // How long one switch-off waits for the worker to have sent the command
    // and got its answer: a read in flight (500 ms) plus the set-outlets
    // exchange (1000 ms), with room to spare.
    static constexpr int kServeWaitMs = 2500;
    // The whole switch-off at the end of the session, retries included: the
    // time Windows gives a program after telling it the session ends.
    static constexpr int kSessionEndBudgetMs = 4500;
    static constexpr int kWorkerStopWaitMs = 10000;

    explicit Controller(ControllerView& view);
    ~Controller();
    Controller(const Controller&) = delete;
    Controller& operator=(const Controller&) = delete;

    // The state the worker shares. The window goes through the calls below;
    // tests play the worker with it.
    WorkerShared& Shared() { return *m_shared; }

    // The settings as loaded: outlet states and the alarm's values.
    void SetOutletStates(const int32_t states[kOutletCount]);
    int32_t OutletState(int index) const { return m_shared->m_outlet[index].load(); }
    void SetAlarmValues(int32_t alarmOn, int32_t alarmWatts, int32_t unitPrice);
    int32_t AlarmOn() const { return m_shared->m_alarmOn.load(); }
    int32_t AlarmWatts() const { return m_shared->m_alarmWatts.load(); }
    int32_t UnitPrice() const { return m_shared->m_unitPrice.load(); }
    // The last reading of outlet `index` in watts; kNoReading when there is none.
    int32_t Power(int index) const { return m_shared->m_readings.power[index].load(); }
    void SetAlarmSound(int32_t handle) { m_shared->m_alarmSound = handle; }
    int32_t AlarmSound() const { return m_shared->m_alarmSound.load(); }

    // Worker lifetime. StartWorker returns false when no thread could be made
    // (the caller reports it; outlet commands and the exit procedure then go
    // to the device from this thread); StopWorker runs the stop handshake.
    using WorkerStarter = bool (*)(const std::shared_ptr<WorkerShared>&);
    bool StartWorker(std::shared_ptr<IWorkerEvents> events, std::shared_ptr<IAlarmPlayer> alarm,
                     WorkerStarter start = StartPollWorker);
    void StopWorker();
    bool WorkerRunning() const { return m_workerRunning; }

    // Connection. ConnectSelectedPort is 1 when the selected port's device is
    // connected afterwards, else 0.
    int ConnectSelectedPort();
    void OnConnect();
    void OnDisconnect();
    void OnPortSelected();
    void OnCloseButtonConnectStep();
    // At start: connect only when the settings were saved before. True when
    // connected (the window is then hidden by the caller).
    bool StartupConnect(bool settingsSavedBefore);
    Connection State() const { return m_connection; }

    // Outlet switching, n = 1..6: the tray menu's click.
    void OnOutletCommand(int n);
    // Commands the six states at once, under the menu's rules: the same
    // refusals (returned, not shown), the check marks moved, the settings
    // saved soon, the device told. A failed send from this thread (no
    // worker) is returned too, not shown.
    OutletChange ChangeOutlets(const std::array<int32_t, kOutletCount>& states);
    std::array<int32_t, kOutletCount> OutletStates() const;
    // An outlet change is on its way to the device: another is refused.
    bool OutletChangePending() const {
        return !m_workerFailed && m_shared->m_updateState.load() != Idle;
    }
    // The shared state for a thread that waits for the worker's answer to a
    // change (its atomics only); it outlives the controller if need be.
    std::shared_ptr<const WorkerShared> SharedState() const { return m_shared; }
    // Asks the worker to send m_outlet; the refusal box when one is pending.
    void RequestOutletUpdate();

    // What the worker reported (its posted messages).
    void RefreshReadings();
    void OnOutletSetFinished(SetOutcome outcome);
    void OnLinkChanged();

    // Readings panel options.
    void OnAlarmCheck(bool checked);
    void OnAlarmWattsText(const std::string& text);
    void OnPriceText(const std::string& text);

    // Exit procedure: flag 0 for the Exit command, 1 for the end of the session.
    void PrepareExit(int flag);
    bool ExitPrepared() const { return m_connection == Connection::Exiting; }

    // The controller's own state.
    int32_t m_autoSet = 0;
    int32_t m_endMessage = 0;
    int32_t m_osCode = -1;
    // The port of the present link (connected or lost); -1 when there is none.
    int32_t m_currentPort = -1;
    // The connection as shown: 1/0 and its complement.
    int32_t m_connected = 0;
    int32_t m_disconnected = 1;
    uint32_t m_faceColour = 0;

private:
    // Paints the two buttons and sets the two flags from m_connection.
    void ShowConnectionState();
    // Tells the tray when what it should show has changed.
    void UpdateTrayState();
    // Leaves the present link, if any: every outlet commanded off, the answer
    // awaited, the user warned (with the choice to retry) when it does not
    // come; then the link is down and the port closed. `goOnText` names what
    // Cancel does in the warning.
    void ReleaseConnection(const char* goOnText);
    // Commands every outlet off and waits (at most `timeoutMs`) for the
    // device's answer. True when the device confirmed it.
    bool SwitchOffAndWait(int timeoutMs);
    // Sends m_outlet from this thread (no worker) and reports a failure.
    SetOutcome SendFromHere();
    // Takes the port's exchange lock, keeping the window responsive while the
    // worker finishes an exchange.
    std::unique_lock<std::mutex> LockPort();
    void CloseLine();
    // Runs `work` on a thread of its own and waits for it with the window
    // responsive.
    void RunBesideTheWindow(const std::function<void()>& work);
    bool Busy() const { return m_waiting || m_connection == Connection::Exiting; }

    ControllerView& m_view;
    std::shared_ptr<WorkerShared> m_shared;
    Connection m_connection = Connection::NotConnected;
    // The port of the last link, where the picker returns after a port that
    // cannot be opened; 0 when there was none.
    int32_t m_lastGoodPort = 0;
    // What the tray was last told; none before the first time.
    int m_trayState = -1;
    bool m_workerRunning = false;
    bool m_workerFailed = false;
    // Inside a wait for the device: commands that arrive meanwhile are ignored.
    bool m_waiting = false;
};

}  // namespace mxt

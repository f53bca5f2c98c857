// The controller's rules, free of any window: connecting and disconnecting,
// switching outlets, the readings panel, and the exit procedure. The main
// dialog owns one Controller and is its ControllerView; tests drive it with
// a recording view against the device simulator.
//
// Everything here runs on the user-interface thread. The worker shares only
// the fields in WorkerShared.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "device/poll_worker.h"

namespace mxt {

enum class BoxKind { Plain, Error };

constexpr uint32_t kColourGreen = 0x0000FF00;
constexpr uint32_t kColourRed = 0x000000FF;

// What the controller needs of its window.
class ControllerView {
public:
    virtual ~ControllerView() = default;
    virtual void ShowBox(const std::string& text, BoxKind kind) = 0;
    // The switch-off question (question icon, OK and Cancel): true for OK.
    virtual bool AskOkCancel(const std::string& text) = 0;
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
    virtual void PostQuit() = 0;
    // The readings panel: label texts, the watts label colour, one chart row.
    virtual void SetPowerText(int index, const std::string& text) = 0;
    virtual void SetCostText(int index, const std::string& text) = 0;
    virtual void SetPowerColour(int index, uint32_t colour) = 0;
    virtual void UpdateChart(int index, int32_t watts, int32_t costTenths) = 0;
};

class Controller {
public:
    // How long the exit procedure and Disconnect wait for the worker to have
    // sent the all-off command and got its answer: a read in flight (500 ms)
    // plus the set-outlets exchange (1000 ms), with room to spare.
    static constexpr int kServeWaitMs = 2500;
    static constexpr int kWorkerStopWaitMs = 10000;

    explicit Controller(ControllerView& view);
    ~Controller();
    Controller(const Controller&) = delete;
    Controller& operator=(const Controller&) = delete;

    WorkerShared& Shared() { return *m_shared; }

    // Worker lifetime. StartWorker returns false when no thread could be made
    // (the caller reports it); StopWorker runs the stop handshake.
    bool StartWorker(std::shared_ptr<IWindowPoster> poster, std::shared_ptr<IAlarmPlayer> alarm);
    void StopWorker();
    bool WorkerRunning() const { return m_workerRunning; }

    // Connection.
    int ConnectSelectedPort();
    void ShowConnectionState(bool connected);
    void OnConnect();
    void OnDisconnect();
    void OnPortSelected();
    void OnCloseButtonConnectStep();
    // At start: connect only when the settings were saved before. True when
    // connected (the window is then hidden by the caller).
    bool StartupConnect(bool settingsSavedBefore);

    // Outlet switching, n = 1..6.
    void OnOutletCommand(int n);
    // Asks the worker to send m_outlet; the refusal box when one is pending.
    void RequestOutletUpdate();

    // Readings panel.
    void RefreshReadings();
    void OnAlarmCheck(bool checked);
    void OnAlarmWattsText(const std::string& text);
    void OnPriceText(const std::string& text);

    // Exit procedure: flag 0 for the Exit command, 1 for the end of the session.
    void PrepareExit(int flag);
    bool ExitPrepared() const { return m_exitPrepared; }

    // The controller's own state.
    int32_t m_autoSet = 0;
    int32_t m_endMessage = 0;
    int32_t m_osCode = -1;
    int32_t m_currentPort = -1;
    int32_t m_disconnected = 1;
    uint32_t m_faceColour = 0;

private:
    // Sends all-off (or the present m_outlet) and waits until the worker has
    // served it, waiting first for an earlier request still in flight.
    void SendOutletsAndWait();
    void CloseLine();

    ControllerView& m_view;
    std::shared_ptr<WorkerShared> m_shared;
    bool m_workerRunning = false;
    bool m_exitPrepared = false;
};

}  // namespace mxt

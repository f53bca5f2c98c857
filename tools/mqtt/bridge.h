// mxt52-mqtt's core: one strip, driven by the controller and the polling
// worker exactly as the Windows program drives it, and an MQTT broker on the
// other side.
//
// The bridge is the controller's window (ControllerView): its service loop
// delivers the worker's reports on one thread, runs the loop while the
// controller waits, answers the controller's questions as a service must
// (no one to click), and turns what the controller would show into log
// lines. What reaches MQTT:
//
// - outlet states only as the device confirmed them: the pattern of the
//   set-outlets command the device accepted, or the one it was given when it
//   was found again after a loss;
// - commands, in the order they came, applied onto the commanded states and
//   sent whenever the device is free (see CommandBatcher); refused while
//   there is no device;
// - readings (power, cost, alarm) while the link is up; energy totals from
//   the ledger, published only once they are on disk, never going down;
// - availability: online while the device is connected, offline otherwise
//   and as the broker's will.
//
// At the start the outlets are restored or switched off, as configured; at
// SIGTERM or SIGINT every outlet is switched off and the device's answer
// awaited (retried twice, so bounded) before the process ends.
#pragma once

#include <array>
#include <cstdint>
#include <map>
#include <memory>
#include <string>

#include "strip/controller.h"
#include "bridge_log.h"
#include "bridge_options.h"
#include "bridge_state.h"
#include "bridge_topics.h"
#include "command_batcher.h"
#include "discovery.h"
#include "energy/energy_ledger.h"
#include "energy_meter.h"
#include "mqtt_client.h"
#include "publish_gate.h"
#include "service_loop.h"

namespace mxt::mqtt {

class WorkerEventSink;

class Bridge final : public ControllerView, private MqttClient::Handler {
public:
    // The port number the strip's device path is given to CCommPort under.
    static constexpr int kPortNumber = 1;
    // A device that is not there is looked for again this often.
    static constexpr int kConnectRetryMs = 5000;
    // Retries of an unconfirmed switch-off at stop, after the first attempt.
    static constexpr int kExitRetries = 2;

    Bridge(const BridgeOptions& options, ServiceLoop& loop);
    ~Bridge() override;

    // Connects, serves until SIGTERM or SIGINT, switches everything off and
    // ends. The exit code: 0, or 1 when the start failed or the switch-off
    // at the end was not confirmed.
    int Run();

    // ControllerView.
    void ShowBox(const std::string& text, BoxKind kind) override;
    bool AskOkCancel(const std::string& text) override;
    bool AskRetry(const std::string& text) override;
    bool WaitResponsive(const std::function<bool()>& done, int timeoutMs) override;
    void ReadChecks(int32_t& autoSet, int32_t& endMessage) override;
    void WriteChecks(int32_t, int32_t) override {}
    int GetSelectedPort() override { return kPortNumber; }
    void SelectPort(int) override {}
    void PaintConnectionButtons(uint32_t, uint32_t) override {}
    void UpdateMenuChecks() override {}
    void SettingsChanged() override {}
    void SaveSettings(int exitFlag) override;
    void RemoveTrayIcon() override {}
    void ShowBalloon(const std::string& text, bool warning) override;
    void ShowTrayState(TrayState) override {}
    void SetShutdownBlockReason(const std::string&) override {}
    void PostQuit() override {}
    void SetPowerText(int, const std::string&) override {}
    void SetCostText(int, const std::string&) override {}
    void SetPowerColour(int, uint32_t) override {}
    void UpdateChart(int, int32_t, int32_t) override {}

    // The worker's reports, on the loop's thread, with what the worker had
    // just stored (see WorkerEventSink).
    void OnWorkerReadings();
    void OnWorkerSetFinished(SetOutcome outcome, int32_t setMask, uint32_t served);
    void OnWorkerLinkChanged(int32_t link, int32_t setMask);

private:
    // MqttClient::Handler: on the network thread, posted to the loop.
    void OnConnected() override;
    void OnDisconnected(bool expected) override;
    void OnMessage(std::string_view topic, std::string_view payload, size_t fullLength,
                   bool retained) override;

    void BrokerUp();
    void HandleMessage(const std::string& topic, const std::string& payload, size_t fullLength,
                       bool retained);

    // After every round of the loop.
    void Round();
    void Dispatch();
    void Shutdown();
    void ConnectIfDue(int64_t now);

    // The device confirmed `mask` (bit 0 outlet 1): the state topics follow.
    void Confirm(int32_t mask);
    void RecordEnergy();
    void PublishReadings();
    // Flushes the ledger and publishes the totals once they are on disk.
    void PublishEnergy();
    void UpdateAvailability();
    void NoteStatusChange();
    bool SaveState();

    // Retained: remembered, and sent again whenever the broker comes back.
    void PublishRetained(const std::string& topic, const std::string& payload);
    void PublishDiscovery();
    // Logs `text` unless it is the same as the last notice (a device that is
    // not there says so once, not at every retry).
    void Notice(LogLevel level, const std::string& text);

    const BridgeOptions m_options;
    ServiceLoop& m_loop;
    Topics m_topics;
    DeviceIdentity m_identity;
    Controller m_controller;
    std::shared_ptr<WorkerEventSink> m_events;
    MqttClient m_mqtt;

    BridgeState m_state;
    EnergyMeter m_meter;
    std::unique_ptr<EnergyStore> m_energyStore;
    SystemEnergyClock m_energyClock;
    std::unique_ptr<EnergyLedger> m_ledger;
    bool m_energyFailing = false;

    CommandBatcher m_commands;
    int32_t m_confirmed = -1;  // the outlets as the device last confirmed them; -1 unknown
    bool m_uncertain = true;   // a set-outlets exchange failed since: the device may differ
    bool m_awaiting = false;   // a batch of commands is with the worker
    uint32_t m_awaitServed = 0;
    uint64_t m_readingsSeen = 0;

    std::map<std::string, std::string> m_retained;
    PublishGate m_readingsGate;
    PublishGate m_statusGate;
    bool m_brokerUp = false;
    bool m_brokerLost = false;

    bool m_stopRequested = false;
    bool m_stopping = false;
    bool m_finished = false;
    int m_exitCode = 0;
    int m_retriesLeft = kExitRetries;
    int64_t m_lastConnectAttempt = 0;
    int64_t m_nextEnergyAt = 0;
    bool m_stateDirty = false;
    int64_t m_stateDirtyAt = 0;
    std::string m_lastNotice;
    int m_controllerWaits = 0;  // inside WaitResponsive: the controller is busy
    int64_t m_lastIgnoredLogAt = -1000000;
    uint64_t m_ignoredUnlogged = 0;
};

}  // namespace mxt::mqtt

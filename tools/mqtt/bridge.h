// mxt52-mqtt's core: one strip, owned by the strip's controller with the
// polling worker exactly as in the Windows program, and an MQTT broker on
// the other side.
//
// The bridge is the strip's host (StripHost, no window): its service loop
// delivers the worker's reports on one thread, runs the loop while the
// strip waits, answers the strip's questions as a service must (no one to
// click), and words the strip's notices as log lines. It keeps no copy of
// the strip's state: what reaches MQTT is read from the strip's snapshot.
//
// - outlet states only as the device confirmed them (the snapshot's
//   confirmed mask);
// - commands, in the order they came, applied onto the commanded states and
//   given to the strip as one change whenever it is free (see
//   CommandBatcher); while the strip does not answer, their switch-offs are
//   kept and sent first when it answers, their ONs fail; refused while there
//   is no device;
// - readings (power, cost, alarm) while the link is up; energy totals from
//   the ledger, published only once they are on disk, never going down;
// - every row of the event log as a switch event on its outlet's event
//   topic, while the broker is there;
// - availability: online while the device is connected, offline otherwise
//   and as the broker's will.
//
// At the start the outlets are restored or switched off, as configured; at
// a stop signal (SIGTERM, SIGINT, SIGHUP, SIGQUIT) every outlet is switched off and the device's
// answer awaited (retried twice, so bounded) before the process ends.
#pragma once

#include <array>
#include <cstdint>
#include <map>
#include <memory>
#include <string>

#include "bridge_log.h"
#include "bridge_options.h"
#include "bridge_state.h"
#include "mqtt/topics.h"
#include "mqtt/command_batcher.h"
#include "mqtt/discovery.h"
#include "energy/energy_ledger.h"
#include "mqtt/energy_meter.h"
#include "mqtt_client.h"
#include "mqtt/publish_gate.h"
#include "service_loop.h"
#include "state_writer.h"
#include "strip/controller.h"
#include "strip/strip_automation.h"

namespace mxt::mqtt {

class WorkerWake;

class Bridge final : public StripHost, private MqttClient::Handler, private IChangeObserver {
public:
    // The port number the strip's device path is given to CCommPort under.
    static constexpr int kPortNumber = 1;
    // A device that is not there is looked for again this often.
    static constexpr int kConnectRetryMs = 5000;
    // Retries of an unconfirmed switch-off at stop, after the first attempt.
    static constexpr int kExitRetries = 2;

    Bridge(const BridgeOptions& options, ServiceLoop& loop);
    ~Bridge() override;

    // Connects, serves until a stop signal, switches everything off and
    // ends. The exit code: 0, or 1 when the start failed or the switch-off
    // at the end was not confirmed.
    int Run();

    // StripHost.
    void Notify(Notice notice, const NoticeDetail& detail) override;
    bool AskSwitchOff() override { return true; }
    bool AskRetry(Release release) override;
    bool WaitResponsive(const std::function<bool()>& done, int timeoutMs) override;
    int GetSelectedPort() override { return kPortNumber; }
    void ReadChecks(int32_t& autoSet, int32_t& endMessage) override;
    void SettingsChanged() override;
    void SaveSettings(int exitFlag) override;
    void ExitDone(int exitFlag) override;

    // The worker's reports, on the loop's thread.
    void OnWorkerReports(bool readings);

private:
    // MqttClient::Handler: on the network thread, posted to the loop.
    void OnConnected() override;
    void OnDisconnected(bool expected) override;
    void OnMessage(std::string_view topic, std::string_view payload, size_t fullLength,
                   bool retained) override;
    // IChangeObserver: a change given to the strip has ended.
    void ChangeEnded(const ChangeRecord& record) override;

    void BrokerUp();
    void HandleMessage(const std::string& topic, const std::string& payload, size_t fullLength,
                       bool retained);

    // After every round of the loop; returns how long the loop may sleep
    // before the next thing falls due (ServiceLoop's Round).
    int Round();
    void Dispatch();
    void Shutdown();
    void ConnectIfDue(int64_t now);

    // The state topics follow what the strip confirmed.
    void PublishStates();
    void PublishReadings();
    // Flushes the ledger and publishes the totals once they are on disk.
    void PublishEnergy();
    void UpdateAvailability();
    void NoteStatusChange();
    // On disk before it returns (the energy totals are published only then).
    bool SaveState();
    // Given to the state writer: the loop goes on at once. Its number.
    uint64_t SaveStateSoon();
    // The state writer's answer, on the loop's thread.
    void StateWritten(bool ok);
    // The rules from the config, the latches from the state file, the event
    // log beside the energy log.
    void StartAutomation();
    void MarkStateDirty();

    // Retained: remembered, and sent again whenever the broker comes back.
    void PublishRetained(const std::string& topic, const std::string& payload);
    void PublishDiscovery();
    // A row of the event log, on its outlet's event topic.
    void PublishSwitch(const SwitchEvent& event);
    // The configs and every retained topic, again.
    void PublishEverything();
    // After an identification: the device block follows what the strip said.
    void NoteDeviceIdentity();
    // Logs `text` unless it is the same as the last notice (a device that is
    // not there says so once, not at every retry).
    void LogNotice(LogLevel level, const std::string& text);
    // What a restart restores: the outlets as the strip confirmed them (the
    // switch-off at stop does not count).
    void RememberOutlets();

    const BridgeOptions m_options;
    ServiceLoop& m_loop;
    Topics m_topics;
    DeviceIdentity m_identity;
    Controller m_controller;
    std::shared_ptr<WorkerWake> m_events;
    MqttClient m_mqtt;

    BridgeState m_state;
    StateWriter m_writer;
    EnergyMeter m_meter;
    std::unique_ptr<EnergyStore> m_energyStore;
    SystemEnergyClock m_energyClock;
    std::unique_ptr<EnergyLedger> m_ledger;
    bool m_energyFailing = false;

    // The outlets' own rules and the event log of every switch.
    SystemAutomationClock m_automationClock;
    RuleEngine m_rules{m_automationClock};
    std::unique_ptr<EnergyStore> m_eventStore;
    std::unique_ptr<EventLog> m_eventLog;
    std::unique_ptr<StripAutomation> m_automation;

    CommandBatcher m_commands;
    Ticket m_awaiting = 0;  // the change of the batch of commands with the strip
    uint64_t m_readingsSeen = 0;
    Connection m_lastConnection = Connection::NotConnected;

    std::map<std::string, std::string> m_retained;
    PublishGate m_readingsGate;
    PublishGate m_statusGate;
    RateLimit m_republish;
    bool m_brokerUp = false;
    bool m_brokerLost = false;

    bool m_stopRequested = false;
    bool m_stopping = false;
    bool m_finished = false;
    bool m_exitDone = false;
    int m_exitCode = 0;
    int m_retriesLeft = kExitRetries;
    int64_t m_lastConnectAttempt = 0;
    int64_t m_nextEnergyAt = 0;
    bool m_stateDirty = false;
    int64_t m_stateDirtyAt = 0;
    std::string m_lastNotice;
    int m_controllerWaits = 0;  // inside WaitResponsive: the strip is busy
    int64_t m_lastIgnoredLogAt = -1000000;
    uint64_t m_ignoredUnlogged = 0;
};

}  // namespace mxt::mqtt

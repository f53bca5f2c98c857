// The Windows program's MQTT front-end: the strip in Home Assistant as the
// Linux bridge shows it (the same topics, discovery, commands and rhythm),
// over a client on its own network thread.
//
// Threads: everything here runs on the owner's thread (the window's), but
// the client's calls, which come on the network thread: those are queued
// here and `wake` is called when the queue was empty (post a message to the
// window); the owner then calls RunPending, which empties it. The strip is never called from the
// network thread.
//
// - off until Apply is given enabled settings; Apply again restarts it;
// - commands from MQTT become changes with the cause MQTT, batched and given
//   under the strip's rules (command_dispatch.h); a refused or failed one
//   leaves the state topics as the strip confirmed them;
// - state topics from the strip's confirmed states; readings while the link
//   is up, at most once per interval;
// - every switch of an outlet, as the event log writes it, on the outlet's
//   event topic while the broker is there (switch_events.h);
// - the energy totals from the program's ledger once a minute, never lower
//   than any published in this run (energy_meter.h);
// - the alarm entities only while the program's alarm is on;
// - availability online while the strip answers and the broker is there;
//   offline when the link is lost, at Stop (after the all-off) and, as the
//   will, when the program dies.
#pragma once

#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>

#include "automation/event_log.h"
#include "mqtt/command_batcher.h"
#include "mqtt/discovery.h"
#include "mqtt/energy_meter.h"
#include "mqtt/mqtt_client.h"
#include "mqtt/publish_gate.h"
#include "mqtt/topics.h"
#include "settings/mqtt_settings.h"
#include "strip/strip_types.h"

namespace mxt::mqtt {

// What the front-end needs of the strip, on the owner's thread.
struct StripAccess {
    std::function<StripSnapshot()> snapshot;
    std::function<ChangeResult(int32_t mask)> change;  // with Cause::Mqtt
    std::function<std::string()> identity;             // what the strip said it is; "" before
    // Each outlet's energy total in milli-watt-hours; false while there is
    // none to trust (no ledger yet, a log that cannot be written).
    std::function<bool(Totals& milliWh)> energy;
    // The program's alarm is on: the alarm entities exist.
    std::function<bool()> alarms;
};

// "mxt52_<name>" from a machine's name: lower case, every character that
// cannot be in a topic level as '_', at most 64 characters.
std::string DeriveDeviceId(const std::string& machineName);

class StripMqtt final : private Client::Handler, public IChangeObserver {
public:
    static constexpr int kReconnectMaxSeconds = 60;
    static constexpr int64_t kReadingsIntervalMs = 5000;
    static constexpr int64_t kRepublishIntervalMs = 10000;
    static constexpr int64_t kEnergyIntervalMs = kEnergyPublishIntervalMs;

    StripMqtt(StripAccess strip, std::function<void()> wake, std::string version,
              std::string machineName);
    ~StripMqtt() override;
    StripMqtt(const StripMqtt&) = delete;
    StripMqtt& operator=(const StripMqtt&) = delete;

    // Stops what runs and, when `settings` are enabled, starts on them.
    // False with `error` (in words) when they cannot work: a device id or
    // prefix that cannot name topics, no host, a client that will not start.
    bool Apply(const MqttSettings& settings, std::string& error);
    // Publishes offline and stops, waiting at most `waitMs` for it to go out.
    void Stop(int waitMs);

    bool Running() const { return m_client != nullptr; }
    ClientStatus Status() const;
    const std::string& TopicBase() const { return m_topics.Base(); }
    // How MQTT stands, in words, for the tray tip and the MQTT window:
    // off, connecting, connected, or waiting to try again and why.
    std::string StatusLine() const;

    // On the owner's thread: what the network thread queued.
    void RunPending();
    // After the strip's reports were delivered, and on the owner's timer.
    void OnStripReports(int64_t nowMs);

    // The strip's observer: a change given to it has ended.
    void ChangeEnded(const ChangeRecord& record) override;

    // A row of the event log: its switch event goes out now, or not at all
    // (not retained, and not kept while the broker is away: the log has it).
    void PublishSwitch(const SwitchEvent& event);

private:
    void OnConnected() override;
    void OnDisconnected(bool expected) override;
    void OnMessage(std::string_view topic, std::string_view payload, size_t fullLength,
                   bool retained) override;
    void Queue(std::function<void()> task);

    void BrokerUp();
    void HandleMessage(const std::string& topic, const std::string& payload, size_t fullLength,
                       bool retained, int64_t nowMs);
    void PublishRetained(const std::string& topic, const std::string& payload);
    void PublishEverything();
    void Dispatch();
    void PublishStrip(int64_t nowMs);
    void PublishEnergy();
    bool AlarmsOn() const { return m_strip.alarms && m_strip.alarms(); }
    // A refused or failed command: the state topics say again what the strip
    // confirmed, so Home Assistant's switch goes back.
    void RepublishStates();

    StripAccess m_strip;
    std::function<void()> m_wake;
    const std::string m_version;
    const std::string m_machineName;

    std::unique_ptr<Client> m_client;
    Topics m_topics{""};
    std::string m_discoveryPrefix;
    std::string m_broker;  // host:port, for the status line
    DeviceIdentity m_identity;
    bool m_brokerUp = false;
    std::map<std::string, std::string> m_retained;
    PublishGate m_readingsGate;
    RateLimit m_republish{kRepublishIntervalMs};
    CommandBatcher m_commands;
    Ticket m_awaiting = 0;
    // Kept over restarts of the connection: what this run published is the floor.
    EnergyMeter m_meter{Totals{}, Totals{}};
    int64_t m_nextEnergyAt = 0;  // 0: at the next report
    Connection m_lastConnection = Connection::NotConnected;
    int64_t m_now = 0;

    // Shared with the network thread: the calls waiting for the owner.
    struct Inbox {
        std::mutex lock;
        std::deque<std::function<void()>> tasks;
    };
    std::shared_ptr<Inbox> m_inbox = std::make_shared<Inbox>();
};

}  // namespace mxt::mqtt

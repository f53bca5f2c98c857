/*
 * Ties an MQTT client to the strip: it publishes availability, states, readings and energy, and
 * turns received messages into outlet changes. The client's callbacks only queue tasks under the
 * inbox lock and wake the owner; RunPending runs them on the owner's thread, which uses the other
 * state without a lock. Strip values go through PublishRetained, whose map keeps the latest
 * payload per topic for sending again on a new connection. Commands pass from HandleMessage
 * through m_commands to Dispatch, and ChangeEnded settles the one under way before dispatching
 * again. OnStripReports sets m_now, the time that queued work uses.
 */
#include "mqtt/strip_mqtt.h"

#include <cctype>
#include <utility>

#include "mqtt/command_dispatch.h"
#include "mqtt/strip_topics.h"
#include "mqtt/switch_events.h"

namespace mxt::mqtt {

std::string DeriveDeviceId(const std::string& machineName) {
    std::string id = "mxt52";
    if (!machineName.empty()) {
        id += '_';
    }
    for (const char c : machineName) {
        const auto u = static_cast<unsigned char>(c);
        // Works byte by byte, so a UTF-8 letter outside ASCII gives one '_' per byte: "Büro-PC"
        // becomes "mxt52_b__ro-pc".
        id += (std::isalnum(u) != 0 && u < 0x80) ? static_cast<char>(std::tolower(u))
                                                 : (c == '-' ? '-' : '_');
        // Each round adds exactly one character, so testing for equality is enough to stop at the
        // longest id Apply accepts.
        if (id.size() == 64) {
            break;
        }
    }
    return id;
}

StripMqtt::StripMqtt(StripAccess strip, std::function<void()> wake, std::string version,
                     std::string machineName)
    : m_strip(std::move(strip)),
      m_wake(std::move(wake)),
      m_version(std::move(version)),
      m_machineName(std::move(machineName)),
      m_readingsGate(kReadingsIntervalMs, [this](const std::string& t, const std::string& v) {
          // A reading the gate lets through is remembered like the other retained values, so it
          // too is sent again after a reconnection.
          PublishRetained(t, v);
      }) {}

StripMqtt::~StripMqtt() {
    if (m_client) {
        // Ends the handler's calls while the members they use still exist.
        m_client->Stop(0);
    }
}

// The running client is stopped before the new settings are checked, so a false return leaves MQTT
// stopped, not running on the previous settings. Disabled settings count as success.
bool StripMqtt::Apply(const MqttSettings& settings, std::string& error) {
    // What is unacknowledged is waited for only while the broker is there.
    Stop(m_brokerUp ? 1000 : 0);
    if (!settings.enabled) {
        return true;
    }
    const std::string id =
        settings.deviceId.empty() ? DeriveDeviceId(m_machineName) : settings.deviceId;
    if (!ValidDeviceId(id)) {
        error = "the device id may hold only letters, digits, '_' and '-' (1 to 64)";
        return false;
    }
    std::string why;
    if (!CheckTopicPrefix(settings.discoveryPrefix, why)) {
        error = "discovery prefix: " + why;
        return false;
    }
    if (settings.host.empty()) {
        error = "no broker host";
        return false;
    }
    m_topics = Topics("mxt52/" + id);
    m_discoveryPrefix = settings.discoveryPrefix;
    m_identity = DeviceIdentity{};
    m_identity.id = id;
    m_identity.name = "MXT-52 " + id;
    m_identity.version = m_version;
    m_identity.reported = m_strip.identity ? m_strip.identity() : "";
    m_identity.alarms = AlarmsOn();
    m_identity.origin = kProgramOriginName;

    BrokerSettings broker;
    broker.host = settings.host;
    broker.port = settings.port;
    broker.user = settings.user;
    broker.password = settings.password;
    broker.clientId = id;
    broker.reconnectMaxSeconds = kReconnectMaxSeconds;
    broker.willTopic = m_topics.Availability();
    broker.willPayload = kOffline;
    m_broker = settings.host + ":" + std::to_string(settings.port);
    // The topics contain the device id, so entries kept from before could be published again under
    // a previous id.
    m_retained.clear();
    m_nextEnergyAt = 0;
    m_lastConnection = Connection::NotConnected;
    Client::Handler& handler = *this;
    m_client = std::make_unique<Client>(broker, handler, kMaxCommandPayload);
    if (!m_client->Start(error)) {
        m_client.reset();
        return false;
    }
    return true;
}

void StripMqtt::Stop(int waitMs) {
    if (!m_client) {
        return;
    }
    if (m_brokerUp) {
        // A clean disconnect keeps the broker from publishing the will, so offline is sent here,
        // before the client's Stop, whose wait gives it time to be acknowledged.
        m_client->Publish(m_topics.Availability(), kOffline, 1, true);
    }
    m_client->Stop(waitMs);
    m_client.reset();
    m_brokerUp = false;
    m_commands.RejectWaiting();
    // Cleared after the client has ended, when no callback can add more. A leftover task would
    // otherwise run against the next client Apply makes.
    std::lock_guard<std::mutex> hold(m_inbox->lock);
    m_inbox->tasks.clear();
}

ClientStatus StripMqtt::Status() const {
    return m_client ? m_client->Status() : ClientStatus{};
}

std::string StripMqtt::StatusLine() const {
    const ClientStatus status = Status();
    switch (status.state) {
        case ClientState::Stopped:
            break;
        case ClientState::Connecting:
            return "MQTT: 接続中 (" + m_broker + ")";
        case ClientState::Connected:
            return "MQTT: 接続済み (" + m_broker + ")";
        case ClientState::Waiting:
            return "MQTT: 再接続待ち (" + m_broker + ")" +
                   (status.lastError.empty() ? "" : ": " + status.lastError);
    }
    return "MQTT: 無効";
}

// ---- the network thread's calls, queued for the owner's thread

void StripMqtt::Queue(std::function<void()> task) {
    bool first = false;
    {
        std::lock_guard<std::mutex> hold(m_inbox->lock);
        // Tested under the same lock as the push, so a queue RunPending has just emptied is seen
        // as empty and gets its wake.
        first = m_inbox->tasks.empty();
        m_inbox->tasks.push_back(std::move(task));
    }
    // One wake for a queue RunPending has emptied: a burst of messages costs
    // the window one posted message, not one each.
    if (first && m_wake) {
        m_wake();
    }
}

void StripMqtt::OnConnected() {
    Queue([this] { BrokerUp(); });
}

void StripMqtt::OnDisconnected(bool expected) {
    // An expected end comes from Stop, which resets m_brokerUp itself.
    if (!expected) {
        Queue([this] { m_brokerUp = false; });
    }
}

void StripMqtt::OnMessage(std::string_view topic, std::string_view payload, size_t fullLength,
                          bool retained) {
    // The views are copied because the task runs after this call has returned. m_now is read when
    // the task runs, on the owner's thread, not here.
    Queue([this, t = std::string(topic), p = std::string(payload), fullLength, retained] {
        HandleMessage(t, p, fullLength, retained, m_now);
    });
}

void StripMqtt::RunPending() {
    for (;;) {
        std::function<void()> task;
        {
            std::lock_guard<std::mutex> hold(m_inbox->lock);
            if (m_inbox->tasks.empty()) {
                break;
            }
            // Taken out under the lock but run without it, so the network thread can go on
            // queueing while a task works.
            task = std::move(m_inbox->tasks.front());
            m_inbox->tasks.pop_front();
        }
        // Tasks such as BrokerUp use m_client unchecked, so without a client they are dropped.
        if (m_client) {
            task();
        }
    }
    Dispatch();
}

// ---- on the owner's thread

void StripMqtt::BrokerUp() {
    m_brokerUp = true;
    m_client->Subscribe(m_topics.SetFilter(), 1);
    m_client->Subscribe(kHaStatusTopic, 1);
    // Brings m_retained up to date first, so that the full resend below carries the strip's
    // present states.
    PublishStrip(m_now);
    // Everything retained again: a broker that restarted without its store
    // has forgotten it.
    PublishEverything();
}

void StripMqtt::PublishEverything() {
    for (const Message& m : DiscoveryMessages(m_discoveryPrefix, m_identity, m_topics)) {
        m_client->Publish(m.topic, m.payload, 1, true);
    }
    for (const auto& [topic, payload] : m_retained) {
        m_client->Publish(topic, payload, 1, true);
    }
}

void StripMqtt::HandleMessage(const std::string& topic, const std::string& payload,
                              size_t fullLength, bool retained, int64_t nowMs) {
    // A request that comes too soon is kept by m_republish and served through Due in
    // OnStripReports.
    if (topic == kHaStatusTopic) {
        // Home Assistant (re)started: it reads the configs again.
        if (payload == "online" && m_republish.Request(nowMs)) {
            PublishEverything();
        }
        return;
    }
    OutletCommand command;
    if (ParseOutletCommand(m_topics, topic, payload, fullLength, retained, command) !=
        CommandVerdict::Accepted) {
        m_commands.Ignore();
        return;
    }
    m_commands.Add(command);
}

void StripMqtt::Dispatch() {
    if (!m_client || !m_strip.change) {
        return;
    }
    const Dispatched done = DispatchCommands(m_commands, m_strip.snapshot(), m_strip.change);
    // The ticket lets ChangeEnded tell this command's change from others.
    if (done.event == DispatchEvent::Given) {
        m_awaiting = done.ticket;
    }
    if (done.event != DispatchEvent::Nothing) {
        // A refusal or a failure: the state topics say again what the strip
        // confirmed, so Home Assistant's switch goes back.
        PublishStrip(m_now);
        if (done.event != DispatchEvent::Given) {
            RepublishStates();
        }
    }
}

// Publishes directly, since PublishRetained would drop a payload that has not changed. Outlets
// with no remembered state are skipped.
void StripMqtt::RepublishStates() {
    if (!m_brokerUp) {
        return;
    }
    for (int n = 1; n <= kOutletCount; ++n) {
        auto it = m_retained.find(m_topics.State(n));
        if (it != m_retained.end()) {
            m_client->Publish(it->first, it->second, 1, true);
        }
    }
}

void StripMqtt::ChangeEnded(const ChangeRecord& record) {
    // Zero means that no command is awaited, so a record with ticket 0 must not match it.
    if (record.ticket != m_awaiting || m_awaiting == 0) {
        return;
    }
    // Cleared before Dispatch below, which may store the next command's ticket here; clearing it
    // afterwards would lose that ticket.
    m_awaiting = 0;
    const bool confirmed = record.outcome == ChangeOutcome::Confirmed;
    m_commands.Settle(confirmed);
    if (m_client) {
        PublishStrip(m_now);
        if (!confirmed) {
            RepublishStates();
        }
        Dispatch();
    }
}

void StripMqtt::PublishSwitch(const SwitchEvent& event) {
    // Events are neither remembered nor retained: one that happens while the broker is away is
    // dropped, not replayed later as if it were new.
    if (!m_client || !m_brokerUp) {
        return;
    }
    const Message m = SwitchEventMessage(m_topics, event);
    m_client->Publish(m.topic, m.payload, kSwitchEventQos, false);
}

void StripMqtt::OnStripReports(int64_t nowMs) {
    m_now = nowMs;
    if (!m_client) {
        return;
    }
    m_readingsGate.Poll(nowMs);
    // m_brokerUp is tested first because Due uses up the kept request when it answers true; asked
    // during an outage, it would lose the republishing.
    if (m_brokerUp && m_republish.Due(nowMs)) {
        PublishEverything();
    }
    if (nowMs >= m_nextEnergyAt) {
        // Moved on even when PublishEnergy finds no totals, so the next try comes a full interval
        // later.
        m_nextEnergyAt = nowMs + kEnergyIntervalMs;
        PublishEnergy();
    }
    const std::string reported = m_strip.identity ? m_strip.identity() : "";
    const bool alarms = AlarmsOn();
    if (reported != m_identity.reported || alarms != m_identity.alarms) {
        m_identity.reported = reported;
        m_identity.alarms = alarms;
        // While the broker is away the new identity is only noted; BrokerUp publishes it with
        // everything else.
        if (m_brokerUp) {
            // The device block names what the strip said it is; the alarm
            // entities come, or go with an empty config.
            PublishEverything();
        }
    }
    PublishStrip(nowMs);
    Dispatch();
}

void StripMqtt::PublishStrip(int64_t nowMs) {
    const StripSnapshot snapshot = m_strip.snapshot();
    if (snapshot.connection != m_lastConnection && m_lastConnection == Connection::Connected) {
        // A reading still waiting for its interval is from before the loss.
        for (int n = 1; n <= kOutletCount; ++n) {
            m_readingsGate.Drop(m_topics.Power(n));
            m_readingsGate.Drop(m_topics.Cost(n));
        }
    }
    m_lastConnection = snapshot.connection;
    const bool online = snapshot.connection == Connection::Connected;
    // While the program exits the all-off is under way: offline goes out
    // at Stop, once it is done.
    if (snapshot.connection != Connection::Exiting) {
        PublishRetained(m_topics.Availability(), online ? kOnline : kOffline);
    }
    const auto retained = [this](const std::string& t, const std::string& v) {
        PublishRetained(t, v);
    };
    PublishStates(snapshot, m_topics, retained);
    // States are handed on in any connection state, but readings only while the strip is
    // connected, so those dropped above are not offered again during the loss.
    if (online) {
        OfferReadings(snapshot, m_topics, m_readingsGate, nowMs, retained);
    }
}

void StripMqtt::PublishEnergy() {
    Totals totals{};
    if (!m_strip.energy || !m_strip.energy(totals)) {
        return;  // held back: what was published stays
    }
    const Totals& published = m_meter.Advance(totals);
    for (int n = 1; n <= kOutletCount; ++n) {
        // Outlets count from 1 and the totals from 0: outlet 1 takes published[0].
        PublishRetained(m_topics.Energy(n), KwhText(published[static_cast<size_t>(n - 1)]));
    }
}

void StripMqtt::PublishRetained(const std::string& topic, const std::string& payload) {
    auto it = m_retained.find(topic);
    if (it != m_retained.end() && it->second == payload) {
        return;
    }
    // Remembered even while the broker is away. If a state goes ON, OFF, ON during an outage,
    // BrokerUp sends only the last ON, where handing each to the client would queue all three.
    m_retained[topic] = payload;
    if (m_brokerUp && m_client) {
        m_client->Publish(topic, payload, 1, true);
    }
}

}  // namespace mxt::mqtt

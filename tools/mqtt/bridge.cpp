/*
 * Runs the strip as a Linux service on an MQTT broker: outlet commands come in, and states,
 * readings, energy totals and availability go out as retained messages. Run loads the saved state,
 * starts the broker client, the device link and the polling worker, then stays in the service loop
 * until Shutdown sets m_finished. Reports from the worker, the broker client and the state writer
 * are posted to the loop, which acts on them there. Round does the timed work and tells the loop
 * how long it may sleep. Values pass through m_retained, which holds each topic's last payload for
 * a broker that comes back.
 */
#include "bridge.h"

#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <chrono>
#include <cstring>
#include <cstdio>
#include <mutex>

#include <nlohmann/json.hpp>

#include "energy/energy_store.h"
#include "mqtt/command_dispatch.h"
#include "mqtt/strip_topics.h"
#include "mqtt/switch_events.h"
#include "mxt52_version.h"

namespace mxt::mqtt {
namespace {

// Counted from the first unsaved change; Round starts the save.
constexpr int64_t kStateSaveDelayMs = 1000;  // as the Windows program saves its settings
constexpr int64_t kStatusIntervalMs = 1000;
// The outlets' rules are looked at after every round and at least this
// often besides, as in the Windows program.
constexpr int64_t kRulesIntervalMs = 1000;
constexpr int kBrokerStopWaitMs = 2000;
// Home Assistant's "online" republishes everything (some 70 messages): at
// most this often, however often it is said.
constexpr int64_t kRepublishIntervalMs = 10000;

// A steady clock, so setting the system time neither triggers nor delays anything. Only
// differences between two values mean something.
int64_t NowMs() {
    return std::chrono::duration_cast<std::chrono::milliseconds>(
               std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

// How long the loop may sleep until `due` (kNothingDue: for ever).
int MsUntil(int64_t due, int64_t now) {
    if (due == kNothingDue) {
        return ServiceLoop::kNoDeadline;
    }
    // A time already past gives 0, not a negative number, which the loop might take for no
    // deadline: due 5000 at now 5200 gives 0. The upper bound keeps a far-off time from
    // overflowing int.
    return static_cast<int>(std::clamp<int64_t>(due - now, 0, INT_MAX));
}

// The strip's notices as log lines of a Linux service.
std::string Describe(Notice notice, const NoticeDetail& detail, const std::string& device) {
    switch (notice) {
        case Notice::NoConnection:
            return "no device connected";
        case Notice::ChangeBusy:
            return "an outlet change is still being sent";
        case Notice::DeviceMissing:
            return "no MXT-52 answers on " + device;
        case Notice::PortOpenFailed:
            return "cannot open " + device;
        case Notice::ChangeNotConfirmed:
            return "the device did not confirm the outlet states";
        case Notice::OffKept:
            return "the device does not answer; the switch-off is kept and sent when it answers";
        case Notice::LinkLost:
            return "the device stopped answering; looking for it again";
        case Notice::LinkBack:
            return "the device answers again";
        case Notice::AlarmStarted:
            return "outlet " + std::to_string(detail.outlet) + " draws " +
                   std::to_string(detail.watts) + " W, above the alarm threshold";
    }
    return "";
}

}  // namespace

// The worker's reports wake the loop, which hands them to the strip. A
// worker that outlived the stop handshake may still report: detached, it
// reaches nobody.
class WorkerWake final : public IWorkerEvents {
public:
    WorkerWake(ServiceLoop& loop, Bridge& bridge) : m_loop(&loop), m_bridge(&bridge) {}

    // Only this report counts as a round of readings; the other two just have the strip's state
    // looked at again.
    void ReadingsChanged() override { Post(true); }
    // The outcome is not passed on: OnWorkerReports has the controller deliver its reports, and
    // the result arrives through ChangeEnded.
    void OutletSetFinished(SetOutcome) override { Post(false); }
    void LinkChanged() override { Post(false); }

    void Detach() {
        // The lock makes Detach wait for a Post in progress; once it returns, no report can touch
        // the loop any more.
        std::lock_guard<std::mutex> hold(m_lock);
        m_loop = nullptr;
    }

private:
    void Post(bool readings) {
        std::lock_guard<std::mutex> hold(m_lock);
        if (m_loop != nullptr) {
            // Copied to a local so that the task holds the bridge's pointer and not this object's.
            Bridge* bridge = m_bridge;
            m_loop->Post([bridge, readings] { bridge->OnWorkerReports(readings); });
        }
    }

    std::mutex m_lock;
    ServiceLoop* m_loop;
    Bridge* m_bridge;
};

// Only wires the parts together; files, broker and port wait for Run. The writer's callback posts
// its result to the loop because it does not run on the loop's thread. The meter starts empty here
// and is replaced once the saved totals are loaded.
Bridge::Bridge(const BridgeOptions& options, ServiceLoop& loop)
    : m_options(options),
      m_loop(loop),
      m_topics(options.topicBase),
      m_identity{options.id, options.name, MXT_VERSION_TEXT, "", options.alarmWatts >= 0},
      m_controller(*this, nullptr),
      m_events(std::make_shared<WorkerWake>(loop, *this)),
      m_mqtt(options.broker, *this, kMaxCommandPayload),
      m_writer([path = options.StateFilePath()](
                   const BridgeState& state) { return SaveBridgeState(path, state); },
               [&loop, this](uint64_t, bool ok) { loop.Post([this, ok] { StateWritten(ok); }); }),
      m_meter({}, {}),
      m_readingsGate(options.sensorIntervalMs,
                     [this](const std::string& t, const std::string& v) { PublishRetained(t, v); }),
      m_statusGate(kStatusIntervalMs,
                   [this](const std::string& t, const std::string& v) { PublishRetained(t, v); }),
      m_republish(kRepublishIntervalMs) {
    m_controller.SetObserver(this);
    m_loop.SetRound([this] { return Round(); });
    // The handler only sets a flag. Round starts the shutdown when no controller wait is under
    // way, and a repeated signal is not logged again.
    m_loop.SetSignalHandler([this](int signal) {
        if (!m_stopRequested) {
            Log(LogLevel::Info, "signal %d: switching every outlet off, then ending", signal);
        }
        m_stopRequested = true;
    });
}

Bridge::~Bridge() {
    // The loop outlives the bridge and holds callbacks into it, so reports are cut off first and
    // the callbacks then removed.
    m_events->Detach();
    m_loop.SetRound(nullptr);
    m_loop.SetSignalHandler(nullptr);
}

int Bridge::Run() {
    // systemd makes the state folder; by hand it may not be there yet.
    if (::mkdir(m_options.stateDir.c_str(), 0750) != 0 && errno != EEXIST) {
        // Not fatal: the outlets can be switched without the folder, and failed writes are
        // reported when they happen.
        Log(LogLevel::Warning, "cannot make the state folder %s: %s", m_options.stateDir.c_str(),
            std::strerror(errno));
    }
    const std::string statePath = m_options.StateFilePath();
    switch (LoadBridgeState(statePath, m_state)) {
        case StateLoad::Loaded:
            break;
        case StateLoad::Missing:
            Log(LogLevel::Info, "no state file yet at %s", statePath.c_str());
            break;
        case StateLoad::Unreadable:
            Log(LogLevel::Warning, "state file %s cannot be read; starting from defaults",
                statePath.c_str());
            break;
    }
    // Goes on from the totals already published, so a restart does not make them fall back. It
    // must follow the load above.
    m_meter = EnergyMeter(m_state.energyPublished, m_state.energyOffsets);
    m_energyStore = MakeFileEnergyStore(StoragePath(m_options.EnergyLogPath()));
    EnergyLedger::Options ledgerOptions;
    // The bridge flushes the ledger itself, right before it publishes.
    ledgerOptions.flushIntervalMs = int64_t{1} << 60;
    m_ledger = std::make_unique<EnergyLedger>(*m_energyStore, m_energyClock, ledgerOptions);
    m_ledger->Open();
    // Reads the trip latches out of m_state, so it has to come after the load.
    StartAutomation();
    // The strip feeds the ledger whenever its readings or its link change.
    m_controller.SetReadingsSink(
        [this](const std::array<int32_t, kOutletCount>& watts, int32_t unitPrice) {
            m_ledger->RecordAll(watts, unitPrice);
        });

    Log(LogLevel::Info, "device %s as %s; broker %s:%d%s%s%s; topics under %s",
        m_options.devicePath.c_str(), m_options.id.c_str(), m_options.broker.host.c_str(),
        m_options.broker.port, m_options.broker.caFile.empty() ? "" : " over TLS",
        m_options.broker.user.empty() ? "" : ", user ",
        m_options.broker.user.empty() ? "" : m_options.broker.user.c_str(),
        m_options.topicBase.c_str());
    std::string error;
    // A failure returns before the port is opened, so no outlet has been touched.
    if (!m_mqtt.Start(error)) {
        Log(LogLevel::Error, "%s", error.c_str());
        return 1;
    }

    // The controller knows only a port number; this ties it to the device path and must come
    // before StartupConnect.
    SetPosixPortPath(kPortNumber, m_options.devicePath);
    // Without the restore option the strip starts from all zeros, every outlet off, whatever the
    // file remembers.
    const auto start =
        m_options.restoreOutlets ? m_state.outlets : std::array<int32_t, kOutletCount>{};
    m_controller.SetOutletStates(start.data());
    const bool alarm = m_options.alarmWatts >= 0;
    // A negative alarmWatts means no alarm: -1 passes 0 with the default threshold, 900 passes 1
    // with 900.
    m_controller.SetAlarmValues(alarm ? 1 : 0, alarm ? m_options.alarmWatts : kDefaultAlarmWatts,
                                m_options.unitPrice);
    // As the Windows program starts: the connection first, its request for
    // the commanded states waiting for the worker's first pass.
    m_lastConnectAttempt = NowMs();
    // Failing here is no error for Run: ConnectIfDue keeps trying.
    if (m_controller.StartupConnect(true)) {
        Log(LogLevel::Info, "device identified on %s", m_options.devicePath.c_str());
        NoteDeviceIdentity();
    }
    if (!m_controller.StartWorker(m_events, nullptr)) {
        Log(LogLevel::Error, "cannot start the polling worker");
        // Does not return: the loop still runs, and its first free round goes through Shutdown, so
        // outlets already switched on are switched off.
        m_stopRequested = true;
        m_exitCode = 1;
    }
    // The first totals go out without waiting an interval. If the broker is not up yet, they stay
    // in m_retained until BrokerUp sends them.
    PublishEnergy();
    m_nextEnergyAt = NowMs() + m_options.energyIntervalMs;
    // No period: the loop wakes for a task (a command, a report of the
    // worker), a signal, or the next time Round has something due.
    m_loop.RunUntil([this] { return m_finished; }, -1);
    return m_exitCode;
}

// ---- the strip's host

void Bridge::Notify(Notice notice, const NoticeDetail& detail) {
    const bool error = notice == Notice::DeviceMissing || notice == Notice::PortOpenFailed ||
                       notice == Notice::ChangeNotConfirmed;
    LogNotice(
        error ? LogLevel::Error : (notice == Notice::LinkBack ? LogLevel::Info : LogLevel::Warning),
        Describe(notice, detail, m_options.devicePath));
    if (notice == Notice::LinkBack) {
        m_lastNotice.clear();  // a loss after this one is told again
    }
}

// Shutdown sets the count. With 2 left, successive calls answer true, true, false.
bool Bridge::AskRetry(Release) {
    // Nobody to ask: a bounded number of retries, then the process ends
    // with the failure logged and in its exit code.
    const bool retry = m_retriesLeft > 0;
    Log(LogLevel::Error, "the device did not confirm that every outlet is off%s",
        retry ? "; trying again" : "; giving up");
    if (retry) {
        --m_retriesLeft;
    }
    return retry;
}

bool Bridge::WaitResponsive(const std::function<bool()>& done, int timeoutMs) {
    // The loop keeps running during the controller's wait, so Round is entered again from inside
    // it. The count makes that inner Round stop before it connects, dispatches or shuts down; it
    // is a count because waits may nest.
    ++m_controllerWaits;
    const bool got = m_loop.RunUntil(done, timeoutMs, 1);
    --m_controllerWaits;
    return got;
}

void Bridge::ReadChecks(int32_t& autoSet, int32_t& endMessage) {
    // The restore option stands in for the Windows program's check box.
    autoSet = m_options.restoreOutlets ? 1 : 0;
    endMessage = 0;
}

void Bridge::SettingsChanged() {
    RememberOutlets();
}

void Bridge::SaveSettings(int) {
    SaveState();
}

void Bridge::ExitDone(int) {
    // Read by Shutdown, which takes a missing ExitDone for an unconfirmed switch-off.
    m_exitDone = true;
}

void Bridge::LogNotice(LogLevel level, const std::string& text) {
    // The same text twice in a row is logged once, so a device that stays away does not fill the
    // log at each retry. Clearing m_lastNotice lets it be said again.
    if (text == m_lastNotice) {
        return;
    }
    m_lastNotice = text;
    Log(level, "%s", text.c_str());
}

// ---- the strip's reports

void Bridge::OnWorkerReports(bool readings) {
    // Comes first: the state and snapshots read below are current only after the reports are
    // delivered.
    m_controller.DeliverReports();
    if (readings) {
        ++m_readingsSeen;
        PublishReadings();
    }
    const Connection connection = m_controller.State();
    // Acts on the change only; further reports in the same state skip this part.
    if (connection != m_lastConnection) {
        if (m_lastConnection == Connection::Connected) {
            // A reading still waiting for its interval is from before the loss.
            for (int n = 1; n <= kOutletCount; ++n) {
                m_readingsGate.Drop(m_topics.Power(n));
                m_readingsGate.Drop(m_topics.Cost(n));
            }
        }
        m_lastConnection = connection;
        UpdateAvailability();
        NoteStatusChange();
    }
    // Run for every report, changed or not: PublishRetained drops equal payloads and
    // RememberOutlets compares the masks.
    PublishStates();
    RememberOutlets();
}

void Bridge::ChangeEnded(const ChangeRecord& record) {
    // Rules switch outlets too, and their changes also end here. Only the ticket Dispatch stored
    // settles MQTT commands.
    if (record.ticket != m_awaiting) {
        return;
    }
    m_awaiting = 0;
    m_commands.Settle(record.outcome == ChangeOutcome::Confirmed);
    NoteStatusChange();
}

void Bridge::PublishStates() {
    // Qualified because this member has the same name and would hide the free function.
    mqtt::PublishStates(
        m_controller.Snapshot(), m_topics,
        [this](const std::string& t, const std::string& v) { PublishRetained(t, v); });
}

void Bridge::RememberOutlets() {
    const StripSnapshot snapshot = m_controller.Snapshot();
    // Keeps the pattern to restore at the next start. While stopping or exiting it stays frozen,
    // or the final switch-off would be saved over it. A negative mask means nothing is confirmed
    // yet, and an equal one needs no write.
    if (m_stopping || snapshot.connection == Connection::Exiting || snapshot.confirmedMask < 0 ||
        MaskOf(m_state.outlets) == snapshot.confirmedMask) {
        return;
    }
    m_state.outlets = StatesOf(snapshot.confirmedMask);
    MarkStateDirty();
}

void Bridge::MarkStateDirty() {
    if (!m_stateDirty) {
        // Saved a second after the first change: at most once a second
        // while changes keep coming.
        m_stateDirty = true;
        m_stateDirtyAt = NowMs();
    }
}

void Bridge::PublishReadings() {
    // The worker's first report is its empty table; an outlet's values mean
    // something once every outlet has had its turn.
    const StripSnapshot snapshot = m_controller.Snapshot();
    // With six outlets, reports 1 to 6 are passed over and the seventh is the first offered.
    if (snapshot.connection != Connection::Connected || m_readingsSeen <= kOutletCount) {
        return;
    }
    OfferReadings(snapshot, m_topics, m_readingsGate, NowMs(),
                  [this](const std::string& t, const std::string& v) { PublishRetained(t, v); });
}

void Bridge::PublishEnergy() {
    // The order matters: record up to now, write the log, and only then ask whether it is
    // writable, so the totals read below are already on disk.
    m_ledger->Tick();
    m_ledger->Flush();
    if (!m_ledger->LogWritable()) {
        // Warns on the first failure only; the flag also brings the recovery line later.
        if (!m_energyFailing) {
            Log(LogLevel::Warning, "energy log %s cannot be written; totals are held back",
                m_options.EnergyLogPath().c_str());
        }
        m_energyFailing = true;
        return;
    }
    Totals totals{};
    for (int i = 0; i < kOutletCount; ++i) {
        totals[static_cast<size_t>(i)] = m_ledger->Periods(i).total.milliWh;
    }
    const Totals published = m_meter.Advance(totals);
    // On disk first: what was published must never come back lower.
    if (!SaveState()) {
        m_energyFailing = true;
        return;
    }
    if (m_energyFailing) {
        Log(LogLevel::Info, "energy log and state file written again");
    }
    m_energyFailing = false;
    for (int n = 1; n <= kOutletCount; ++n) {
        PublishRetained(m_topics.Energy(n), KwhText(published[static_cast<size_t>(n - 1)]));
    }
}

bool Bridge::SaveState() {
    // Blocks until the writer has finished this save and returns whether it worked. PublishEnergy
    // needs that answer; timed saves use SaveStateSoon.
    return m_writer.Wait(SaveStateSoon());
}

uint64_t Bridge::SaveStateSoon() {
    // Each save takes the meter's current values, whoever asked for it, so saving an outlet change
    // never writes old energy totals.
    m_state.energyPublished = m_meter.Published();
    m_state.energyOffsets = m_meter.Offsets();
    // Cleared before the write is done: a change made meanwhile marks the state again, and a
    // failed write does so through StateWritten.
    m_stateDirty = false;
    return m_writer.Save(m_state);
}

void Bridge::StateWritten(bool ok) {
    if (!ok) {
        LogNotice(LogLevel::Error, "cannot write the state file " + m_options.StateFilePath());
        MarkStateDirty();  // tried again a second from now
    }
}

void Bridge::UpdateAvailability() {
    // Stopping counts as offline while the link is still up, so subscribers hear it before the
    // outlets go off. A lost link is offline as well.
    const bool online = !m_stopping && m_controller.State() == Connection::Connected;
    PublishRetained(m_topics.Availability(), online ? kOnline : kOffline);
}

void Bridge::NoteStatusChange() {
    const CommandCounts& c = m_commands.Counts();
    const Connection connection = m_controller.State();
    const nlohmann::json status{
        {"link", connection == Connection::Connected
                     ? "up"
                     : (connection == Connection::LinkLost ? "lost" : "down")},
        {"commands",
         {{"received", c.received},
          {"applied", c.applied},
          {"failed", c.failed},
          {"rejected", c.rejected},
          {"ignored", c.ignored}}}};
    // Through the gate, since a burst of commands changes the counters many times; Round's Poll
    // sends what is held back.
    m_statusGate.Offer(m_topics.Status(), status.dump(), NowMs());
}

// ---- MQTT

void Bridge::OnConnected() {
    m_loop.Post([this] { BrokerUp(); });
}

void Bridge::OnDisconnected(bool expected) {
    // An expected disconnect is one the bridge asked for, which needs neither a warning nor a
    // state change.
    if (!expected) {
        m_loop.Post([this] {
            m_brokerUp = false;
            // One warning per outage; BrokerUp resets the flag.
            if (!m_brokerLost) {
                Log(LogLevel::Warning, "lost the MQTT broker; reconnecting");
            }
            m_brokerLost = true;
        });
    }
}

void Bridge::OnMessage(std::string_view topic, std::string_view payload, size_t fullLength,
                       bool retained) {
    // The views are valid only during the callback, so the task takes its own copies of topic and
    // payload.
    m_loop.Post([this, t = std::string(topic), p = std::string(payload), fullLength, retained] {
        HandleMessage(t, p, fullLength, retained);
    });
}

void Bridge::BrokerUp() {
    Log(LogLevel::Info, "connected to the MQTT broker %s:%d", m_options.broker.host.c_str(),
        m_options.broker.port);
    // Set before the publishing below, because PublishRetained only stores a value while this is
    // false.
    m_brokerUp = true;
    m_brokerLost = false;
    m_mqtt.Subscribe(m_topics.SetFilter(), 1);
    m_mqtt.Subscribe(m_options.haStatusTopic, 1);
    // Everything retained again: a broker that restarted without its store
    // has forgotten it.
    PublishEverything();
    UpdateAvailability();
    NoteStatusChange();
}

void Bridge::PublishDiscovery() {
    for (const Message& m : DiscoveryMessages(m_options.discoveryPrefix, m_identity, m_topics)) {
        m_mqtt.Publish(m.topic, m.payload, 1, true);
    }
}

void Bridge::PublishEverything() {
    PublishDiscovery();
    // Includes values that changed while the broker was away: PublishRetained stored them without
    // sending.
    for (const auto& [topic, payload] : m_retained) {
        m_mqtt.Publish(topic, payload, 1, true);
    }
}

void Bridge::NoteDeviceIdentity() {
    const std::string& reported = m_controller.DeviceIdentity();
    // Compared first, as a reconnect usually finds the same device and the configs need not go out
    // again. With the broker down, BrokerUp sends them later.
    if (reported != m_identity.reported) {
        m_identity.reported = reported;
        if (m_brokerUp) {
            PublishDiscovery();  // the device block names what the strip said it is
        }
    }
}

void Bridge::HandleMessage(const std::string& topic, const std::string& payload, size_t fullLength,
                           bool retained) {
    // Other payloads on this topic, such as "offline", end here too and are not counted as ignored
    // commands.
    if (topic == m_options.haStatusTopic) {
        // Home Assistant (re)started: it reads the configs again.
        if (payload == "online" && m_republish.Request(NowMs())) {
            // A request that comes too soon is not sent here; Round sends it when m_republish
            // falls due.
            PublishEverything();
        }
        return;
    }
    OutletCommand command;
    const CommandVerdict verdict =
        ParseOutletCommand(m_topics, topic, payload, fullLength, retained, command);
    if (verdict != CommandVerdict::Accepted) {
        m_commands.Ignore();
        // Logged, but a flood of them is not: at most one line a second.
        const int64_t now = NowMs();
        // Of 50 bad messages within a second the first is logged and 49 are counted; the next one
        // after that second adds "49 more".
        if (now - m_lastIgnoredLogAt >= 1000) {
            const std::string more = m_ignoredUnlogged > 0
                                         ? "; " + std::to_string(m_ignoredUnlogged) +
                                               " more since the last of these lines"
                                         : "";
            // Sender-chosen topics can be long, so at most 200 bytes of one are logged.
            Log(LogLevel::Warning, "ignored a message on %.200s: %s (%zu bytes)%s", topic.c_str(),
                VerdictName(verdict), fullLength, more.c_str());
            m_lastIgnoredLogAt = now;
            m_ignoredUnlogged = 0;
        } else {
            ++m_ignoredUnlogged;
        }
        NoteStatusChange();
        return;
    }
    Log(LogLevel::Debug, "outlet %d %s", command.outlet, command.on ? "ON" : "OFF");
    // Only queued here; Dispatch, called from Round, hands it to the controller.
    m_commands.Add(command);
    // No Dispatch runs after Shutdown has begun, so the command is rejected at once instead of
    // waiting for ever.
    if (m_stopping) {
        m_commands.RejectWaiting();
    }
    NoteStatusChange();
}

void Bridge::PublishRetained(const std::string& topic, const std::string& payload) {
    auto it = m_retained.find(topic);
    // An unchanged payload is not sent again, which lets callers such as Round publish without
    // checking for a change.
    if (it != m_retained.end() && it->second == payload) {
        return;
    }
    // Stored even while the broker is away; BrokerUp then sends the latest value and not the ones
    // between.
    m_retained[topic] = payload;
    if (m_brokerUp) {
        m_mqtt.Publish(topic, payload, 1, true);
    }
}

void Bridge::PublishSwitch(const SwitchEvent& event) {
    // Not retained, and not kept while the broker is away: the event log
    // has every row.
    if (m_brokerUp) {
        const Message m = SwitchEventMessage(m_topics, event);
        m_mqtt.Publish(m.topic, m.payload, kSwitchEventQos, false);
    }
}

// ---- the outlets' own rules

void Bridge::StartAutomation() {
    m_rules.SetRules(m_options.rules);
    for (int n = 1; n <= kOutletCount; ++n) {
        // Outlets count from 1 and the array from 0. Bringing the latch back keeps a tripped
        // outlet tripped across a restart.
        m_rules.SetTripped(n, m_state.tripped[static_cast<size_t>(n - 1)] != 0);
    }
    m_eventStore = MakeFileEnergyStore(StoragePath(m_options.EventLogPath()));
    m_eventLog = std::make_unique<EventLog>(*m_eventStore);
    if (!m_eventLog->Open()) {
        Log(LogLevel::Warning, "event log %s cannot be read now; its rows wait",
            m_options.EventLogPath().c_str());
    }
    m_automation = std::make_unique<StripAutomation>(m_controller, m_rules, m_automationClock,
                                                     m_eventLog.get());
    // The way back: each change of a latch is copied into the state and saved by Round.
    m_automation->OnLatchChanged([this] {
        for (int n = 1; n <= kOutletCount; ++n) {
            m_state.tripped[static_cast<size_t>(n - 1)] = m_rules.Tripped(n) ? 1 : 0;
        }
        MarkStateDirty();
    });
    m_automation->OnSwitchEvent([this](const SwitchEvent& event) { PublishSwitch(event); });
    m_automation->OnRuleActed([](const RuleRequest& request) {
        Log(LogLevel::Info, "outlet %d switched %s: %s", request.outlet, request.on ? "on" : "off",
            std::string(SwitchCauseName(request.cause)).c_str());
    });
}

// ---- the loop

int Bridge::Round() {
    // Returns the milliseconds the loop may sleep. The part up to the m_controllerWaits check also
    // runs inside a controller wait, so publishing goes on there; the rest calls the controller
    // and must not.
    const int64_t now = NowMs();
    m_mqtt.RetryStart();
    m_readingsGate.Poll(now);
    m_statusGate.Poll(now);
    if (m_brokerUp && m_republish.Due(now)) {
        PublishEverything();
    }
    UpdateAvailability();
    int64_t due = std::min(m_readingsGate.NextDue(), m_statusGate.NextDue());
    // Counted only while the broker is up: a republish that is overdue but cannot be sent would
    // give a sleep of 0 and keep the loop spinning.
    if (m_brokerUp) {
        due = std::min(due, m_republish.NextDue());
    }
    if (m_controllerWaits > 0 || m_finished) {
        return MsUntil(due, now);  // inside one of the controller's waits: it is busy
    }
    if (m_stopRequested && !m_stopping) {
        Shutdown();
        return 0;
    }
    // Connecting comes before dispatching, so a waiting command meets a link made in this same
    // round.
    ConnectIfDue(now);
    Dispatch();
    m_controller.EvaluateRules();
    if (now >= m_nextEnergyAt) {
        // Set from the present, not by adding to the old time, so a long delay causes one
        // publication and no burst to catch up. Set before the call, a failure also waits a full
        // interval.
        m_nextEnergyAt = now + m_options.energyIntervalMs;
        PublishEnergy();
    }
    if (m_stateDirty && now - m_stateDirtyAt >= kStateSaveDelayMs) {
        SaveStateSoon();  // the disk's flushes on the writer's thread: no command waits for them
    }
    // What comes due by itself, without a task to wake the loop.
    due = std::min({due, now + kRulesIntervalMs, m_nextEnergyAt});
    // Without this the loop could sleep past the next attempt, as a missing device sends no report
    // to wake it.
    if (m_controller.State() == Connection::NotConnected) {
        due = std::min(due, m_lastConnectAttempt + kConnectRetryMs);
    }
    if (m_stateDirty) {
        due = std::min(due, m_stateDirtyAt + kStateSaveDelayMs);
    }
    // Reads the clock again because the work above may have taken a while: due at 2000 from a
    // round begun at 1000 that took 300 ms leaves 700 to sleep, not 1000.
    return MsUntil(due, NowMs());
}

void Bridge::ConnectIfDue(int64_t now) {
    if (m_controller.State() != Connection::NotConnected ||
        now - m_lastConnectAttempt < kConnectRetryMs) {
        return;
    }
    m_lastConnectAttempt = now;
    m_controller.OnConnect();
    if (m_controller.State() == Connection::Connected) {
        // A connection ends the silence about repeats, so the next loss is logged even in the same
        // words.
        m_lastNotice.clear();
        Log(LogLevel::Info, "device identified on %s", m_options.devicePath.c_str());
        NoteDeviceIdentity();
        NoteStatusChange();
    }
    // Stamped again so that the retry interval runs from the end of the attempt; one longer than
    // the interval would otherwise be due again at once.
    m_lastConnectAttempt = NowMs();
}

void Bridge::Dispatch() {
    // Works on the snapshot and calls back only when a change has to be sent. Cause::Mqtt marks it
    // as coming from a command, not a rule.
    const Dispatched done = DispatchCommands(
        m_commands, m_controller.Snapshot(),
        [this](int32_t pattern) { return m_controller.Change(StatesOf(pattern), Cause::Mqtt); });
    switch (done.event) {
        case DispatchEvent::Nothing:
            // Leaves without a status update, since no command was taken and the counters are the
            // same.
            return;
        case DispatchEvent::NoDevice:
            Log(LogLevel::Warning, "outlet command refused: no device connected");
            break;
        case DispatchEvent::NoAnswer:
            Log(LogLevel::Warning, "outlet command refused: the device does not answer");
            break;
        case DispatchEvent::FailedOffKept:
            Log(LogLevel::Warning,
                "outlet command failed: the device does not answer; its switch-offs are kept");
            break;
        case DispatchEvent::Given:
            // Kept until ChangeEnded brings the record with this ticket, which settles the
            // commands behind it.
            m_awaiting = done.ticket;
            break;
        case DispatchEvent::AlreadyThere:
        case DispatchEvent::Failed:
            break;
    }
    NoteStatusChange();
}

void Bridge::Shutdown() {
    // Set first, because the calls below depend on it: availability turns offline, the remembered
    // pattern freezes and new commands are rejected.
    m_stopping = true;
    m_commands.RejectWaiting();
    UpdateAvailability();
    m_retriesLeft = kExitRetries;
    // Read before the exit changes the state. With no device there is nothing to confirm, and the
    // exit code stays as it is.
    const bool linked = m_controller.State() != Connection::NotConnected;
    // The Windows program's Exit: the settings saved, then every outlet
    // switched off and the device's answer awaited.
    m_controller.PrepareExit(0);
    m_controller.StopWorker();
    m_loop.RunPending();  // the worker's last reports: the switch-off's answer
    // After the pending tasks, or the answer to the switch-off could be lost.
    m_events->Detach();
    const StripSnapshot last = m_controller.Snapshot();
    if (linked) {
        // Needs all three: the exit ran to its end, the device confirmed every outlet off, and no
        // change is still waiting.
        if (m_exitDone && last.confirmedMask == 0 && last.pendingMask == 0) {
            Log(LogLevel::Info, "every outlet is off, confirmed by the device");
        } else {
            Log(LogLevel::Error, "the device did not confirm that every outlet is off");
            m_exitCode = 1;
        }
    }
    m_ledger->Close();
    PublishEnergy();
    NoteStatusChange();
    // A time one interval ahead releases a status the gate still holds; no later round would send
    // it before the broker client stops.
    m_statusGate.Poll(NowMs() + kStatusIntervalMs);
    // Last of the broker's work, so everything published above gets up to two seconds to leave.
    m_mqtt.Stop(kBrokerStopWaitMs);
    // Ends RunUntil in Run, which then returns the exit code.
    m_finished = true;
}

}  // namespace mxt::mqtt

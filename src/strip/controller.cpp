#include "strip/controller.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <future>
#include <system_error>
#include <utility>

#include "common/decimal.h"
#include "common/start_trace.h"
#include "common/tick_clock.h"
#include "device/protocol.h"
#include "energy/energy_clock.h"

namespace mxt {
namespace {

// The longest the window waits for the worker to let go of the port: one
// re-identification (1000 ms) and one set-outlets exchange (1000 ms), with
// the discards before their writes.
constexpr int kPortLockWaitMs = 5000;
constexpr int32_t kAllOutlets = (1 << kOutletCount) - 1;
// A reading that changes nothing wakes the front-end at most this often
// (the energy ledger, the rules and the MQTT rhythm still see the strip
// every second; the ledger counts gaps up to five seconds).
constexpr int32_t kSteadyReadingsWakeMs = 1000;

}  // namespace

int32_t MaskOf(const std::array<int32_t, kOutletCount>& states) {
    int32_t mask = 0;
    for (int i = 0; i < kOutletCount; ++i) {
        mask |= states[static_cast<size_t>(i)] != 0 ? 1 << i : 0;
    }
    return mask;
}

std::array<int32_t, kOutletCount> StatesOf(int32_t mask) {
    std::array<int32_t, kOutletCount> states{};
    for (int i = 0; i < kOutletCount; ++i) {
        states[static_cast<size_t>(i)] = (mask >> i) & 1;
    }
    return states;
}

// One report of the worker, with what it had just stored when it reported
// (it is the only writer of these fields and reports right after storing
// them), so the strip learns the exact pattern an outcome or a returning
// link is about, whatever happened since.
struct Controller::Report {
    enum Kind { Readings, SetFinished, Link } kind = Readings;
    SetOutcome outcome = SetNotSent;
    int32_t mask = -1;
    uint32_t served = 0;
    int32_t link = kLinkDown;
};

// The worker's IWorkerEvents: queues each report for DeliverReports and
// then tells the front-end's events, which only wake its thread.
//
// For a front-end that asks for it (SetQuietSteady), a reading that leaves
// the table as it was (the same watts, cost and alarm as at the last wake)
// wakes nobody unless a send waits for the device's next answer
// (SetEveryReading) or a second has passed: each wake is a message on the
// window's thread, five a second for nothing while the loads are steady.
// Its report waits in the queue and is taken with the next one.
class Controller::Reports final : public IWorkerEvents {
public:
    explicit Reports(const WorkerShared& shared) : m_shared(shared) {}

    void ReadingsChanged() override {
        Push(Report{});
        if (forward && WakeForReading()) {
            forward->ReadingsChanged();
        }
    }
    void OutletSetFinished(SetOutcome outcome) override {
        Report report;
        report.kind = Report::SetFinished;
        report.outcome = outcome;
        report.mask = m_shared.m_setMask.load();
        report.served = m_shared.m_setsServed.load();
        Push(report);
        if (forward) {
            forward->OutletSetFinished(outcome);
        }
    }
    void LinkChanged() override {
        m_wokenOnce = false;  // the first reading of the link as it is now wakes
        Report report;
        report.kind = Report::Link;
        report.link = m_shared.m_link.load();
        report.mask = m_shared.m_setMask.load();
        Push(report);
        if (forward) {
            forward->LinkChanged();
        }
    }

    bool Take(Report& report) {
        std::lock_guard<std::mutex> hold(m_lock);
        if (m_queue.empty()) {
            return false;
        }
        report = m_queue.front();
        m_queue.pop_front();
        return true;
    }

    // Set by the strip (window's thread) while every reading must reach it
    // at once: a send the strip did not confirm waits for its next answer.
    void SetEveryReading(bool every) { m_everyReading = every; }
    // Set before the worker starts.
    void SetQuietSteady(bool quiet) { m_quietSteady = quiet; }

    std::shared_ptr<IWorkerEvents> forward;  // set before the worker starts

private:
    void Push(const Report& report) {
        std::lock_guard<std::mutex> hold(m_lock);
        if (report.kind == Report::Readings && !m_queue.empty() &&
            m_queue.back().kind == Report::Readings) {
            return;  // one waiting readings report stands for both
        }
        m_queue.push_back(report);
    }

    // On the worker's thread, the only one that calls ReadingsChanged.
    bool WakeForReading() {
        const OutletReadings& r = m_shared.m_readings;
        bool changed = false;
        for (int i = 0; i < kOutletCount; ++i) {
            const std::array<int32_t, 3> now{r.power[i].load(), r.cost[i].load(),
                                             r.alarm[i].load()};
            changed |= now != m_atWake[static_cast<size_t>(i)];
            m_atWake[static_cast<size_t>(i)] = now;
        }
        const uint32_t tick = TickCount();
        if (m_quietSteady && !changed && !m_everyReading && m_wokenOnce &&
            TicksSince(m_wokeAt, tick) < kSteadyReadingsWakeMs) {
            return false;
        }
        m_wokenOnce = true;
        m_wokeAt = tick;
        return true;
    }

    const WorkerShared& m_shared;
    std::mutex m_lock;
    std::deque<Report> m_queue;
    std::atomic<bool> m_everyReading{false};
    std::atomic<bool> m_quietSteady{false};
    std::array<std::array<int32_t, 3>, kOutletCount> m_atWake{};
    bool m_wokenOnce = false;
    uint32_t m_wokeAt = 0;
};

// The one guard of the strip's entries. Every public entry holds one; while
// a wait of the strip (or a box, which is a wait of the window) runs, the
// entries that arrive from the window's message loop find Busy() and refuse
// or ignore, and an exit asked meanwhile is kept and carried out here, when
// the outermost entry ends.
class Controller::Entry {
public:
    explicit Entry(Controller& c) : m_c(c) { ++m_c.m_entries; }
    ~Entry() {
        if (--m_c.m_entries == 0 && m_c.m_exitAsked >= 0) {
            const int flag = std::exchange(m_c.m_exitAsked, -1);
            Entry again(m_c);
            m_c.RunExit(flag);
        }
        if (m_c.m_entries == 0) {
            m_c.m_reports->SetEveryReading(m_c.AwaitsAnswer());
        }
    }
    Entry(const Entry&) = delete;
    Entry& operator=(const Entry&) = delete;

private:
    Controller& m_c;
};

namespace {

// Counts a wait (or a box) for the lifetime of a scope.
class WaitScope {
public:
    explicit WaitScope(int& waits) : m_waits(waits) { ++m_waits; }
    ~WaitScope() { --m_waits; }
    WaitScope(const WaitScope&) = delete;
    WaitScope& operator=(const WaitScope&) = delete;

private:
    int& m_waits;
};

}  // namespace

Controller::Controller(StripHost& host, StripDisplay* display)
    : m_host(host),
      m_display(display),
      m_shared(std::make_shared<WorkerShared>()),
      m_reports(std::make_shared<Reports>(*m_shared)),
      m_tickets(std::make_shared<TicketBook>()) {}

Controller::~Controller() {
    // A worker still running keeps its own reference; the port is closed here
    // only under the exchange lock, never under a running exchange.
    std::lock_guard<std::mutex> lock(m_shared->m_portLock);
    m_shared->m_port.Close();
}

void Controller::SetOutletStates(const int32_t states[kOutletCount]) {
    for (int i = 0; i < kOutletCount; ++i) {
        m_shared->m_outlet[i] = states[i] != 0 ? 1 : 0;
    }
}

void Controller::SetAlarmValues(int32_t alarmOn, int32_t alarmWatts, int32_t unitPrice) {
    m_shared->m_alarmOn = alarmOn;
    m_shared->m_alarmWatts = alarmWatts;
    m_shared->m_unitPrice = unitPrice;
}

AlarmValues Controller::Alarm() const {
    return AlarmValues{m_shared->m_alarmOn.load(), m_shared->m_alarmWatts.load(),
                       m_shared->m_unitPrice.load(), m_shared->m_alarmSound.load()};
}

std::array<int32_t, kOutletCount> Controller::RestoreStates() const {
    return m_exitStatesTaken ? m_exitStates : StatesOf(Commanded());
}

int32_t Controller::Commanded() const {
    int32_t mask = 0;
    for (int i = 0; i < kOutletCount; ++i) {
        mask |= m_shared->m_outlet[i].load() != 0 ? 1 << i : 0;
    }
    return mask;
}

void Controller::Command(int32_t mask) {
    for (int i = 0; i < kOutletCount; ++i) {
        m_shared->m_outlet[i] = (mask >> i) & 1;
    }
}

bool Controller::Pending() const {
    return !m_workerFailed && (m_requestOut || m_shared->m_updateState.load() != Idle);
}

bool Controller::StartWorker(std::shared_ptr<IWorkerEvents> events,
                             std::shared_ptr<IAlarmPlayer> alarm, WorkerStarter start) {
    Entry entry(*this);
    // m_updateState is left alone: a request made by the start-up connection
    // waits there and is the worker's first job.
    m_shared->m_workerStop = kWorkerRun;
    m_reports->forward = std::move(events);
    m_shared->events = m_reports;
    m_shared->alarm = std::move(alarm);
    m_workerRunning = start(m_shared);
    m_workerFailed = !m_workerRunning;
    if (m_workerFailed && m_requestOut) {
        // The start-up connection's request has no worker to serve it: the
        // restored states go to the device from here.
        m_shared->m_updateState = Idle;
        m_requestOut = false;
        std::vector<Ticket> tickets = std::move(m_inFlight.tickets);
        const int32_t mask = Commanded();
        OnSetFinishedHere(SendFromHere(), mask, tickets);
    }
    return m_workerRunning;
}

void Controller::QuietSteadyReadings(bool quiet) {
    m_reports->SetQuietSteady(quiet);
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
        WaitScope waiting(m_waits);
        m_host.WaitResponsive([&lock] { return lock.try_lock(); }, kPortLockWaitMs);
        if (!lock.owns_lock()) {
            lock.lock();
        }
    }
    return lock;
}

void Controller::RunBesideTheWindow(const std::function<void()>& work) {
    std::future<void> done;
    try {
        done = std::async(std::launch::async, [this, &work] {
            work();
            m_host.WakeWaiting();  // the window takes the result at once
        });
    } catch (const std::system_error&) {
        work();  // no thread to be had: the window waits this once
        return;
    }
    WaitScope waiting(m_waits);
    while (!m_host.WaitResponsive(
        [&done] { return done.wait_for(std::chrono::seconds(0)) == std::future_status::ready; },
        kPortLockWaitMs)) {
    }
    done.get();
}

void Controller::Tell(Notice notice, const NoticeDetail& detail) {
    // A box is a message loop of its own: no entry runs inside it.
    WaitScope box(m_waits);
    m_host.Notify(notice, detail);
}

void Controller::CloseLine() {
    const auto lock = LockPort();
    m_shared->m_port.SetLines(0, 0);
    m_shared->m_port.Close();
}

int Controller::ConnectSelectedPort() {
    Entry entry(*this);
    m_host.ReadChecks(m_autoSet, m_endMessage);
    const int port = m_host.GetSelectedPort();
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
    ReleaseConnection(Release::PortChange);
    if (port <= 0) {
        // The picker names no port: there is nothing to connect to.
        if (m_display != nullptr) {
            m_display->SelectPort(port);
            m_display->WriteChecks(m_autoSet, m_endMessage);
        }
        m_host.SettingsChanged();
        return 0;
    }

    // Opening and identifying take up to a second with a silent device: done
    // beside the window's thread, which keeps handling its messages (and
    // refuses every entry) meanwhile.
    bool opened = false;
    bool identified = false;
    std::string identity;
    const auto attempt = [this, port, &opened, &identified, &identity] {
        std::lock_guard<std::mutex> lock(m_shared->m_portLock);
        CCommPort& line = m_shared->m_port;
        opened = line.Open(DeviceLineParams(port)) != 0;
        if (opened) {
            TraceStartStep("port opened");
            line.SetLines(1, 1);
            identified = IdentifyDevice(line, &identity) == 1;
            TraceStartStep("identity answered");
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
        m_deviceIdentity = identity;
        m_currentPort = port;
        m_lastGoodPort = port;
        m_shared->m_portNumber = port;
        m_shared->m_link = kLinkUp;
        m_connection = Connection::Connected;
        m_confirmed = -1;
        if (m_rules != nullptr) {
            // A tripped outlet stays off until a person switches it on.
            const int32_t allowed = m_rules->FilterRestore(Commanded());
            if (allowed != Commanded()) {
                Command(allowed);
                m_host.SettingsChanged();
            }
        }
        // Every kind of connection sends the commanded states, so the menu's
        // check marks describe the device from here on.
        const Ticket ticket = m_tickets->Issue(
            m_workerRunning || m_workerFailed ? Cause::Reconnect : Cause::RestoreAtStart,
            Commanded());
        if (!Send({ticket})) {
            Settle(ticket, ChangeOutcome::Refused);
            Tell(Notice::ChangeBusy, {});
        }
        return 1;
    }
    if (opened) {
        Tell(Notice::DeviceMissing, {port, 0, 0});
        return 0;
    }
    Tell(Notice::PortOpenFailed, {port, 0, 0});
    // The picker goes back to the port of the last link (or the first item).
    if (m_display != nullptr) {
        m_display->SelectPort(m_lastGoodPort);
        m_display->WriteChecks(m_autoSet, m_endMessage);
    }
    m_host.SettingsChanged();
    return 0;
}

void Controller::ReleaseConnection(Release release) {
    if (m_connection == Connection::NotConnected) {
        return;
    }
    // From the first all-off until the port is closed, the warning included,
    // no change is accepted from anyone.
    const bool wasReleasing = std::exchange(m_releasing, true);
    while (!SwitchOffAndWait(kServeWaitMs)) {
        WaitScope box(m_waits);
        if (!m_host.AskRetry(release)) {
            break;
        }
    }
    m_host.SettingsChanged();  // every outlet is commanded off now
    if (m_display != nullptr) {
        m_display->UpdateMenuChecks();
    }
    m_shared->m_link = kLinkDown;
    CloseLine();
    m_shared->m_hold = 0;
    WakePollWorker(*m_shared);
    m_currentPort = -1;
    if (m_connection != Connection::Exiting) {
        m_connection = Connection::NotConnected;
    }
    // Whatever waited for this strip ends with it; a request still with the
    // worker speaks of the old link (the user has been told already).
    if (m_requestOut) {
        m_requestOut = false;
        SettleAll(m_inFlight.tickets, ChangeOutcome::Failed);
    }
    // (A kept switch-off the all-off covered has ended confirmed already.)
    for (const auto& waiting : m_waitingTickets) {
        Settle(waiting.first, ChangeOutcome::Failed);
    }
    m_waitingTickets.clear();
    m_confirmed = -1;
    m_offsKept = 0;
    m_uncertain = 0;
    m_resendDue = false;
    m_releasing = wasReleasing;
    ShowConnectionState();  // shown at once, before any box of what follows
}

bool Controller::SwitchOffAndWait(int timeoutMs) {
    m_offsKept |= Commanded();
    Command(0);
    const Cause cause = m_connection != Connection::Exiting ? Cause::Release
                        : m_exitFlag == 1                   ? Cause::EndOfSession
                                                            : Cause::Exit;
    const Ticket ticket = m_tickets->Issue(cause, 0);
    if (!m_workerRunning) {
        const SetOutcome outcome = SendFromHere();
        std::vector<Ticket> tickets{ticket};
        OnSetFinishedHere(outcome, 0, tickets);
        return outcome == SetAccepted;
    }
    WaitScope waiting(m_waits);
    // No polling and no retries from here: the line is free for the answer
    // and, once it is in, for closing.
    m_shared->m_hold = 1;
    const uint32_t start = TickCount();
    // An earlier request may have been built before the outlets were
    // cleared: it is served first, then the all-off goes out. The worker's
    // reports are taken in while waiting (no other entry runs meanwhile).
    const bool idle = m_host.WaitResponsive(
        [this] {
            DeliverReports();
            return !Pending();
        },
        timeoutMs);
    if (!idle || !Send({ticket})) {
        Settle(ticket, ChangeOutcome::Failed);
        return false;
    }
    const int left = timeoutMs - TicksSince(start, TickCount());
    if (left > 0) {
        m_host.WaitResponsive(
            [this, ticket] {
                DeliverReports();
                return OutcomeOf(ticket) != ChangeOutcome::Pending;
            },
            left);
    }
    // Not answered in time: still with the worker, it ends as it reports.
    return OutcomeOf(ticket) == ChangeOutcome::Confirmed;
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

bool Controller::Send(std::vector<Ticket> tickets) {
    if (m_workerFailed) {
        const int32_t mask = Commanded();
        OnSetFinishedHere(SendFromHere(), mask, tickets);
        return true;
    }
    if (Pending()) {
        return false;
    }
    m_inFlight.serial = m_shared->m_setsServed.load() + 1;
    m_inFlight.tickets = std::move(tickets);
    m_requestOut = true;
    // Before the worker runs (the start's connection) nobody can take the
    // request yet: it waits in the shared state as the worker's first job,
    // and the start goes on without the hand-over's wait.
    const bool asked =
        m_workerRunning ? mxt::RequestOutletUpdate(*m_shared) : mxt::PostOutletRequest(*m_shared);
    if (!asked) {
        m_requestOut = false;
        return false;
    }
    return true;
}

void Controller::DeliverReports() {
    Entry entry(*this);
    Report report;
    while (m_reports->Take(report)) {
        switch (report.kind) {
            case Report::Readings:
                UpdateBandPrice();
                RefreshReadings();
                FeedReadings();
                SendKeptChanges(true);
                break;
            case Report::SetFinished:
                OnSetFinished(report.outcome, report.mask, report.served);
                break;
            case Report::Link:
                OnLinkChanged(report.link, report.mask);
                FeedReadings();
                break;
        }
    }
    EvaluateRules();
}

void Controller::EvaluateRules() {
    // Only from the outermost entry: the rules' own changes are entries too.
    if (m_rules == nullptr || m_entries > 1 || Busy()) {
        return;
    }
    Entry entry(*this);
    m_rules->Evaluate();
}

void Controller::OnSetFinished(SetOutcome outcome, int32_t mask, uint32_t served) {
    if (!m_requestOut || served != m_inFlight.serial) {
        return;  // not a request of this link (one from before a release)
    }
    m_requestOut = false;
    std::vector<Ticket> tickets = std::move(m_inFlight.tickets);
    OnSetFinishedHere(outcome, mask, tickets);
}

void Controller::OnSetFinishedHere(SetOutcome outcome, int32_t mask, std::vector<Ticket>& tickets) {
    if (outcome == SetAccepted) {
        Confirm(mask);
        for (const Ticket ticket : tickets) {
            Settle(ticket, m_tickets->Look(ticket).askedMask == mask ? ChangeOutcome::Confirmed
                                                                     : ChangeOutcome::Overtaken);
        }
        SendKeptChanges(true);
        return;
    }
    SettleAll(tickets, ChangeOutcome::Failed);
    if (outcome != SetNotSent) {
        // It may have switched, or not: the outlets it named are uncertain
        // until the strip confirms again.
        m_uncertain |= mask ^ std::max(m_confirmed, 0);
    }
    DropUnconfirmed();
    if (outcome != SetNotSent && !Busy()) {
        Tell(Notice::ChangeNotConfirmed, {});
    }
}

void Controller::DropUnconfirmed() {
    // What was not confirmed is not commanded either: the confirmed states
    // minus every switch-off asked since, sent again once the strip answers.
    const int32_t commanded = std::max(m_confirmed, 0) & ~m_offsKept;
    if (commanded != Commanded()) {
        Command(commanded);
        m_host.SettingsChanged();
        if (m_display != nullptr && m_connection != Connection::Exiting) {
            m_display->UpdateMenuChecks();
        }
    }
    m_resendDue = true;
}

void Controller::Confirm(int32_t mask) {
    if (mask < 0) {
        return;
    }
    m_confirmed = mask;
    m_offsKept &= mask;
    m_uncertain = 0;
    m_resendDue = false;
    for (auto it = m_waitingTickets.begin(); it != m_waitingTickets.end();) {
        if ((it->second & mask) == 0) {
            Settle(it->first, ChangeOutcome::Confirmed);
            it = m_waitingTickets.erase(it);
        } else {
            ++it;
        }
    }
}

bool Controller::AwaitsAnswer() const {
    // What SendKeptChanges acts on at the strip's next answer.
    return m_resendDue || Pending() || (m_confirmed >= 0 && Commanded() != m_confirmed);
}

void Controller::SendKeptChanges(bool stripAnswered) {
    if (Busy() || m_connection != Connection::Connected || Pending()) {
        return;
    }
    const bool differs = m_confirmed >= 0 && Commanded() != m_confirmed;
    if (m_resendDue ? !stripAnswered : !differs) {
        return;
    }
    Send({m_tickets->Issue(Cause::Reconnect, Commanded())});
}

void Controller::Settle(Ticket ticket, ChangeOutcome outcome) {
    ChangeRecord ended;
    if (!m_tickets->Settle(ticket, outcome, m_confirmed, ended)) {
        return;
    }
    if (m_rules != nullptr) {
        m_rules->ChangeEnded(ended);
    }
    if (m_observer != nullptr) {
        m_observer->ChangeEnded(ended);
    }
}

void Controller::SettleAll(std::vector<Ticket>& tickets, ChangeOutcome outcome) {
    for (const Ticket ticket : tickets) {
        Settle(ticket, outcome);
    }
    tickets.clear();
}

ChangeOutcome Controller::OutcomeOf(Ticket ticket) const {
    return m_tickets->Look(ticket).outcome;
}

void Controller::ShowConnectionState() {
    const bool connected = m_connection == Connection::Connected;
    if (m_display != nullptr) {
        m_display->PaintConnectionButtons(connected ? kColourGreen : m_faceColour,
                                          connected ? m_faceColour : kColourGreen);
    }
    m_connected = connected ? 1 : 0;
    m_disconnected = connected ? 0 : 1;
    UpdateTrayState();
    FeedReadings();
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
        if (m_display != nullptr) {
            m_display->ShowTrayState(state);
        }
    }
}

void Controller::FeedReadings() {
    if (!m_readingsSink) {
        return;
    }
    const StripSnapshot snapshot = Snapshot();
    std::array<int32_t, kOutletCount> watts{};
    for (int i = 0; i < kOutletCount; ++i) {
        watts[static_cast<size_t>(i)] = snapshot.Watts(i);
    }
    m_readingsSink(watts, snapshot.unitPrice);
}

StripSnapshot Controller::Snapshot() const {
    StripSnapshot s;
    s.connection = m_connection;
    s.port = m_currentPort;
    s.commandedMask = Commanded();
    s.confirmedMask = m_confirmed;
    const int32_t differs = m_confirmed < 0 ? kAllOutlets : (s.commandedMask ^ m_confirmed);
    s.pendingMask = m_connection == Connection::NotConnected ? 0 : (differs | m_uncertain);
    s.changing = Pending();
    s.releasing = m_releasing || m_connection == Connection::Exiting;
    s.unitPrice = m_shared->m_unitPrice.load();
    const OutletReadings& r = m_shared->m_readings;
    // Readings only while the link is up: none is shown as if live.
    const bool live = m_connection == Connection::Connected;
    for (int i = 0; i < kOutletCount; ++i) {
        const int32_t watts = r.power[i].load();
        if (live && watts != kNoReading) {
            s.readings[static_cast<size_t>(i)] =
                OutletReading{watts, r.cost[i].load(), r.alarm[i].load() != 0};
        }
    }
    return s;
}

bool Controller::StartupConnect(bool settingsSavedBefore) {
    Entry entry(*this);
    if (m_display != nullptr) {
        m_display->PaintConnectionButtons(m_faceColour, m_faceColour);
    }
    if (settingsSavedBefore) {
        ConnectSelectedPort();
    }
    ShowConnectionState();
    return m_connection == Connection::Connected;
}

void Controller::OnConnect() {
    Entry entry(*this);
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
    Entry entry(*this);
    if (Busy() || m_connection == Connection::NotConnected) {
        return;
    }
    ReleaseConnection(Release::Disconnect);
    ShowConnectionState();
}

void Controller::OnPortSelected() {
    Entry entry(*this);
    if (Busy()) {
        return;
    }
    ConnectSelectedPort();
    ShowConnectionState();
}

void Controller::OnCloseButtonConnectStep() {
    Entry entry(*this);
    if (Busy() || m_connection != Connection::NotConnected || m_currentPort != -1) {
        return;
    }
    ConnectSelectedPort();
    ShowConnectionState();
}

void Controller::OnOutletCommand(int n) {
    Entry entry(*this);
    if (n < 1 || n > kOutletCount) {
        return;
    }
    std::array<int32_t, kOutletCount> states = StatesOf(Commanded());
    int32_t& state = states[static_cast<size_t>(n - 1)];
    state = state == 0 ? 1 : 0;
    const ChangeResult result = Change(states, Cause::Menu);
    switch (result.refusal) {
        case Refusal::None:
            break;
        case Refusal::LinkLost:
            Tell(result.offKept ? Notice::OffKept : Notice::NoConnection, {});
            break;
        case Refusal::NotConnected:
            Tell(Notice::NoConnection, {});
            break;
        case Refusal::Pending:
            Tell(Notice::ChangeBusy, {});
            break;
        case Refusal::Waiting:
        case Refusal::Exiting:
            break;  // the program is waiting for the device: clicks are ignored
    }
}

ChangeResult Controller::Change(const std::array<int32_t, kOutletCount>& states, Cause cause) {
    Entry entry(*this);
    if (m_requestOut && m_shared->m_updateState.load() == Idle && !Busy()) {
        // The worker has answered; its report has not been taken in yet.
        DeliverReports();
    }
    ChangeResult result;
    const int32_t current = Commanded();
    const int32_t wanted = MaskOf(states);
    result.commandedMask = current;
    const auto refuse = [&](Refusal refusal) {
        result.refusal = refusal;
        Settle(m_tickets->Issue(cause, wanted), ChangeOutcome::Refused);
        return result;
    };
    if (m_connection == Connection::Exiting) {
        return refuse(Refusal::Exiting);
    }
    if (Busy()) {
        return refuse(Refusal::Waiting);
    }
    if (m_connection == Connection::NotConnected) {
        return refuse(Refusal::NotConnected);
    }
    if (Pending()) {
        // Refused before anything changes: the check marks keep showing what
        // was last sent.
        return refuse(Refusal::Pending);
    }
    const int32_t offs = current & ~wanted;
    if (m_connection == Connection::LinkLost) {
        // Off always wins: a switch-off is kept and goes out first when the
        // strip answers; an ON waits for nobody.
        if (offs == 0) {
            return refuse(Refusal::LinkLost);
        }
        result.refusal = Refusal::LinkLost;
        result.offKept = true;
        Command(current & ~offs);
        m_offsKept |= offs;
        result.commandedMask = Commanded();
        result.ticket = m_tickets->Issue(cause, result.commandedMask);
        m_waitingTickets.emplace_back(result.ticket, offs);
        m_host.SettingsChanged();
        if (m_display != nullptr) {
            m_display->UpdateMenuChecks();
        }
        return result;
    }
    Command(wanted);
    m_offsKept |= offs;
    result.commandedMask = wanted;
    m_host.SettingsChanged();
    if (m_display != nullptr) {
        m_display->UpdateMenuChecks();
    }
    result.ticket = m_tickets->Issue(cause, wanted);
    if (!Send({result.ticket})) {
        Settle(result.ticket, ChangeOutcome::Refused);
        DropUnconfirmed();
        result.refusal = Refusal::Pending;
    }
    return result;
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
            if (m_display != nullptr) {
                m_display->SetPowerText(i, blank ? "" : std::to_string(power));
            }
            changed = true;
        }
        if (cost != r.shownCost[i] || blank != wasBlank) {
            r.shownCost[i] = cost;
            char text[32] = "";
            if (!blank) {
                std::snprintf(text, sizeof text, "%.1f", cost / 10.0);
            }
            if (m_display != nullptr) {
                m_display->SetCostText(i, text);
            }
            changed = true;
        }
        if (alarm != r.shownAlarm[i]) {
            r.shownAlarm[i] = alarm;
            if (m_display != nullptr) {
                m_display->SetPowerColour(i, alarm != 0 ? kColourRed : m_faceColour);
            }
            if (alarm != 0) {
                // Once as the outlet goes into alarm, not at every reading.
                m_host.Notify(Notice::AlarmStarted, {0, i + 1, power});
            }
        }
        if (changed && m_display != nullptr) {
            m_display->UpdateChart(i, blank ? 0 : power, blank ? 0 : cost);
        }
    }
    UpdateTrayState();
}

void Controller::OnLinkChanged(int32_t link, int32_t mask) {
    if (link == kLinkUp) {
        // The worker takes the link up only once the device accepted the
        // commanded states: confirmed.
        Confirm(mask);
    }
    if (Busy()) {
        return;  // a switch-off in progress ends the link anyway
    }
    if (link == kLinkLost && m_connection == Connection::Connected) {
        m_connection = Connection::LinkLost;
        ShowConnectionState();
        RefreshReadings();  // the worker marked every outlet unread
        m_host.Notify(Notice::LinkLost, {});
    } else if (link == kLinkUp && m_connection == Connection::LinkLost) {
        m_connection = Connection::Connected;
        ShowConnectionState();
        m_host.Notify(Notice::LinkBack, {});
        SendKeptChanges(true);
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

void Controller::SetTariff(Tariff tariff) {
    m_tariff = std::move(tariff);
    UpdateBandPrice();
}

// The worker prices its next reading at the band of the hour now.
void Controller::UpdateBandPrice() {
    if (m_tariff.bands.empty() && m_bandInForce < 0) {
        return;  // no tariff: the unit price, as it always was
    }
    const HourKey hour = m_hourNow ? m_hourNow() : HourKeyOf(PlatformLocalNow());
    m_bandInForce = BandIndexAt(m_tariff, hour);
    m_shared->m_bandPrice = m_bandInForce < 0
                                ? kNoBandPrice
                                : m_tariff.bands[static_cast<size_t>(m_bandInForce)].yenPerKwh;
}

void Controller::PrepareExit(int flag) {
    Entry entry(*this);
    if (m_connection == Connection::Exiting || m_exitAsked >= 0) {
        return;  // never doubled
    }
    if (!m_exitStatesTaken) {
        // What the next start restores: the states commanded as the exit
        // was asked, whatever the wait it waits for does to them.
        m_exitStates = StatesOf(Commanded());
        m_exitStatesTaken = true;
    }
    if (Busy()) {
        m_exitAsked = flag;  // carried out when the entry that waits ends
        return;
    }
    RunExit(flag);
}

void Controller::RunExit(int flag) {
    const Connection before = m_connection;
    const bool linked = before == Connection::Connected || before == Connection::LinkLost;
    m_connection = Connection::Exiting;
    m_exitFlag = flag;
    // The settings are written first, with the outlet states in force, so the
    // next start can restore them.
    m_host.ReadChecks(m_autoSet, m_endMessage);
    m_host.SaveSettings(flag);
    if (m_display != nullptr) {
        m_display->RemoveTrayIcon();
    }
    if (flag == 0) {
        if (!linked) {
            Command(0);  // no device to tell
        } else {
            m_releasing = true;
            while (!SwitchOffAndWait(kServeWaitMs)) {
                WaitScope box(m_waits);
                if (!m_host.AskRetry(Release::Exit)) {
                    break;
                }
            }
            m_releasing = false;
        }
        m_host.ExitDone(0);
        return;
    }
    if (m_endMessage == 0 || Commanded() == 0) {
        // Nothing done: the program runs on until Windows ends it.
        m_connection = before;
        m_exitStatesTaken = false;
        return;
    }
    bool switchOff = m_osCode == 6;
    if (!switchOff) {
        WaitScope box(m_waits);
        switchOff = m_host.AskSwitchOff();
    }
    if (switchOff) {
        if (linked) {
            // No one is there to answer a warning: retry while the time
            // Windows gives lasts, and say why the shutdown waits.
            m_releasing = true;
            if (m_display != nullptr) {
                m_display->SetShutdownBlocked(true);
            }
            const uint32_t start = TickCount();
            for (;;) {
                const int left = kSessionEndBudgetMs - TicksSince(start, TickCount());
                if (left <= 0 || SwitchOffAndWait(std::min(left, kServeWaitMs))) {
                    break;
                }
            }
            if (m_display != nullptr) {
                m_display->SetShutdownBlocked(false);
            }
            m_releasing = false;
        } else {
            Command(0);
        }
    }
    m_host.ExitDone(1);
}

}  // namespace mxt

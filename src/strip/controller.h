// The strip's one owner, free of any window: the worker's shared state, the
// connection state machine, the outlet masks (commanded, confirmed,
// pending) and the rules of switching. Every front-end (the main dialog, the
// control channel, the MQTT bridge) reaches the strip through three narrow
// seams: Snapshot(), notices as codes (StripHost::Notify), and Change(),
// which takes the new states with their cause and returns a ticket whose
// outcome the observer hook and the TicketBook tell.
//
// Everything here runs on one thread (the user-interface thread); the worker
// shares only WorkerShared and reports through DeliverReports, which the
// front-end calls on that thread whenever the worker has told it there are
// reports (its IWorkerEvents' calls are only a wake-up).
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
//   any -> Exiting              the exit procedure; nothing leaves it
//
// Rules of switching:
// - Off always wins. A switch-off asked while the strip is lost, while
//   another change is on its way, or one the strip did not confirm, is kept
//   in the commanded states and sent first when the strip answers. What is
//   re-sent at reconnection is the last confirmed states minus every outlet
//   asked off since.
// - An ON that was not confirmed is dropped: the commanded states return to
//   the confirmed ones (minus the kept switch-offs) and are sent again, so it
//   never comes true later by itself.
// - While the strip is being released (Disconnect, port change, Exit, end of
//   session), from the first all-off until the port is closed or kept, the
//   warning box included, no change is accepted and nothing but the all-off
//   is sent.
// - No wait runs another entry: while one of the strip's waits keeps the
//   window responsive, every entry is refused or ignored, and an exit asked
//   meanwhile is carried out once that wait's entry ends (see Entry).
#pragma once

#include <array>
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

#include "device/poll_worker.h"
#include "energy/energy_tariff.h"
#include "strip/strip_types.h"
#include "strip/ticket_book.h"

namespace mxt {

constexpr uint32_t kColourGreen = 0x0000FF00;
constexpr uint32_t kColourRed = 0x000000FF;

// What the tray icon shows at a glance: an outlet in alarm comes first.
enum class TrayState { NotConnected, Connected, LinkLost, Alarm };

// What the strip is being released for: the warning names what Cancel does.
enum class Release { Disconnect, PortChange, Exit };

// What the strip needs of every front-end.
class StripHost {
public:
    virtual ~StripHost() = default;
    // Tells the user (a box, a balloon, a log line: the front-end decides).
    virtual void Notify(Notice notice, const NoticeDetail& detail) = 0;
    // The end-of-session switch-off question: true to switch off.
    virtual bool AskSwitchOff() = 0;
    // The warning that outlets may still be on: true for Retry.
    virtual bool AskRetry(Release release) = 0;
    // Keeps the front-end responsive (its messages handled) until `done`
    // holds or `timeoutMs` has passed; `done` is looked at often. True when
    // done. The strip refuses every entry meanwhile.
    virtual bool WaitResponsive(const std::function<bool()>& done, int timeoutMs) = 0;
    // From any thread: a WaitResponsive under way looks at `done` again now
    // rather than at its next look.
    virtual void WakeWaiting() {}
    // The port to connect to: 0 when ports are listed but none is selected,
    // -1 when no port is listed.
    virtual int GetSelectedPort() = 0;
    // The two option check boxes (restore at start, ask at session end).
    virtual void ReadChecks(int32_t& autoSet, int32_t& endMessage) = 0;
    // A value the settings hold has changed here (an outlet state, the
    // port): saved soon.
    virtual void SettingsChanged() = 0;
    // The exit procedure's save, with RestoreStates(); `exitFlag` 0 for the
    // Exit command, 1 for the end of the session.
    virtual void SaveSettings(int exitFlag) = 0;
    // The exit procedure has ended (at once, or after the wait it was asked
    // during): the program ends now.
    virtual void ExitDone(int exitFlag) = 0;
};

// What the strip shows in a window, for a front-end that has one.
class StripDisplay {
public:
    virtual ~StripDisplay() = default;
    virtual void WriteChecks(int32_t autoSet, int32_t endMessage) = 0;
    virtual void SelectPort(int port) = 0;
    virtual void PaintConnectionButtons(uint32_t connectColour, uint32_t disconnectColour) = 0;
    virtual void UpdateMenuChecks() = 0;
    virtual void RemoveTrayIcon() = 0;
    virtual void ShowTrayState(TrayState state) = 0;
    // At the end of the session: whether the program holds the shutdown up
    // while it switches the outlets off.
    virtual void SetShutdownBlocked(bool blocked) = 0;
    // The readings panel: label texts, the watts label colour, one chart row.
    virtual void SetPowerText(int index, const std::string& text) = 0;
    virtual void SetCostText(int index, const std::string& text) = 0;
    virtual void SetPowerColour(int index, uint32_t colour) = 0;
    virtual void UpdateChart(int index, int32_t watts, int32_t costTenths) = 0;
};

// A window is both.
class ControllerView : public StripHost, public StripDisplay {};

struct AlarmValues {
    int32_t alarmOn = 0;
    int32_t alarmWatts = kDefaultAlarmWatts;
    int32_t unitPrice = kDefaultUnitPrice;
    int32_t sound = -1;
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

    explicit Controller(ControllerView& view) : Controller(view, &view) {}
    // `display` may be null: a front-end without a window.
    Controller(StripHost& host, StripDisplay* display);
    ~Controller();
    Controller(const Controller&) = delete;
    Controller& operator=(const Controller&) = delete;

    // For tests that play the worker; front-ends use the seams below.
    WorkerShared& Shared() { return *m_shared; }

    // The settings as loaded: outlet states and the alarm's values.
    void SetOutletStates(const int32_t states[kOutletCount]);
    void SetAlarmValues(int32_t alarmOn, int32_t alarmWatts, int32_t unitPrice);
    void SetAlarmSound(int32_t handle) { m_shared->m_alarmSound = handle; }
    AlarmValues Alarm() const;
    // The outlet states a save writes for the next start: those commanded,
    // or during the exit those commanded when it was asked.
    std::array<int32_t, kOutletCount> RestoreStates() const;

    // Worker lifetime. StartWorker returns false when no thread could be made
    // (the caller reports it; changes then go to the device from this
    // thread); StopWorker runs the stop handshake. `events` is told when
    // reports wait for DeliverReports.
    using WorkerStarter = bool (*)(const std::shared_ptr<WorkerShared>&);
    bool StartWorker(std::shared_ptr<IWorkerEvents> events, std::shared_ptr<IAlarmPlayer> alarm,
                     WorkerStarter start = StartPollWorker);
    void StopWorker();
    // Before StartWorker: `events` is told of a reading only when it changed
    // the table, when the strip awaits the device's answer to send again, or
    // once a second (its report waits for the next wake). For a front-end
    // whose every wake costs (the window); the others are told of every one.
    void QuietSteadyReadings(bool quiet);
    // The worker's reports, in order (readings, outcomes, link changes).
    void DeliverReports();

    // Connection: the buttons, the port picker, the close button's step.
    void OnConnect();
    void OnDisconnect();
    void OnPortSelected();
    void OnCloseButtonConnectStep();
    // At start: connect only when the settings were saved before. True when
    // connected (the window is then hidden by the caller).
    bool StartupConnect(bool settingsSavedBefore);
    Connection State() const { return m_connection; }
    // The identity line of the device last identified by a connection ("" before).
    const std::string& DeviceIdentity() const { return m_deviceIdentity; }

    // The one entry for changes: the six states wanted, and who asks. The
    // refusal is returned, not shown; the outcome reaches the observer and
    // the ticket book.
    ChangeResult Change(const std::array<int32_t, kOutletCount>& states, Cause cause);
    // The tray menu's click on outlet n (1..6): a Change with its boxes.
    void OnOutletCommand(int n);
    StripSnapshot Snapshot() const;
    std::shared_ptr<const TicketBook> Tickets() const { return m_tickets; }
    void SetObserver(IChangeObserver* observer) { m_observer = observer; }
    // The outlets' own rules (null: none). A restore at start or a
    // reconnection switches on only what they let through.
    void SetRules(IStripRules* rules) { m_rules = rules; }
    // Lets the rules act now unless another entry or a wait runs; also done
    // after every batch of the worker's reports.
    void EvaluateRules();
    // Told the watts of every outlet (kNoReading: none) and the unit price
    // whenever the readings or the link change: the energy ledger's feed.
    using ReadingsSink =
        std::function<void(const std::array<int32_t, kOutletCount>& watts, int32_t unitPrice)>;
    void SetReadingsSink(ReadingsSink sink) { m_readingsSink = std::move(sink); }

    // The readings panel from the worker's table (also at every report).
    void RefreshReadings();
    void OnAlarmCheck(bool checked);
    void OnAlarmWattsText(const std::string& text);
    void OnPriceText(const std::string& text);
    // Time-of-use prices (energy_tariff.h): the running cost is priced at the
    // band in force, asked of `hourNow` at every reading report and here,
    // and at the unit price where no band covers the hour. An empty tariff
    // leaves the unit price throughout. The clock is the machine's unless a
    // test gives its own.
    void SetTariff(Tariff tariff);
    void SetHourClock(std::function<HourKey()> hourNow) { m_hourNow = std::move(hourNow); }
    // The index of the band in force, -1 for none.
    int BandInForce() const { return m_bandInForce; }

    // Exit procedure: flag 0 for the Exit command, 1 for the end of the
    // session. Asked during a wait, it runs when that wait's entry ends.
    void PrepareExit(int flag);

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
    class Entry;
    class Reports;
    struct Report;
    // A request with the worker: its serial (the worker's count of served
    // requests once it is answered), and the tickets it answers.
    struct InFlight {
        uint32_t serial = 0;
        std::vector<Ticket> tickets;
    };

    // 1 when the selected port's device is connected afterwards, else 0.
    int ConnectSelectedPort();
    void RunExit(int flag);
    // Tells the host, counted as a wait: a box is a message loop of its own.
    void Tell(Notice notice, const NoticeDetail& detail);
    void ShowConnectionState();
    void UpdateTrayState();
    void FeedReadings();
    void UpdateBandPrice();
    void ReleaseConnection(Release release);
    bool SwitchOffAndWait(int timeoutMs);
    SetOutcome SendFromHere();
    std::unique_lock<std::mutex> LockPort();
    void CloseLine();
    void RunBesideTheWindow(const std::function<void()>& work);
    bool Busy() const { return m_waits > 0 || m_releasing || m_connection == Connection::Exiting; }
    bool Pending() const;
    // True while the strip's next answer may start a send (a send to repeat,
    // states the strip has not confirmed): every reading is reported then.
    bool AwaitsAnswer() const;

    // The masks.
    int32_t Commanded() const;
    void Command(int32_t mask);
    // Asks the worker to send the commanded states for `tickets`; false when
    // a request is pending already.
    bool Send(std::vector<Ticket> tickets);
    // After every report: a change kept or dropped goes out once the strip
    // is free and answers.
    void SendKeptChanges(bool stripAnswered);
    void OnSetFinished(SetOutcome outcome, int32_t mask, uint32_t served);
    // A set-outlets exchange for `tickets` ended (the worker's, or one sent
    // from here): confirmed, or its ONs dropped and its offs kept.
    void OnSetFinishedHere(SetOutcome outcome, int32_t mask, std::vector<Ticket>& tickets);
    void OnLinkChanged(int32_t link, int32_t mask);
    void Confirm(int32_t mask);
    // Ends `ticket` with `outcome` and tells the observer.
    void Settle(Ticket ticket, ChangeOutcome outcome);
    void SettleAll(std::vector<Ticket>& tickets, ChangeOutcome outcome);
    ChangeOutcome OutcomeOf(Ticket ticket) const;
    void DropUnconfirmed();

    StripHost& m_host;
    StripDisplay* m_display;
    std::shared_ptr<WorkerShared> m_shared;
    std::shared_ptr<Reports> m_reports;
    std::shared_ptr<TicketBook> m_tickets;
    IChangeObserver* m_observer = nullptr;
    IStripRules* m_rules = nullptr;
    ReadingsSink m_readingsSink;
    Tariff m_tariff;
    std::function<HourKey()> m_hourNow;
    int m_bandInForce = -1;
    Connection m_connection = Connection::NotConnected;
    // The port of the last link, where the picker returns after a port that
    // cannot be opened; 0 when there was none.
    int32_t m_lastGoodPort = 0;
    std::string m_deviceIdentity;
    int m_trayState = -1;
    bool m_workerRunning = false;
    bool m_workerFailed = false;

    // Masks: what the strip last confirmed on this link (-1 nothing yet);
    // the outlets asked off since and not yet confirmed off; the outlets a
    // set-outlets exchange that failed may have switched all the same.
    int32_t m_confirmed = -1;
    int32_t m_offsKept = 0;
    int32_t m_uncertain = 0;
    // A change was not confirmed: the commanded states go out again at the
    // strip's next answer.
    bool m_resendDue = false;
    InFlight m_inFlight;
    bool m_requestOut = false;
    // Switch-offs kept for a lost strip, each with the outlets it asked
    // off: settled when the strip confirms them or the link ends.
    std::vector<std::pair<Ticket, int32_t>> m_waitingTickets;

    // The guards: waits and boxes running (every entry is refused or
    // ignored), entries running, the release in progress (its box included),
    // an exit asked during a wait (its flag; -1 none) and the states
    // commanded when it was asked.
    int m_waits = 0;
    int m_entries = 0;
    bool m_releasing = false;
    int m_exitAsked = -1;
    int m_exitFlag = 0;  // the exit procedure's flag, for the switch-off's cause
    std::array<int32_t, kOutletCount> m_exitStates{};
    bool m_exitStatesTaken = false;
};

}  // namespace mxt

// The polling worker and the state it shares with the user-interface thread.
//
// The worker owns the routine traffic with the device: while the link is up
// it reads one outlet every 200 ms (1..6 in turn), keeps the readings table
// and the alarm flags, and sends the commanded outlet states when asked.
// After a reply time-out it brings the line back in step before it takes any
// reply again (the late reply may still come, however late). It also watches
// the link: 1.5 s of unanswered time-outs in a row (a read and the identity
// after it, or a set-outlets command and the read after it), or a device that
// has vanished, take the link from up to lost; while lost it re-opens the
// port and re-identifies the device every 2 s, and once the device answers it
// sends the commanded states and takes the link back up.
//
// It reaches the user-interface thread only through IWorkerEvents, whose
// calls return at once. Every shared field is one atomic 32-bit word. The
// state lives in a WorkerShared held by shared_ptr by both threads, so a
// worker that outlives the teardown's wait never touches freed memory.
//
// Between its jobs the worker sleeps: until the next channel read is due,
// the next look for a lost device, or another thread raises m_wake (an
// outlet request, the stop, WakePollWorker). The other side sleeps the same
// way: it waits for the worker's acknowledgement (a request taken or served,
// the stop done), never in fixed pauses.
#pragma once

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <memory>
#include <mutex>

#include "device/comm_port.h"
#include "device/poll_worker_wake.h"
#include "device/protocol.h"

namespace mxt {

enum OutletUpdateState : int32_t { Idle = 0, Requested = 1, Sending = 2 };

// Worker stop handshake values of m_workerStop.
enum : int32_t { kWorkerRun = 0, kWorkerStopRequested = 1, kWorkerStopped = 2 };

// The link to the device. The controller moves it to up (after its own
// identification) and to down; the worker moves it between up and lost.
enum LinkState : int32_t {
    kLinkDown = 0,  // no device: no traffic, requests are consumed unsent
    kLinkUp = 1,    // identified: polled, outlet requests sent
    kLinkLost = 2,  // stopped answering: re-identified every 2 s
};

// The power of an outlet without a reading (the link was lost): the panel
// shows the outlet's labels blank.
constexpr int32_t kNoReading = -1;

// Index 0 is outlet 1. The worker writes power, cost and alarm; the shown
// copies belong to the readings panel after the worker's start.
struct OutletReadings {
    std::atomic<int32_t> power[kOutletCount]{};
    std::atomic<int32_t> cost[kOutletCount]{};
    std::atomic<int32_t> alarm[kOutletCount]{};
    std::atomic<int32_t> shownPower[kOutletCount]{};
    std::atomic<int32_t> shownCost[kOutletCount]{};
    std::atomic<int32_t> shownAlarm[kOutletCount]{};
};

// How the worker tells the user-interface thread what happened. Each call
// returns at once (on Windows it posts a window message).
class IWorkerEvents {
public:
    virtual ~IWorkerEvents() = default;
    // The readings table changed (and once at start, for the empty table).
    virtual void ReadingsChanged() = 0;
    // An outlet request has been served: sent and answered (accepted or not),
    // or consumed unsent (SetNotSent) for want of a device.
    virtual void OutletSetFinished(SetOutcome outcome) = 0;
    // The link went from up to lost or back (m_link holds the new state).
    virtual void LinkChanged() = 0;
};

// How the worker plays the alarm sound (the sound library's play call).
class IAlarmPlayer {
public:
    virtual ~IAlarmPlayer() = default;
    virtual void Play(int32_t soundHandle) = 0;
};

// WorkerShared::m_bandPrice when no time band is in force.
constexpr int32_t kNoBandPrice = -1;

// The fields the controller and the worker share.
struct WorkerShared {
    std::atomic<int32_t> m_workerStop{kWorkerRun};
    std::atomic<int32_t> m_updateState{Idle};
    std::atomic<int32_t> m_outlet[kOutletCount]{};
    // A link the controller takes up is followed by an outlet request, which
    // wakes the worker; other changes of the controller that the worker must
    // act on at once are followed by WakePollWorker.
    std::atomic<int32_t> m_link{kLinkDown};
    // Set by the controller while it switches the outlets off before it
    // closes the port or ends: the worker then only serves requests (no
    // polling, no retries), so the line is free once the answer is in.
    // Polling resumes after it is cleared and the worker woken.
    std::atomic<int32_t> m_hold{0};
    // The port the link is on, for re-opening it while the link is lost.
    std::atomic<int32_t> m_portNumber{0};
    std::atomic<int32_t> m_unitPrice{kDefaultUnitPrice};
    // The price of the time band in force, which the running cost is priced
    // at instead of the unit price; kNoBandPrice where no band covers the
    // hour (always, without a tariff). The unit price stays what is saved.
    std::atomic<int32_t> m_bandPrice{kNoBandPrice};
    std::atomic<int32_t> m_alarmWatts{kDefaultAlarmWatts};
    std::atomic<int32_t> m_alarmOn{0};
    std::atomic<int32_t> m_alarmSound{-1};
    OutletReadings m_readings;

    // The worker's answer to outlet requests: the outcome of the last one
    // served, stored before the count of requests served moves on.
    std::atomic<int32_t> m_setOutcome{SetAccepted};
    std::atomic<uint32_t> m_setsServed{0};
    // The outlets of the last set-outlets command sent (bit 0 outlet 1 ...
    // bit 5 outlet 6; -1 before the first), for a request or for a lost
    // device found again: the exact pattern an outcome or a link coming back
    // up speaks of, since m_outlet may change meanwhile. Stored right after
    // the exchange, before m_setsServed moves on and before the link is up.
    std::atomic<int32_t> m_setMask{-1};

    CCommPort m_port;
    // Held for a whole exchange (write + reply) by the worker, and by the
    // user-interface thread around open, identify and close, so the port is
    // never closed or reopened under a running exchange.
    std::mutex m_portLock;

    std::shared_ptr<IWorkerEvents> events;  // set before the worker starts
    std::shared_ptr<IAlarmPlayer> alarm;    // may be null: no sound

    // What the worker sleeps on between jobs (see above).
    WakeSignal m_wake;
    // The worker's acknowledgements: notified (under m_ackLock) whenever it
    // has taken a request, served one, or stopped.
    std::mutex m_ackLock;
    std::condition_variable m_ack;
};

// The worker's body; returns 0 when it ends (m_workerStop is then 2).
int PollThreadProc(std::shared_ptr<WorkerShared> shared);

// Starts PollThreadProc on a detached thread. False when no thread could be
// created (the caller reports it and runs without a worker).
bool StartPollWorker(const std::shared_ptr<WorkerShared>& shared);

// User-interface side of the update hand-over: Idle -> Requested, and the
// worker woken. False when a request is already pending or being sent
// (nothing is recorded).
bool PostOutletRequest(WorkerShared& shared);

// PostOutletRequest, then waits until the worker has taken the request, at
// most 100 ms: the caller goes on only once the worker has it (or, with no
// worker to take it, after those 100 ms).
bool RequestOutletUpdate(WorkerShared& shared);

// Waits until the update state is back at Idle, at most `timeoutMs`. True
// when it got there: the last request has been served.
bool WaitOutletUpdateServed(WorkerShared& shared, int timeoutMs);

// Stop handshake: sets m_workerStop to 1, wakes the worker and waits for 2,
// at most `timeoutMs`. True when the worker acknowledged.
bool StopPollWorker(WorkerShared& shared, int timeoutMs);

// Wakes the worker to look at the shared state afresh (after m_hold was
// cleared, say).
void WakePollWorker(WorkerShared& shared);

// The line settings of the device on port `port`.
CommParams DeviceLineParams(int32_t port);

}  // namespace mxt

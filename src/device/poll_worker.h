// The polling worker and the state it shares with the user-interface thread.
//
// The worker owns the routine traffic with the device: while connected it
// reads one outlet every 200 ms (1..6 in turn), keeps the readings table and
// the alarm flags, and sends the commanded outlet states when asked. It
// reaches the window only by posting; every shared field is one atomic
// 32-bit word. The state lives in a WorkerShared held by shared_ptr by both
// threads, so a worker that outlives the teardown's wait never touches freed
// memory.
#pragma once

#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>

#include "device/comm_port.h"
#include "device/protocol.h"

namespace mxt {

// The program's own window messages (WM_USER + 100, + 102, + 103).
constexpr uint32_t WM_TRAY_NOTIFY = 1124;
constexpr uint32_t WM_OUTLET_SET_FAILED = 1126;  // wParam 0 no usable reply, 1 wrong content
constexpr uint32_t WM_READINGS_CHANGED = 1127;   // wParam 1

enum OutletUpdateState : int32_t { Idle = 0, Requested = 1, Sending = 2 };

// Worker stop handshake values of m_workerStop.
enum : int32_t { kWorkerRun = 0, kWorkerStopRequested = 1, kWorkerStopped = 2 };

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

// How the worker reaches the window: PostMessage on Windows, a queue in tests.
class IWindowPoster {
public:
    virtual ~IWindowPoster() = default;
    virtual void Post(uint32_t message, uintptr_t wParam) = 0;
};

// How the worker plays the alarm sound (the sound library's play call).
class IAlarmPlayer {
public:
    virtual ~IAlarmPlayer() = default;
    virtual void Play(int32_t soundHandle) = 0;
};

// The controller's fields that the worker shares.
struct WorkerShared {
    std::atomic<int32_t> m_workerStop{kWorkerRun};
    std::atomic<int32_t> m_updateState{Idle};
    std::atomic<int32_t> m_outlet[kOutletCount]{};
    std::atomic<int32_t> m_connected{0};
    std::atomic<int32_t> m_unitPrice{27};
    std::atomic<int32_t> m_alarmWatts{800};
    std::atomic<int32_t> m_alarmOn{0};
    std::atomic<int32_t> m_alarmSound{-1};
    OutletReadings m_readings;

    CCommPort m_port;
    // Held for a whole exchange (write + reply) by the worker, and by the
    // user-interface thread around open, identify and close, so the port is
    // never closed or reopened under a running exchange.
    std::mutex m_portLock;

    std::shared_ptr<IWindowPoster> poster;  // set before the worker starts
    std::shared_ptr<IAlarmPlayer> alarm;    // may be null: no sound
};

// The worker's body; returns 0 when it ends (m_workerStop is then 2).
int PollThreadProc(std::shared_ptr<WorkerShared> shared);

// Starts PollThreadProc on a detached thread. False when no thread could be
// created (the caller reports it and runs without a worker).
bool StartPollWorker(const std::shared_ptr<WorkerShared>& shared);

// User-interface side of the update hand-over: Idle -> Requested, then a
// 100 ms pause for the worker to take it. False when a request is already
// pending or being sent (the caller shows its message; nothing is recorded).
bool RequestOutletUpdate(WorkerShared& shared);

// Waits (1 ms pauses) until the update state is back at Idle, at most
// `timeoutMs`. True when it got there: the last request has been served.
bool WaitOutletUpdateServed(WorkerShared& shared, int timeoutMs);

// Stop handshake: sets m_workerStop to 1 and waits for 2, at most `timeoutMs`.
// True when the worker acknowledged.
bool StopPollWorker(WorkerShared& shared, int timeoutMs);

}  // namespace mxt

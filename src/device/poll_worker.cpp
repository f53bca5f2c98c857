// The polling worker's loop, the update hand-over and the stop handshake.
#include "device/poll_worker.h"

#include <system_error>
#include <thread>
#include <utility>

#include "common/tick_clock.h"
#include "device/poll_worker_rules.h"

namespace mxt {
namespace {

constexpr uint32_t kPollIntervalMs = 200;
constexpr uint32_t kRequestPauseMs = 100;

void Post(WorkerShared& shared, uint32_t message, uintptr_t wParam) {
    if (shared.poster) {
        shared.poster->Post(message, wParam);
    }
}

// Step 4 of a pass: send the commanded outlet states when asked to. A
// request taken while not connected is consumed without traffic.
void ServeOutletUpdate(WorkerShared& shared) {
    int32_t state = Requested;
    if (!shared.m_updateState.compare_exchange_strong(state, Sending) && state != Sending) {
        return;  // Idle
    }
    if (shared.m_connected.load() == 1) {
        int32_t outlets[kOutletCount];
        for (int i = 0; i < kOutletCount; ++i) {
            outlets[i] = shared.m_outlet[i].load();
        }
        SetOutcome outcome;
        {
            std::lock_guard<std::mutex> exchange(shared.m_portLock);
            outcome = SetOutletStates(shared.m_port, outlets);
        }
        if (outcome == SetNoReply) {
            Post(shared, WM_OUTLET_SET_FAILED, 0);
        } else if (outcome == SetWrongReply) {
            Post(shared, WM_OUTLET_SET_FAILED, 1);
        }
    }
    // Only now: a request made while this one was being sent is refused
    // rather than silently merged into it.
    shared.m_updateState.store(Idle);
}

// The channel index and the poll mark: the worker's own, never shared.
struct PollCursor {
    int channel = 0;  // 0 is outlet 1
    uint32_t mark = 0;
};

// Step 5 of a pass: one channel read when 200 ms have passed since the
// start of the last read, or since the moment the last read was known to
// have failed.
void PollNextChannel(WorkerShared& shared, PollCursor& cursor) {
    if (shared.m_connected.load() != 1) {
        cursor.channel = 0;  // a (re)connection starts with outlet 1, at once
        return;
    }
    if (TickCount() - cursor.mark <= kPollIntervalMs) {
        return;
    }
    uint32_t t;
    bool ok;
    int32_t raw = 0;
    {
        std::lock_guard<std::mutex> exchange(shared.m_portLock);
        // Measured from the real start: the user-interface thread may have
        // held the port for an identification.
        t = TickCount();
        ok = ReadOutletLevel(shared.m_port, cursor.channel + 1, raw);
    }
    if (ok) {
        const int32_t sound = StoreReading(shared, cursor.channel, raw);
        if (sound != -1 && shared.alarm) {
            shared.alarm->Play(sound);
        }
        Post(shared, WM_READINGS_CHANGED, 1);
    } else {
        t = TickCount();
    }
    cursor.mark = t;
    // A failed channel is not retried: the next one follows.
    cursor.channel = cursor.channel == kOutletCount - 1 ? 0 : cursor.channel + 1;
}

}  // namespace

int PollThreadProc(std::shared_ptr<WorkerShared> shared) {
    WorkerShared& s = *shared;
    ResetReadings(s.m_readings);
    Post(s, WM_READINGS_CHANGED, 1);
    PollCursor cursor;
    cursor.mark = TickCount();
    while (s.m_workerStop.load() == kWorkerRun) {
        ServeOutletUpdate(s);
        PollNextChannel(s, cursor);
        PauseMs(1);
    }
    s.m_workerStop.store(kWorkerStopped);
    return 0;
}

bool StartPollWorker(const std::shared_ptr<WorkerShared>& shared) {
    try {
        // The thread holds its own reference: a worker that outlives the
        // teardown's wait keeps the shared state alive until it ends.
        std::thread(PollThreadProc, shared).detach();
    } catch (const std::system_error&) {
        return false;
    }
    return true;
}

bool RequestOutletUpdate(WorkerShared& shared) {
    int32_t expected = Idle;
    if (!shared.m_updateState.compare_exchange_strong(expected, Requested)) {
        return false;
    }
    PauseMs(kRequestPauseMs);  // time for the worker to take the request
    return true;
}

bool WaitOutletUpdateServed(WorkerShared& shared, int timeoutMs) {
    const uint32_t start = TickCount();
    while (shared.m_updateState.load() != Idle) {
        if (TicksSince(start, TickCount()) > timeoutMs) {
            return false;
        }
        PauseMs(1);
    }
    return true;
}

bool StopPollWorker(WorkerShared& shared, int timeoutMs) {
    int32_t expected = kWorkerRun;
    shared.m_workerStop.compare_exchange_strong(expected, kWorkerStopRequested);
    const uint32_t start = TickCount();
    while (shared.m_workerStop.load() != kWorkerStopped) {
        if (TicksSince(start, TickCount()) > timeoutMs) {
            return false;
        }
        PauseMs(1);
    }
    return true;
}

}  // namespace mxt

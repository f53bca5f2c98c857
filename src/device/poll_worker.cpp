// The polling worker's loop, the link watch, the update hand-over and the
// stop handshake, and how both sides sleep until the other has done its part.
#include "device/poll_worker.h"

#include <system_error>
#include <thread>
#include <utility>

#include "common/start_trace.h"
#include "common/tick_clock.h"
#include "device/poll_worker_rules.h"

namespace mxt {
namespace {

constexpr uint32_t kPollIntervalMs = 200;
// The longest an outlet request waits for the worker to take it.
constexpr int kRequestWaitMs = 100;
constexpr uint32_t kBaudRate = 115200;

// Failed exchanges in a row that mean the device is gone, counted in channel
// reads: one lost reply is noise, three (1.5 s of silence) are not. An
// exchange whose time-out is 1000 ms (set-outlets, the identity that brings
// the line back in step) counts as two reads, for the silence it waited out.
// So a device that falls silent is given up 1.5 s after the first command it
// left unanswered: a channel read then the identity, or a set-outlets command
// then a channel read.
constexpr int kFailuresBeforeLost = 3;
constexpr int kReadWeight = 1;
constexpr int kLongExchangeWeight = 2;
// How often a lost device is looked for again.
constexpr int32_t kRetryIntervalMs = 2000;

// Tells whoever waits for the worker (AwaitWorker) that its state moved. The
// lock is taken between the change and the notification, so a waiter that
// has just found the old state is already asleep and is woken.
void Acknowledge(WorkerShared& shared) {
    { std::lock_guard<std::mutex> hold(shared.m_ackLock); }
    shared.m_ack.notify_all();
}

// Sleeps until `done` holds (true) or `timeoutMs` has passed (false); woken
// by the worker's acknowledgements.
template <class Done>
bool AwaitWorker(WorkerShared& shared, int timeoutMs, Done done) {
    const auto expiry = WaitExpiry(TickCount() + static_cast<uint32_t>(timeoutMs));
    std::unique_lock<std::mutex> hold(shared.m_ackLock);
    return shared.m_ack.wait_until(hold, expiry, done);
}

// Mixed: more than one kind, or an identity; only the identity marks the end.
enum class LateReply { None, Level, Set, Mixed };

// The worker's own bookkeeping, never shared.
struct WorkerLocal {
    int channel = 0;  // 0 is outlet 1
    uint32_t mark = 0;
    int failures = 0;  // exchanges in a row without an answer, in channel reads
    uint32_t lostAt = 0;
    // The kind of reply that missed its time-out, while the port awaits one.
    // An exchange whose answer can never be taken for it is its own marker
    // of the line back in step: a channel read after a late set-outlets
    // echo, a set-outlets command after a late level.
    LateReply late = LateReply::None;
};

// Up to lost: no more readings (the table is marked unread, so the panel
// shows no stale values as if live) until the device answers again.
void DeclareLost(WorkerShared& shared, WorkerLocal& local) {
    int32_t up = kLinkUp;
    if (!shared.m_link.compare_exchange_strong(up, kLinkLost)) {
        return;  // the controller moved it meanwhile
    }
    ForgetReadings(shared.m_readings);
    local.lostAt = TickCount();
    if (shared.events) {
        shared.events->LinkChanged();
    }
}

// What one exchange told the link watch.
struct Answer {
    bool answered;  // the reply the command asked for came
    bool vanished;  // the device behind the port is gone
    int weight;     // what a failure counts, in channel reads
};

// An answer clears the count of failures; a missing one adds to it; a
// vanished device ends the link at once.
void NoteAnswer(WorkerShared& shared, WorkerLocal& local, Answer answer) {
    if (answer.answered) {
        local.failures = 0;
        return;
    }
    local.failures += answer.weight;
    if (local.failures >= kFailuresBeforeLost || answer.vanished) {
        DeclareLost(shared, local);
    }
}

// What bringing the line back in step told the link watch: nothing when it
// was in step already or came back (the device is there, but that is no
// answer to its commands, so the count of failures stays), a failure of an
// identity's weight when the stale bytes would not end.
struct Resync {
    bool inStep = true;
    bool tried = false;
    bool vanished = false;
};

// With the port lock held, before an exchange of kind `next` (a level or a
// set-outlets echo is what it waits for). After a reply time-out the late
// reply may still come, however late: no reply is attributed again until
// the device has answered the identity, whose answer comes after every stale
// one, unless the exchange to follow is its own marker.
Resync BringInStep(WorkerShared& shared, WorkerLocal& local, LateReply next) {
    CCommPort& port = shared.m_port;
    Resync resync;
    const bool ownMarker = (next == LateReply::Level && local.late == LateReply::Set) ||
                           (next == LateReply::Set && local.late == LateReply::Level);
    if (!port.AwaitsLateReply() || port.Vanished() || ownMarker) {
        return resync;
    }
    resync.tried = true;
    resync.inStep = ResyncLine(port) == 1;
    local.late = resync.inStep ? LateReply::None : LateReply::Mixed;
    resync.vanished = !resync.inStep && port.Vanished();
    return resync;
}

void NoteResync(WorkerShared& shared, WorkerLocal& local, const Resync& resync) {
    if (resync.tried && !resync.inStep) {
        NoteAnswer(shared, local, {false, resync.vanished, kLongExchangeWeight});
    }
}

// `late`: the kind of reply still awaited, if any (a late level is dropped).
// `unread`: the line could not be brought back in step, so no reply is read;
// then only an all-off goes out (a strip that hears but no longer answers is
// switched off all the same, never confirmed), anything else not at all.
SetOutcome SendOutlets(WorkerShared& shared, LateReply late, bool unread = false) {
    int32_t outlets[kOutletCount];
    int32_t mask = 0;
    for (int i = 0; i < kOutletCount; ++i) {
        outlets[i] = shared.m_outlet[i].load();
        mask |= outlets[i] != 0 ? 1 << i : 0;
    }
    // The requester may go on: the states to send are taken, and a change
    // made from here on goes out with the next request.
    Acknowledge(shared);
    if (unread && mask != 0) {
        return SetNotSent;
    }
    const SetOutcome outcome = unread ? SetOutletStatesUnread(shared.m_port, outlets)
                               : late == LateReply::Level && shared.m_port.AwaitsLateReply()
                                   ? SetOutletStatesAfterLateLevel(shared.m_port, outlets)
                                   : SetOutletStates(shared.m_port, outlets);
    shared.m_setMask.store(mask);
    return outcome;
}

// While the link is lost: the port opened afresh (its old handle may belong
// to a device that has gone), the device identified, the commanded states
// sent. Only a device that accepts them takes the link back up.
SetOutcome Reconnect(WorkerShared& shared, WorkerLocal& local) {
    SetOutcome outcome = SetNotSent;
    {
        std::lock_guard<std::mutex> exchange(shared.m_portLock);
        if (shared.m_link.load() != kLinkLost) {
            return SetNotSent;  // the controller ended the link meanwhile
        }
        CCommPort& port = shared.m_port;
        port.SetLines(0, 0);
        port.Close();
        if (port.Open(DeviceLineParams(shared.m_portNumber.load())) == 0) {
            return SetNotSent;
        }
        port.SetLines(1, 1);
        if (IdentifyDevice(port) != 1) {
            return SetNotSent;
        }
        outcome = SendOutlets(shared, LateReply::None);
    }
    if (outcome != SetAccepted) {
        return outcome;
    }
    int32_t lost = kLinkLost;
    if (shared.m_link.compare_exchange_strong(lost, kLinkUp)) {
        local.failures = 0;
        local.late = LateReply::None;
        local.channel = 0;
        local.mark = TickCount() - kPollIntervalMs - 1;  // read outlet 1 at once
        if (shared.events) {
            shared.events->LinkChanged();
        }
    }
    return outcome;
}

// Sends the commanded outlet states when asked to: on a link that is up at
// once, on a lost one after finding the device again. Without a device the
// request is consumed without traffic.
void ServeOutletUpdate(WorkerShared& shared, WorkerLocal& local) {
    int32_t state = Requested;
    if (!shared.m_updateState.compare_exchange_strong(state, Sending) && state != Sending) {
        return;  // Idle
    }
    SetOutcome outcome = SetNotSent;
    const int32_t link = shared.m_link.load();
    if (link == kLinkUp) {
        Resync resync;
        Answer answer{};
        {
            std::lock_guard<std::mutex> exchange(shared.m_portLock);
            resync = BringInStep(shared, local, LateReply::Set);
            if (resync.inStep) {
                outcome = SendOutlets(shared, local.late);
                answer = {outcome != SetNoReply, shared.m_port.Vanished(), kLongExchangeWeight};
                local.late = !shared.m_port.AwaitsLateReply() ? LateReply::None
                             : local.late == LateReply::None  ? LateReply::Set
                                                              : LateReply::Mixed;
            } else {
                outcome = SendOutlets(shared, local.late, true);
            }
        }
        NoteResync(shared, local, resync);
        if (resync.inStep) {
            NoteAnswer(shared, local, answer);
        }
    } else if (link == kLinkLost) {
        // The requester need not wait for the device to be found again:
        // the states are read once it has answered.
        Acknowledge(shared);
        outcome = Reconnect(shared, local);
    }
    shared.m_setOutcome.store(outcome);
    shared.m_setsServed.fetch_add(1);
    // Only now: a request made while this one was being sent is refused
    // rather than silently merged into it.
    shared.m_updateState.store(Idle);
    if (shared.events) {
        shared.events->OutletSetFinished(outcome);
    }
    Acknowledge(shared);  // served, and the outcome reported
}

// One channel read when 200 ms have passed since the start of the last read,
// or since the moment the last read was known to have failed; at once after
// a set-outlets reply that missed its time-out, to bring the line back in
// step. A read whose reply ran out of time is followed at once by the
// identity that brings the line back in step.
void PollNextChannel(WorkerShared& shared, WorkerLocal& local) {
    if (shared.m_link.load() != kLinkUp || shared.m_hold.load() != 0) {
        local.channel = 0;  // a (re)connection starts with outlet 1
        return;
    }
    if (TickCount() - local.mark <= kPollIntervalMs && local.late != LateReply::Set) {
        return;
    }
    uint32_t t;
    bool ok = false;
    bool vanished = false;
    int32_t raw = 0;
    Resync before;
    Resync after;
    {
        std::lock_guard<std::mutex> exchange(shared.m_portLock);
        CCommPort& port = shared.m_port;
        // Measured from the real start: the user-interface thread may have
        // held the port for an identification.
        t = TickCount();
        before = BringInStep(shared, local, LateReply::Level);
        if (before.inStep) {
            ok = local.late == LateReply::Set && port.AwaitsLateReply()
                     ? ReadOutletLevelAfterLateSet(port, local.channel + 1, raw)
                     : ReadOutletLevel(port, local.channel + 1, raw);
            local.late = !port.AwaitsLateReply()         ? LateReply::None
                         : local.late == LateReply::None ? LateReply::Level
                                                         : LateReply::Mixed;
            vanished = !ok && port.Vanished();
            // At once, unless this failure already ends the link; the next
            // command may be an outlet request, its own marker.
            if (local.failures + kReadWeight < kFailuresBeforeLost &&
                shared.m_updateState.load() != Requested) {
                after = BringInStep(shared, local, LateReply::Level);
            }
        }
    }
    NoteResync(shared, local, before);
    if (!before.inStep) {
        local.mark = TickCount();
        return;  // nothing was read: the same channel is next
    }
    if (ok) {
        const int32_t sound = StoreReading(shared, local.channel, raw);
        TraceStartStep("first reading answered");
        if (sound != -1 && shared.alarm) {
            shared.alarm->Play(sound);
        }
        if (shared.events) {
            shared.events->ReadingsChanged();
        }
    } else {
        t = TickCount();
    }
    local.mark = t;
    // A failed channel is not retried: the next one follows.
    local.channel = local.channel == kOutletCount - 1 ? 0 : local.channel + 1;
    NoteAnswer(shared, local, {ok, vanished, kReadWeight});
    NoteResync(shared, local, after);
}

// While lost (and not held by the controller): look for the device again.
void RetryLostLink(WorkerShared& shared, WorkerLocal& local) {
    if (shared.m_link.load() != kLinkLost || shared.m_hold.load() != 0 ||
        TicksSince(local.lostAt, TickCount()) < kRetryIntervalMs) {
        return;
    }
    Reconnect(shared, local);
    local.lostAt = TickCount();
}

// Sleeps until the next job: a request or the stop (each raises m_wake), the
// next channel read while the link is up, the next look for the device while
// it is lost. With neither (no link, or held by the controller) only a raise
// ends the sleep.
void AwaitNextJob(WorkerShared& shared, const WorkerLocal& local) {
    if (shared.m_workerStop.load() != kWorkerRun || shared.m_updateState.load() == Requested) {
        return;
    }
    const bool held = shared.m_hold.load() != 0;
    const int32_t link = shared.m_link.load();
    if (!held && link == kLinkUp && local.late == LateReply::Set) {
        return;  // the read that brings the line back in step is due at once
    }
    if (!held && link == kLinkUp) {
        // The read is due once more than 200 ms have passed since the mark.
        shared.m_wake.WaitUntil(local.mark + kPollIntervalMs + 1);
    } else if (!held && link == kLinkLost) {
        shared.m_wake.WaitUntil(local.lostAt + static_cast<uint32_t>(kRetryIntervalMs));
    } else {
        shared.m_wake.Wait();
    }
}

}  // namespace

CommParams DeviceLineParams(int32_t port) {
    return CommParams{port, kBaudRate, 8, 0, 1, 0};
}

int PollThreadProc(std::shared_ptr<WorkerShared> shared) {
    WorkerShared& s = *shared;
    ResetReadings(s.m_readings);
    if (s.events) {
        s.events->ReadingsChanged();
    }
    WorkerLocal local;
    // The first read follows at once (after the start's outlet request, if
    // one waits): the poll mark is taken as old.
    local.mark = TickCount() - kPollIntervalMs - 1;
    while (s.m_workerStop.load() == kWorkerRun) {
        ServeOutletUpdate(s, local);
        PollNextChannel(s, local);
        RetryLostLink(s, local);
        AwaitNextJob(s, local);
    }
    s.m_workerStop.store(kWorkerStopped);
    Acknowledge(s);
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

bool PostOutletRequest(WorkerShared& shared) {
    int32_t expected = Idle;
    if (!shared.m_updateState.compare_exchange_strong(expected, Requested)) {
        return false;
    }
    shared.m_wake.Raise();
    return true;
}

bool RequestOutletUpdate(WorkerShared& shared) {
    if (!PostOutletRequest(shared)) {
        return false;
    }
    // The caller goes on once the worker has the request (it may be inside
    // an exchange still, and take it only after that), within the 100 ms it
    // has always been given.
    AwaitWorker(shared, kRequestWaitMs,
                [&shared] { return shared.m_updateState.load() != Requested; });
    return true;
}

bool WaitOutletUpdateServed(WorkerShared& shared, int timeoutMs) {
    return AwaitWorker(shared, timeoutMs,
                       [&shared] { return shared.m_updateState.load() == Idle; });
}

bool StopPollWorker(WorkerShared& shared, int timeoutMs) {
    int32_t expected = kWorkerRun;
    shared.m_workerStop.compare_exchange_strong(expected, kWorkerStopRequested);
    shared.m_wake.Raise();
    return AwaitWorker(shared, timeoutMs,
                       [&shared] { return shared.m_workerStop.load() == kWorkerStopped; });
}

void WakePollWorker(WorkerShared& shared) {
    shared.m_wake.Raise();
}

}  // namespace mxt

// The bridge's one thread of control, which plays the window's message loop
// for the controller: tasks posted from any thread (the worker's reports, the
// MQTT client's messages) run here in the order they were posted, the stop
// signals (SIGTERM, SIGINT, SIGHUP, SIGQUIT) arrive here as calls, and waits run the loop instead
// of blocking it.
//
// The loop sleeps until it has something to do: a task, a signal, or the
// time the round asked to run again. It has no period of its own, so a task
// posted from another thread (a command from the MQTT client's thread) runs
// as soon as it is posted, and an idle loop does not wake at all.
//
//   ServiceLoop loop;                    // first thing in main: blocks the signals
//   loop.SetRound([&] { ...; return 1000; });  // after every round of tasks;
//                                              // again within 1000 ms at the latest
//   loop.SetSignalHandler([&](int) { stop = true; });
//   loop.Post([&] { ... });              // from any thread
//   loop.RunUntil([&] { return stop; }, -1);
//
// Linux only (eventfd, signalfd).
#pragma once

#include <signal.h>

#include <deque>
#include <functional>
#include <mutex>

#include "common/unique_fd_posix.h"

namespace mxt::mqtt {

class ServiceLoop {
public:
    using Task = std::function<void()>;
    // What a round returns: the longest the loop may sleep before the next
    // round, in milliseconds, or kNoDeadline when only a task or a signal
    // needs it.
    using Round = std::function<int()>;
    static constexpr int kNoDeadline = -1;

    // The signals taken as a request to stop.
    static constexpr int kStopSignals[] = {SIGTERM, SIGINT, SIGHUP, SIGQUIT};

    // Blocks the stop signals for this thread and every thread started
    // after it, so they are taken here only: construct before any thread.
    // The destructor unblocks them again.
    ServiceLoop();
    ~ServiceLoop();
    ServiceLoop(const ServiceLoop&) = delete;
    ServiceLoop& operator=(const ServiceLoop&) = delete;

    // Any thread. Tasks run in the order posted.
    void Post(Task task);

    void SetRound(Round round) { m_round = std::move(round); }
    void SetSignalHandler(std::function<void(int)> handler) { m_onSignal = std::move(handler); }

    // Runs posted tasks, signals and the round until `done` holds (true) or
    // `timeoutMs` has passed (false; -1: no limit). Between rounds it sleeps
    // until a task or a signal comes, or the round's own deadline, and at
    // most `wakeMs` when that is not kNoDeadline: for a `done` that nothing
    // posted makes true (a lock another thread holds). May be called from
    // inside a task (a wait).
    bool RunUntil(const std::function<bool()>& done, int timeoutMs, int wakeMs = kNoDeadline);

    // Runs the tasks queued now, without waiting for more.
    void RunPending() { RunTasks(); }

private:
    void RunTasks();
    void TakeSignals();

    sigset_t m_oldMask;
    unique_fd m_eventFd;
    unique_fd m_signalFd;
    std::mutex m_lock;
    std::deque<Task> m_tasks;
    Round m_round;
    // What the last round asked for; the first round runs at once.
    int m_roundDueMs = 0;
    std::function<void(int)> m_onSignal;
};

}  // namespace mxt::mqtt

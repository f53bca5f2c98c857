// The bridge's one thread of control, which plays the window's message loop
// for the controller: tasks posted from any thread (the worker's reports, the
// MQTT client's messages) run here in the order they were posted, the stop
// signals (SIGTERM, SIGINT, SIGHUP, SIGQUIT) arrive here as calls, and waits run the loop instead
// of blocking it.
//
//   ServiceLoop loop;                    // first thing in main: blocks the signals
//   loop.SetRound([&] { ... });          // after every round of tasks
//   loop.SetSignalHandler([&](int) { stop = true; });
//   loop.Post([&] { ... });              // from any thread
//   loop.RunUntil([&] { return stop; }, -1, 50);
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

    void SetRound(std::function<void()> round) { m_round = std::move(round); }
    void SetSignalHandler(std::function<void(int)> handler) { m_onSignal = std::move(handler); }

    // Runs posted tasks, signals and the round until `done` holds (true) or
    // `timeoutMs` has passed (false; -1: no limit). Sleeps at most `wakeMs`
    // between rounds, so `done` and the round are looked at that often even
    // when nothing is posted. May be called from inside a task (a wait).
    bool RunUntil(const std::function<bool()>& done, int timeoutMs, int wakeMs);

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
    std::function<void()> m_round;
    std::function<void(int)> m_onSignal;
};

}  // namespace mxt::mqtt

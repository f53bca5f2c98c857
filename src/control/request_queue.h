// The hand-over of the control channel's requests from the client threads
// to the user-interface thread, where the strip lives. A request is either
// run or refused, in one step: the user-interface thread takes it, or the
// client's thread gives up on it, under one lock, so a client is never told
// "not taken" about a request that runs after all. Portable: the pipe
// server (control_server_win32.cpp) uses it, tests drive it natively.
#pragma once

#include <condition_variable>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <string>

#include "control/control_handler.h"

namespace mxt::control {

class RequestQueue {
public:
    struct Job;

    // A client thread: queues `request`; null once stopping.
    std::shared_ptr<Job> Push(const Request& request);
    // A client thread: waits for the user-interface thread to run `job`, at
    // most `windowWaitMs` unless it has taken the job by then: a taken job
    // is waited for to its end. The handled request, or a refusal (exiting,
    // no answer) in `handled.reply`.
    Handled Await(const std::shared_ptr<Job>& job, int windowWaitMs);
    // A client thread: the job will not be waited for (its post failed).
    void Abandon(const std::shared_ptr<Job>& job);

    // The user-interface thread: runs every queued job not given up.
    void Serve(const std::function<Handled(const Request&)>& run);

    // No job is taken from here on; waiting clients are told "exiting".
    void Stop();
    bool Stopping() const;

private:
    mutable std::mutex m_lock;
    std::condition_variable m_answered;
    bool m_stopping = false;
    std::deque<std::shared_ptr<Job>> m_queue;
};

struct RequestQueue::Job {
    Request request;
    Handled handled;
    bool taken = false;
    bool done = false;
    bool abandoned = false;
};

}  // namespace mxt::control

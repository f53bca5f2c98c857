/*
 * Passes requests between threads as shared Job records whose flags change only under m_lock. A
 * client calls Push, then Await or Abandon; Serve, on the other side, moves a job from queued to
 * taken to done, or skips it once abandoned. One condition variable serves every waiter, so each
 * wake-up goes to all and each client checks its own job.
 */
#include "control/request_queue.h"

#include <chrono>
#include <utility>

namespace mxt::control {

// Client and queue share ownership, so a client that gives up may drop its pointer while the job
// is still queued.
std::shared_ptr<RequestQueue::Job> RequestQueue::Push(const Request& request) {
    auto job = std::make_shared<Job>();
    job->request = request;
    std::lock_guard<std::mutex> hold(m_lock);
    if (m_stopping) {
        return nullptr;
    }
    m_queue.push_back(job);
    return job;
}

Handled RequestQueue::Await(const std::shared_ptr<Job>& job, int windowWaitMs) {
    std::unique_lock<std::mutex> hold(m_lock);
    m_answered.wait_for(hold, std::chrono::milliseconds(windowWaitMs),
                        [&] { return job->done || job->taken || m_stopping; });
    if (job->taken) {
        // It runs now, on the user-interface thread, which returns at once:
        // its answer is the truth, however late.
        m_answered.wait(hold, [&] { return job->done; });
        return job->handled;
    }
    job->abandoned = true;  // never run from here on
    Handled refused;
    refused.request = job->request;
    // Stopping is checked first, so a wait that runs out during exit is still reported as exiting.
    refused.reply = m_stopping
                        ? ErrorReply(job->request.id, error::kExiting, "the program is exiting")
                        : ErrorReply(job->request.id, error::kNoAnswer,
                                     "the program did not take the request in time");
    return refused;
}

void RequestQueue::Abandon(const std::shared_ptr<Job>& job) {
    std::lock_guard<std::mutex> hold(m_lock);
    job->abandoned = true;
}

void RequestQueue::Serve(const std::function<Handled(const Request&)>& run) {
    std::deque<std::shared_ptr<Job>> jobs;
    {
        std::lock_guard<std::mutex> hold(m_lock);
        // Taking the whole queue at once keeps the lock short; jobs pushed during this pass wait
        // for the next Serve.
        jobs.swap(m_queue);
    }
    for (const auto& job : jobs) {
        {
            std::lock_guard<std::mutex> hold(m_lock);
            // Checked per job, just before it runs: if job A takes 3000 ms and B, queued behind
            // it, waits at most 2000, B is abandoned by now and skipped.
            if (job->abandoned || m_stopping) {
                continue;  // the client gave up: nothing is done for it
            }
            job->taken = true;
        }
        m_answered.notify_all();
        // Runs without the lock, so other clients can still push or time out meanwhile.
        Handled handled = run(job->request);
        {
            std::lock_guard<std::mutex> hold(m_lock);
            job->handled = std::move(handled);
            job->done = true;
        }
        m_answered.notify_all();
    }
}

void RequestQueue::Stop() {
    {
        std::lock_guard<std::mutex> hold(m_lock);
        // Set under the lock, so a client cannot test the flag, miss the notification and then
        // sleep.
        m_stopping = true;
    }
    m_answered.notify_all();
}

bool RequestQueue::Stopping() const {
    std::lock_guard<std::mutex> hold(m_lock);
    return m_stopping;
}

}  // namespace mxt::control

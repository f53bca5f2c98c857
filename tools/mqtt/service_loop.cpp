#include "service_loop.h"

#include <poll.h>
#include <signal.h>
#include <sys/eventfd.h>
#include <sys/signalfd.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <chrono>
#include <cstdint>
#include <stdexcept>

namespace mxt::mqtt {
namespace {

// Every signal that ends the process by default and is sent to end it: each
// goes through the same switch-off (a terminal closed, Ctrl+\\, systemctl).
sigset_t StopSignals() {
    sigset_t set;
    sigemptyset(&set);
    for (const int signal : ServiceLoop::kStopSignals) {
        sigaddset(&set, signal);
    }
    return set;
}

// The shorter of two waits in milliseconds, either of which may be
// kNoDeadline (for ever).
int Sooner(int a, int b) {
    if (a < 0) {
        return b;
    }
    return b < 0 ? a : std::min(a, b);
}

int64_t NowMs() {
    return std::chrono::duration_cast<std::chrono::milliseconds>(
               std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

}  // namespace

ServiceLoop::ServiceLoop() {
    const sigset_t set = StopSignals();
    pthread_sigmask(SIG_BLOCK, &set, &m_oldMask);
    m_signalFd.Reset(signalfd(-1, &set, SFD_CLOEXEC | SFD_NONBLOCK));
    m_eventFd.Reset(eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK));
    if (!m_signalFd.Valid() || !m_eventFd.Valid()) {
        throw std::runtime_error("service loop: no eventfd or signalfd");
    }
}

ServiceLoop::~ServiceLoop() {
    m_eventFd.Reset();
    m_signalFd.Reset();
    pthread_sigmask(SIG_SETMASK, &m_oldMask, nullptr);
}

void ServiceLoop::Post(Task task) {
    {
        std::lock_guard<std::mutex> hold(m_lock);
        m_tasks.push_back(std::move(task));
    }
    const uint64_t one = 1;
    // A full counter (never in practice) still leaves the loop woken.
    [[maybe_unused]] const ssize_t n = ::write(m_eventFd.Get(), &one, sizeof one);
}

void ServiceLoop::RunTasks() {
    uint64_t count;
    [[maybe_unused]] const ssize_t n =
        ::read(m_eventFd.Get(), &count, sizeof count);  // non-blocking
    // One at a time from the shared queue, so a task that waits (and runs the
    // loop itself) leaves the rest in order for that inner loop. Only as many
    // as are queued now: a task posted by a task runs in the next round.
    size_t left;
    {
        std::lock_guard<std::mutex> hold(m_lock);
        left = m_tasks.size();
    }
    for (; left > 0; --left) {
        Task task;
        {
            std::lock_guard<std::mutex> hold(m_lock);
            if (m_tasks.empty()) {
                return;
            }
            task = std::move(m_tasks.front());
            m_tasks.pop_front();
        }
        task();
    }
}

void ServiceLoop::TakeSignals() {
    signalfd_siginfo info;
    while (::read(m_signalFd.Get(), &info, sizeof info) == static_cast<ssize_t>(sizeof info)) {
        if (m_onSignal) {
            m_onSignal(static_cast<int>(info.ssi_signo));
        }
    }
}

bool ServiceLoop::RunUntil(const std::function<bool()>& done, int timeoutMs, int wakeMs) {
    const int64_t start = NowMs();
    for (;;) {
        if (done()) {
            return true;
        }
        int wait = Sooner(wakeMs, m_roundDueMs);
        if (timeoutMs >= 0) {
            const int64_t left = timeoutMs - (NowMs() - start);
            if (left <= 0) {
                return false;
            }
            wait = Sooner(wait, static_cast<int>(std::min<int64_t>(left, INT_MAX)));
        }
        bool queued;
        {
            // Tasks left by an outer round (this is a wait inside a task)
            // are not announced on the eventfd again.
            std::lock_guard<std::mutex> hold(m_lock);
            queued = !m_tasks.empty();
        }
        pollfd fds[2] = {{m_eventFd.Get(), POLLIN, 0}, {m_signalFd.Get(), POLLIN, 0}};
        const int ready = ::poll(fds, 2, queued ? 0 : wait);
        if (ready < 0 && errno != EINTR) {
            throw std::runtime_error("service loop: poll failed");
        }
        if (ready > 0 && (fds[1].revents & POLLIN) != 0) {
            TakeSignals();
        }
        if (queued || (ready > 0 && (fds[0].revents & POLLIN) != 0)) {
            RunTasks();
        }
        m_roundDueMs = m_round ? m_round() : kNoDeadline;
    }
}

}  // namespace mxt::mqtt

// WakeSignal on POSIX: a flag under a mutex and a condition variable, timed
// against steady_clock (CLOCK_MONOTONIC, to the microsecond).
#include <condition_variable>
#include <mutex>

#include "common/tick_clock.h"
#include "device/poll_worker_wake.h"

namespace mxt {

struct WakeSignal::Impl {
    std::mutex lock;
    std::condition_variable raised;
    bool pending = false;
};

WakeSignal::WakeSignal() : m_impl(std::make_unique<Impl>()) {}

WakeSignal::~WakeSignal() = default;

void WakeSignal::Raise() {
    {
        std::lock_guard<std::mutex> hold(m_impl->lock);
        m_impl->pending = true;
    }
    m_impl->raised.notify_one();
}

bool WakeSignal::WaitUntil(uint32_t deadline) {
    const auto expiry = WaitExpiry(deadline);
    std::unique_lock<std::mutex> hold(m_impl->lock);
    const bool raised = m_impl->raised.wait_until(hold, expiry, [this] { return m_impl->pending; });
    m_impl->pending = false;
    return raised;
}

void WakeSignal::Wait() {
    std::unique_lock<std::mutex> hold(m_impl->lock);
    m_impl->raised.wait(hold, [this] { return m_impl->pending; });
    m_impl->pending = false;
}

}  // namespace mxt

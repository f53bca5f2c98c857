#include "common/tick_clock.h"

#include <atomic>
#include <thread>

namespace mxt {

namespace {

using Clock = std::chrono::steady_clock;

std::atomic<uint32_t> g_granularityUs{0};

int64_t MillisecondsOf(Clock::time_point t) {
    return std::chrono::duration_cast<std::chrono::milliseconds>(t.time_since_epoch()).count();
}

// `due`, put off to the next grid point under the seam.
Clock::time_point OnTheGrid(Clock::time_point due) {
    using std::chrono::microseconds;
    const int64_t grid = g_granularityUs.load();
    if (grid <= 0) {
        return due;
    }
    const int64_t dueUs = std::chrono::duration_cast<microseconds>(due.time_since_epoch()).count();
    const int64_t tickUs = (dueUs + grid - 1) / grid * grid;
    return Clock::time_point{std::chrono::duration_cast<Clock::duration>(microseconds(tickUs))};
}

}  // namespace

uint32_t TickCount() {
    return static_cast<uint32_t>(static_cast<uint64_t>(MillisecondsOf(Clock::now())));
}

void SetWaitGranularityUs(uint32_t granularityUs) {
    g_granularityUs.store(granularityUs);
}

uint32_t WaitGranularityUs() {
    return g_granularityUs.load();
}

Clock::time_point WaitExpiry(uint32_t deadline) {
    // The full (unwrapped) millisecond count at which TickCount() reads
    // `deadline`, taken relative to now.
    const int64_t nowMs = MillisecondsOf(Clock::now());
    const int64_t dueMs = nowMs + TicksSince(static_cast<uint32_t>(nowMs), deadline);
    return OnTheGrid(Clock::time_point{
        std::chrono::duration_cast<Clock::duration>(std::chrono::milliseconds(dueMs))});
}

int32_t WaitMsUntil(uint32_t deadline) {
    const auto left = WaitExpiry(deadline) - Clock::now();
    if (left <= Clock::duration::zero()) {
        return 0;
    }
    // Rounded up: a wait that ends early would have to be waited again.
    const auto ms = std::chrono::ceil<std::chrono::milliseconds>(left).count();
    return ms > INT32_MAX ? INT32_MAX : static_cast<int32_t>(ms);
}

namespace {

// A sleep the system may end a fraction of a millisecond early (mingw's
// sleeps count on another clock than steady_clock's) is slept out.
void SleepTill(Clock::time_point expiry) {
    for (auto now = Clock::now(); now < expiry; now = Clock::now()) {
        std::this_thread::sleep_for(expiry - now);
    }
}

}  // namespace

void SleepUntil(uint32_t deadline) {
    SleepTill(WaitExpiry(deadline));
}

void PauseMs(uint32_t ms) {
    SleepTill(OnTheGrid(Clock::now() + std::chrono::milliseconds(ms)));
}

}  // namespace mxt

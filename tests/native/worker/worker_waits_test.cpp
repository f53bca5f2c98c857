// How the worker and its requester wait: the worker sleeps until its next
// job (it wakes a few times a second, not every millisecond), a request
// goes on as soon as the worker has the states, and on a PC whose timer
// ticks every 15.6 ms the cadence, the request latency and the time-outs
// still hold.
#include <gtest/gtest.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <ostream>
#include <string>
#include <thread>
#include <vector>

#include "device/poll_worker.h"
#include "process_wakeups.h"
#include "sim_log_format.h"
#include "worker_fixture.h"

namespace mxt {
namespace {

using test::Report;
using test::WireLine;
using test::WorkerTest;

double Median(std::vector<double> values) {
    std::sort(values.begin(), values.end());
    return values.empty() ? 0.0 : values[values.size() / 2];
}

struct WakeCase {
    const char* name;
    std::vector<std::string> simArgs;
    bool connected;
    double maxPerSecond;
};

void PrintTo(const WakeCase& c, std::ostream* os) {
    *os << c.name;
}

class WorkerWakeups : public WorkerTest, public ::testing::WithParamInterface<WakeCase> {};

// The old worker woke every millisecond (about 900 times a second here);
// this one for each read, each reply and each time-out.
TEST_P(WorkerWakeups, WakesOnlyForWhatItNeeds) {
    const WakeCase& c = GetParam();
    ASSERT_NO_FATAL_FAILURE(StartDevice(c.simArgs));
    shared_->events = events_;
    shared_->m_portNumber = kPort;
    shared_->m_link = c.connected ? kLinkUp : kLinkDown;
    // The worker on a thread of the test's own, so its wake-ups can be read.
    std::atomic<long> tid{0};
    std::thread worker([&tid, shared = shared_] {
        tid = ::syscall(SYS_gettid);
        PollThreadProc(shared);
    });
    PauseMs(500);  // settled: the first reads (or time-outs) under way
    const long before = sim::ThreadWakeups(::getpid(), static_cast<pid_t>(tid.load()));
    const uint32_t start = TickCount();
    PauseMs(2500);
    const long after = sim::ThreadWakeups(::getpid(), static_cast<pid_t>(tid.load()));
    const double seconds = TicksSince(start, TickCount()) / 1000.0;
    const bool stopped = StopPollWorker(*shared_, 10000);
    worker.join();
    ASSERT_TRUE(stopped);
    ASSERT_GE(before, 0) << "no voluntary_ctxt_switches in /proc";
    const double perSecond = (after - before) / seconds;
    EXPECT_LE(perSecond, c.maxPerSecond) << after - before << " wake-ups in " << seconds << " s";
    if (c.connected) {
        EXPECT_FALSE(Wire("RC").empty()) << "it did not poll at all";
    }
}

INSTANTIATE_TEST_SUITE_P(Cases, WorkerWakeups,
                         ::testing::Values(
                             // Five reads a second, each a wait for its time and one for its reply.
                             WakeCase{"HealthyDevice", {"--outlets", "111111"}, true, 40.0},
                             // A read and the identity after it (each waited out), then a look
                             // for the device every 2 s.
                             WakeCase{"SilentDevice", {"--fault", "silent"}, true, 15.0},
                             // Nothing to do: it sleeps until asked.
                             WakeCase{"NotConnected", {}, false, 1.0}),
                         [](const ::testing::TestParamInfo<WakeCase>& info) {
                             return info.param.name;
                         });

TEST_F(WorkerTest, RequestGoesOnOnceTheWorkerHasTheStatesWithin100Ms) {
    ASSERT_NO_FATAL_FAILURE(StartDevice({"--outlets", "000000"}));
    ASSERT_NO_FATAL_FAILURE(StartWorker());
    std::vector<double> waits;
    for (int i = 0; i < 7; ++i) {
        PauseMs(static_cast<uint32_t>(60 + 37 * i));  // at varying points of the cycle
        shared_->m_outlet[i % kOutletCount] = 1 - shared_->m_outlet[i % kOutletCount];
        const uint32_t start = TickCount();
        ASSERT_TRUE(RequestOutletUpdate(*shared_));
        waits.push_back(TicksSince(start, TickCount()));
        EXPECT_NE(shared_->m_updateState, Requested) << "went on before the worker had it";
        ASSERT_TRUE(WaitOutletUpdateServed(*shared_, 3000));
    }
    // Not a fixed pause any more: the worker is asleep, or inside a read of
    // a millisecond or two, when asked.
    EXPECT_LT(Median(waits), 50.0);
}

TEST_F(WorkerTest, RequestWithNoWorkerToTakeItGoesOnAfterItsBound) {
    ASSERT_NO_FATAL_FAILURE(StartDevice());
    shared_->m_link = kLinkUp;
    const uint32_t start = TickCount();
    ASSERT_TRUE(RequestOutletUpdate(*shared_));
    const int32_t waited = TicksSince(start, TickCount());
    EXPECT_GE(waited, 100);
    EXPECT_LT(waited, 100 + 1500);
    EXPECT_EQ(shared_->m_updateState, Requested) << "still there for the worker to come";
}

TEST_F(WorkerTest, HeldWorkerPollsAgainAsSoonAsReleased) {
    ASSERT_NO_FATAL_FAILURE(StartDevice({"--outlets", "111111"}));
    shared_->m_hold = 1;
    ASSERT_NO_FATAL_FAILURE(StartWorker());
    PauseMs(600);
    EXPECT_TRUE(Wire("RC").empty()) << "polled while held";
    shared_->m_hold = 0;
    const double released = sim::MonotonicMs();
    WakePollWorker(*shared_);
    ASSERT_TRUE(WaitForWire("RC", 1, 3000));
    // The read was due long ago: it follows the release at once, not at some
    // later wake-up.
    EXPECT_LT(Wire("RC")[0].ms - released, 150.0);
}

// A stock Windows timer, seen through the seam: every timed wait ends only on
// a 15.625 ms tick, while waits that end on an event (a reply, a request)
// end at once.
TEST_F(WorkerTest, CadenceRequestsAndTimeOutsHoldWithCoarseTimers) {
    const ScopedWaitGranularity coarse(kStockWindowsTimerUs);
    ASSERT_NO_FATAL_FAILURE(StartDevice({"--outlets", "111111"}));
    ASSERT_NO_FATAL_FAILURE(StartWorker());

    std::vector<double> latencies;
    std::vector<double> waits;
    for (int i = 0; i < 7; ++i) {
        PauseMs(static_cast<uint32_t>(90 + 41 * i));
        shared_->m_outlet[i % kOutletCount] = 1 - shared_->m_outlet[i % kOutletCount];
        const double at = sim::MonotonicMs();
        const uint32_t start = TickCount();
        ASSERT_TRUE(RequestOutletUpdate(*shared_));
        waits.push_back(TicksSince(start, TickCount()));
        ASSERT_TRUE(WaitOutletUpdateServed(*shared_, 3000));
        const std::vector<WireLine> sets = Wire("SC");
        ASSERT_EQ(sets.size(), static_cast<size_t>(i + 1));
        latencies.push_back(sets.back().ms - at);
    }
    // Less than a tick: a worker that slept in timed steps would take half a
    // tick on average to see the request.
    EXPECT_LT(Median(latencies), 8.0);
    EXPECT_LT(Median(waits), 50.0);

    ASSERT_TRUE(WaitForWire("RC", 14, 15000));
    const std::vector<WireLine> reads = Wire("RC");
    const double mean = (reads[13].ms - reads[0].ms) / 13.0;
    // 200 ms rounded up to the tick: 203.1 ms (the benchmark measures it).
    EXPECT_GE(mean, 195.0);
    EXPECT_LE(mean, 230.0);

    // The device falls silent: the read waits out its full 500 ms, the
    // identity after it its full 1000 ms; then the link ends.
    ASSERT_TRUE(sim_.Ok("fault silent"));
    const size_t answered = Wire().size();
    ASSERT_TRUE(WaitForLink(kLinkLost, 6000));
    const double lostAt = sim::MonotonicMs();
    const std::vector<WireLine> silent = Wire();
    ASSERT_GE(silent.size(), answered + 1);
    ASSERT_EQ(silent.back().line, "WHO?");
    const WireLine& read = silent[silent.size() - 2];
    EXPECT_EQ(read.line.compare(0, 2, "RC"), 0) << read.line;
    EXPECT_GE(silent.back().ms - read.ms, 495.0) << "a time-out was cut short";
    EXPECT_GE(lostAt - silent.back().ms, 995.0) << "a time-out was cut short";
    EXPECT_LT(lostAt - read.ms, 2000.0) << "the loss must show within 2 s";
    EXPECT_EQ(events_->Count(Report::LinkChanged), 1u);
}

}  // namespace
}  // namespace mxt

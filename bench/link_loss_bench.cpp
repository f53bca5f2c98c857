// How soon the polling worker shows that the device has stopped answering:
// the time from the first command the device leaves unanswered (its line in
// the simulator's log) to the worker's report that the link is lost, over N
// runs (default 20) of each kind:
//
//   read  the device falls silent while it is polled (a channel read is the
//         first unanswered command), at a random moment of the 200 ms cadence;
//   set   it falls silent at an outlet request (the set-outlets command is).
//
//   mxt52-bench-loss [--runs N]
//
// Each run starts a fresh worker on a link that is up and polled, so the runs
// do not wait for the device to be found again. The goal is 2000 ms, the
// worst run included.
#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <mutex>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "common/tick_clock.h"
#include "device/comm_port.h"
#include "device/poll_worker.h"
#include "sim_client.h"
#include "sim_log_format.h"

namespace {

using mxt::sim::MonotonicMs;

constexpr int kPort = 9;
constexpr double kGoalMs = 2000.0;

// Notes when the link was reported lost, on the simulator's clock.
class LossClock : public mxt::IWorkerEvents {
public:
    void ReadingsChanged() override {
        std::lock_guard<std::mutex> hold(m_lock);
        ++m_readings;
        m_changed.notify_all();
    }
    void OutletSetFinished(mxt::SetOutcome) override {}
    void LinkChanged() override {
        std::lock_guard<std::mutex> hold(m_lock);
        m_lostAt = MonotonicMs();
        m_changed.notify_all();
    }
    bool AwaitReadings(int count, int timeoutMs) {
        std::unique_lock<std::mutex> hold(m_lock);
        return m_changed.wait_for(hold, std::chrono::milliseconds(timeoutMs),
                                  [&] { return m_readings >= count; });
    }
    // The moment of the loss report, or a negative value when none came.
    double AwaitLoss(int timeoutMs) {
        std::unique_lock<std::mutex> hold(m_lock);
        m_changed.wait_for(hold, std::chrono::milliseconds(timeoutMs),
                           [&] { return m_lostAt >= 0; });
        return m_lostAt;
    }

private:
    std::mutex m_lock;
    std::condition_variable m_changed;
    int m_readings = 0;
    double m_lostAt = -1;
};

struct Stats {
    double median;
    double worst;
};

Stats Summarise(std::vector<double> values) {
    std::sort(values.begin(), values.end());
    return {values[values.size() / 2], values.back()};
}

// One run; the milliseconds from the first unanswered command to the loss
// report, or a negative value on failure.
double OneRun(mxt::sim::SimProcess& sim, bool atRequest, std::mt19937& random) {
    auto shared = std::make_shared<mxt::WorkerShared>();
    auto clock = std::make_shared<LossClock>();
    shared->events = clock;
    shared->m_portNumber = kPort;
    if (shared->m_port.Open(mxt::DeviceLineParams(kPort)) == 0) {
        std::fprintf(stderr, "cannot open %s\n", sim.PtyPath().c_str());
        return -1;
    }
    shared->m_port.SetLines(1, 1);
    shared->m_link = mxt::kLinkUp;
    if (!mxt::StartPollWorker(shared)) {
        return -1;
    }
    const bool polled = clock->AwaitReadings(3, 5000);
    // Somewhere in the cadence.
    mxt::PauseMs(std::uniform_int_distribution<uint32_t>(0, 199)(random));
    // A line the simulator logs from here on may be answered no more.
    const double silentFrom = MonotonicMs();
    const bool silenced = sim.Ok("fault silent");
    if (atRequest) {
        shared->m_outlet[0] = 1 - shared->m_outlet[0].load();
        mxt::RequestOutletUpdate(*shared);
    }
    const double lostAt = clock->AwaitLoss(5000);
    mxt::StopPollWorker(*shared, 10000);
    shared->m_port.Close();
    sim.Ok("fault none");
    const std::vector<mxt::sim::LogLine> log = sim.ReadLog();
    size_t first = 0;
    while (first < log.size() && log[first].ms < silentFrom) {
        ++first;
    }
    if (!polled || !silenced || lostAt < 0 || first == log.size()) {
        std::fprintf(stderr, "run failed (polled %d, silenced %d, lost %.0f)\n", polled, silenced,
                     lostAt);
        return -1;
    }
    return lostAt - log[first].ms;
}

}  // namespace

int main(int argc, char** argv) {
    int runs = 20;
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "--runs") == 0 && i + 1 < argc) {
            runs = std::max(1, std::atoi(argv[++i]));
        } else {
            std::fprintf(stderr, "usage: mxt52-bench-loss [--runs N]\n");
            return 2;
        }
    }
    mxt::sim::SimProcess sim;
    if (!sim.Start({"--outlets", "111111"})) {
        std::fprintf(stderr, "simulator: %s\n", sim.Error().c_str());
        return 1;
    }
    mxt::SetPosixPortPath(kPort, sim.PtyPath());
    std::mt19937 random(20);
    std::printf("first unanswered command -> link lost reported, %d runs each\n", runs);
    bool met = true;
    for (const bool atRequest : {false, true}) {
        std::vector<double> times;
        for (int r = 0; r < runs; ++r) {
            const double ms = OneRun(sim, atRequest, random);
            if (ms < 0) {
                return 1;
            }
            times.push_back(ms);
        }
        const Stats s = Summarise(times);
        const bool ok = s.worst <= kGoalMs;
        met &= ok;
        std::printf(
            "%-40s median %7.1f ms  worst %7.1f ms  (goal <= %.0f ms) %s\n",
            atRequest ? "silent from a set-outlets command:" : "silent from a channel read:",
            s.median, s.worst, kGoalMs, ok ? "met" : "NOT MET");
    }
    mxt::SetPosixPortPath(kPort, "");
    return met ? 0 : 1;
}

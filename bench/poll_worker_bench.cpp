// The polling worker against the simulator for a while (60 s by default):
// the interval between channel reads on the wire, the time from
// RequestOutletUpdate to the set-outlets command on the wire, and the
// worker's CPU time and wake-ups beside a plain loop of 1 ms sleeps run over
// the same time. A wake-up is a voluntary context switch of the thread: each
// time it gave up the processor to wait (for a reply, a deadline, a request).
//
//   mxt52-bench-worker [--seconds N] [--silent] [--coarse-timer]
//
// --silent makes the device answer nothing (reads then fail by time-out); no
// outlet updates are requested then, so the intervals show the bare cadence.
// --coarse-timer runs the worker as on a stock Windows PC, whose timed waits
// end only on a 15.625 ms timer tick (the seam of common/tick_clock.h); the
// reference loop keeps this machine's precise sleeps.
//
// With a healthy device the figures are printed beside their goals at the end.
#include <pthread.h>
#include <sys/resource.h>
#include <time.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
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
constexpr int kRequestEveryMs = 400;

double ThreadCpuMs() {
    timespec t{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return t.tv_sec * 1000.0 + t.tv_nsec / 1e6;
}

long ThreadWakeups() {
    rusage usage{};
    getrusage(RUSAGE_THREAD, &usage);
    return usage.ru_nvcsw;
}

// CPU time and wake-ups of the calling thread.
struct ThreadCost {
    double cpuMs = 0;
    long wakeups = 0;
};

ThreadCost ThreadUsage() {
    return {ThreadCpuMs(), ThreadWakeups()};
}

ThreadCost UsageSince(const ThreadCost& start) {
    const ThreadCost now = ThreadUsage();
    return {now.cpuMs - start.cpuMs, now.wakeups - start.wakeups};
}

class CountingEvents : public mxt::IWorkerEvents {
public:
    void ReadingsChanged() override { ++posted; }
    void OutletSetFinished(mxt::SetOutcome) override { ++posted; }
    void LinkChanged() override { ++posted; }
    std::atomic<long> posted{0};
};

struct Stats {
    size_t count = 0;
    double mean = 0, p50 = 0, p99 = 0, min = 0, max = 0;
};

Stats Summarise(std::vector<double> values) {
    Stats s;
    s.count = values.size();
    if (values.empty()) {
        return s;
    }
    std::sort(values.begin(), values.end());
    double sum = 0;
    for (double v : values) {
        sum += v;
    }
    auto at = [&](double q) {
        const size_t i = static_cast<size_t>(q * static_cast<double>(values.size() - 1) + 0.5);
        return values[std::min(i, values.size() - 1)];
    };
    s.mean = sum / static_cast<double>(values.size());
    s.p50 = at(0.50);
    s.p99 = at(0.99);
    s.min = values.front();
    s.max = values.back();
    return s;
}

void Print(const char* what, const Stats& s) {
    std::printf("%-34s n=%-5zu mean %7.2f  p50 %7.2f  p99 %7.2f  min %7.2f  max %7.2f ms\n", what,
                s.count, s.mean, s.p50, s.p99, s.min, s.max);
}

int Usage() {
    std::fprintf(stderr, "usage: mxt52-bench-worker [--seconds N] [--silent] [--coarse-timer]\n");
    return 2;
}

// One line of the goals table; false when the goal is not met.
bool Goal(const char* what, const char* measured, const char* goal, bool met) {
    std::printf("  %-38s %-22s %-26s %s\n", what, measured, goal, met ? "met" : "NOT MET");
    return met;
}

std::string Format(const char* format, double value) {
    char text[64];
    std::snprintf(text, sizeof text, format, value);
    return text;
}

}  // namespace

int main(int argc, char** argv) {
    int seconds = 60;
    bool silent = false;
    bool coarse = false;
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "--seconds") == 0 && i + 1 < argc) {
            seconds = std::atoi(argv[++i]);
        } else if (std::strcmp(argv[i], "--silent") == 0) {
            silent = true;
        } else if (std::strcmp(argv[i], "--coarse-timer") == 0) {
            coarse = true;
        } else {
            return Usage();
        }
    }
    if (seconds < 1) {
        return Usage();
    }

    mxt::sim::SimProcess sim;
    std::vector<std::string> simArgs = {"--outlets", "111111"};
    if (silent) {
        simArgs.insert(simArgs.end(), {"--fault", "silent"});
    }
    if (!sim.Start(simArgs)) {
        std::fprintf(stderr, "simulator: %s\n", sim.Error().c_str());
        return 1;
    }
    mxt::SetPosixPortPath(kPort, sim.PtyPath());

    auto shared = std::make_shared<mxt::WorkerShared>();
    auto poster = std::make_shared<CountingEvents>();
    shared->events = poster;
    shared->m_portNumber = kPort;
    if (shared->m_port.Open(mxt::DeviceLineParams(kPort)) == 0) {
        std::fprintf(stderr, "cannot open %s\n", sim.PtyPath().c_str());
        return 1;
    }
    shared->m_port.SetLines(1, 1);
    shared->m_link = mxt::kLinkUp;

    const mxt::ScopedWaitGranularity seam(coarse ? mxt::kStockWindowsTimerUs : 0);
    std::printf("worker against mxt52-sim for %d s (%s device, %s timed waits)\n", seconds,
                silent ? "silent" : "healthy",
                coarse ? "coarse: 15.625 ms tick" : "this machine's precise");
    const double startMs = MonotonicMs();
    const double endMs = startMs + seconds * 1000.0;

    ThreadCost workerUsage;
    std::thread worker([&] {
        const ThreadCost start = ThreadUsage();
        mxt::PollThreadProc(shared);
        workerUsage = UsageSince(start);
    });
    // The reference: what the worker was built from, a loop of 1 ms pauses.
    ThreadCost referenceUsage;
    double referenceWallMs = 0;
    std::thread reference([&] {
        const ThreadCost start = ThreadUsage();
        const double startMs = MonotonicMs();
        while (MonotonicMs() < endMs) {
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        referenceUsage = UsageSince(start);
        referenceWallMs = MonotonicMs() - startMs;
    });

    // Outlet changes at intervals, at varying points of the read cycle.
    std::vector<double> requestedAt;
    int refused = 0;
    int step = 0;
    while (!silent && MonotonicMs() + kRequestEveryMs + 1000 < endMs) {
        mxt::PauseMs(static_cast<uint32_t>(kRequestEveryMs + (step * 37) % 200));
        const int outlet = step % mxt::kOutletCount;
        shared->m_outlet[outlet] = 1 - shared->m_outlet[outlet];
        ++step;
        const double at = MonotonicMs();
        if (mxt::RequestOutletUpdate(*shared)) {
            requestedAt.push_back(at);
        } else {
            ++refused;
        }
        mxt::WaitOutletUpdateServed(*shared, 2500);
    }
    while (MonotonicMs() < endMs) {
        mxt::PauseMs(5);
    }
    const bool stopped = mxt::StopPollWorker(*shared, 10000);
    const double wallMs = MonotonicMs() - startMs;
    worker.join();
    reference.join();

    std::vector<mxt::sim::LogLine> log = sim.ReadLog();
    std::vector<double> readIntervals;
    std::vector<double> setLatencies;
    double lastRead = -1;
    int expectedChannel = 1;
    int orderErrors = 0;
    size_t reads = 0;
    size_t nextRequest = 0;
    for (const mxt::sim::LogLine& l : log) {
        if (l.line.rfind("RC", 0) == 0) {
            if (l.line != "RC" + std::to_string(expectedChannel)) {
                ++orderErrors;
            }
            expectedChannel = expectedChannel % mxt::kOutletCount + 1;
            if (lastRead >= 0) {
                readIntervals.push_back(l.ms - lastRead);
            }
            lastRead = l.ms;
            ++reads;
        } else if (l.line.rfind("SC", 0) == 0 && nextRequest < requestedAt.size()) {
            setLatencies.push_back(l.ms - requestedAt[nextRequest++]);
        }
    }

    std::printf("channel reads: %zu, out of order: %d, reports to the window: %ld\n", reads,
                orderErrors, poster->posted.load());
    const Stats intervals = Summarise(readIntervals);
    Print("interval between channel reads", intervals);
    std::printf("outlet updates: %zu requested, %d refused, %zu seen on the wire\n",
                requestedAt.size(), refused, setLatencies.size());
    const Stats latency = Summarise(setLatencies);
    Print("request -> set-outlets on the wire", latency);
    const double workerPercent = 100.0 * workerUsage.cpuMs / wallMs;
    const double workerWakeups = workerUsage.wakeups * 1000.0 / wallMs;
    const double referencePercent = 100.0 * referenceUsage.cpuMs / referenceWallMs;
    const double referenceWakeups = referenceUsage.wakeups * 1000.0 / referenceWallMs;
    const double ratio = workerUsage.cpuMs > 0 ? referencePercent / workerPercent : 0.0;
    std::printf("worker CPU:      %8.1f ms in %5.1f s (%.3f %% of a core), %6.1f wake-ups/s\n",
                workerUsage.cpuMs, wallMs / 1000.0, workerPercent, workerWakeups);
    std::printf("1 ms-sleep loop: %8.1f ms in %5.1f s (%.3f %% of a core), %6.1f wake-ups/s\n",
                referenceUsage.cpuMs, referenceWallMs / 1000.0, referencePercent, referenceWakeups);
    std::printf("the loop costs %.1fx the worker's CPU\n", ratio);
    std::printf("stop acknowledged: %s\n", stopped ? "yes" : "NO");

    bool met = true;
    if (!silent) {
        std::printf("\ngoals (%s timed waits):\n", coarse ? "coarse" : "precise");
        met &= Goal("worker CPU while polling", Format("%.3f %%", workerPercent).c_str(),
                    "<= 0.15 %", workerPercent <= 0.15);
        met &= Goal("1 ms-sleep loop CPU / worker CPU", Format("%.1fx", ratio).c_str(), ">= 8x",
                    ratio >= 8.0);
        met &= Goal(
            "worker wake-ups",
            (Format("%.1f/s", workerWakeups) + Format(" (loop %.0f/s)", referenceWakeups)).c_str(),
            "<= 30/s", workerWakeups <= 30.0);
        met &= Goal(
            "interval between reads, mean", Format("%.2f ms", intervals.mean).c_str(),
            coarse ? "<= 205 ms" : "200-203 ms",
            coarse ? intervals.mean <= 205.0 : intervals.mean >= 200.0 && intervals.mean <= 203.0);
        met &= Goal("interval between reads, p99", Format("%.2f ms", intervals.p99).c_str(),
                    "<= 210 ms", intervals.p99 <= 210.0);
        // The latency goal is this machine's; under the seam it is shown only.
        const bool latencyMet =
            Goal("request -> command on the wire, p99", Format("%.2f ms", latency.p99).c_str(),
                 coarse ? "(precise waits: <= 2 ms)" : "<= 2 ms", latency.p99 <= 2.0);
        met &= coarse || latencyMet;
    }
    return stopped && orderErrors == 0 && met ? 0 : 1;
}

// A polling worker against the device simulator: the simulator on a
// pseudo-terminal mapped to a COM number, a poster that queues what the
// worker posts, an alarm player that counts plays.
#pragma once

#include <gtest/gtest.h>

#include <atomic>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "common/tick_clock.h"
#include "device/poll_worker.h"
#include "sim_client.h"

namespace mxt {
namespace test {

struct Posted {
    uint32_t message;
    uintptr_t wParam;
    uint32_t tick;
};

class QueuePoster : public IWindowPoster {
public:
    void Post(uint32_t message, uintptr_t wParam) override {
        std::lock_guard<std::mutex> hold(m_lock);
        m_posted.push_back({message, wParam, TickCount()});
    }
    std::vector<Posted> Taken() const {
        std::lock_guard<std::mutex> hold(m_lock);
        return m_posted;
    }
    size_t Count(uint32_t message) const {
        size_t n = 0;
        for (const Posted& p : Taken()) {
            n += p.message == message ? 1 : 0;
        }
        return n;
    }

private:
    mutable std::mutex m_lock;
    std::vector<Posted> m_posted;
};

class CountingAlarm : public IAlarmPlayer {
public:
    void Play(int32_t soundHandle) override {
        lastHandle = soundHandle;
        ++plays;
    }
    std::atomic<int> plays{0};
    std::atomic<int32_t> lastHandle{0};
};

// A received line from the simulator's log, its time in our ticks' clock.
struct WireLine {
    double ms;
    std::string line;
};

class WorkerTest : public ::testing::Test {
protected:
    static constexpr int kPort = 7;

    void TearDown() override;

    // Starts the simulator with `args` and opens the port on it.
    void StartDevice(const std::vector<std::string>& args = {});
    // Opens the port as the connection procedure does (under the port lock).
    bool OpenPort();
    // Marks the device connected and starts the worker.
    void StartWorker(bool connected = true);
    // Stop handshake; the elapsed milliseconds, or -1 when it timed out.
    int StopWorker(int timeoutMs);

    // Lines the simulator received, optionally only those starting with `prefix`.
    std::vector<WireLine> Wire(const std::string& prefix = "") const;
    // Waits until the simulator has received `count` lines starting with `prefix`.
    bool WaitForWire(const std::string& prefix, size_t count, int timeoutMs) const;

    sim::SimProcess sim_;
    std::shared_ptr<WorkerShared> shared_ = std::make_shared<WorkerShared>();
    std::shared_ptr<QueuePoster> poster_ = std::make_shared<QueuePoster>();
    std::shared_ptr<CountingAlarm> alarm_ = std::make_shared<CountingAlarm>();
    bool workerStarted_ = false;
};

}  // namespace test
}  // namespace mxt

// A polling worker against the device simulator: the simulator on a
// pseudo-terminal mapped to a COM number, a recorder of what the worker
// reports, an alarm player that counts plays.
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

// What the worker reported, in order, with the moment of the report.
enum class Report { Readings, SetFinished, LinkChanged };

struct Reported {
    Report report;
    SetOutcome outcome;  // SetFinished only
    int32_t link;        // LinkChanged only: the link state right after the report
    uint32_t tick;
    int32_t setMask;  // SetFinished and LinkChanged: m_setMask as the report was made
};

class RecordingEvents : public IWorkerEvents {
public:
    explicit RecordingEvents(const std::atomic<int32_t>* link = nullptr,
                             const std::atomic<int32_t>* setMask = nullptr)
        : m_link(link), m_setMask(setMask) {}
    void ReadingsChanged() override { Note({Report::Readings, SetAccepted, 0, TickCount(), -1}); }
    void OutletSetFinished(SetOutcome outcome) override {
        Note({Report::SetFinished, outcome, 0, TickCount(), SetMask()});
    }
    void LinkChanged() override {
        Note({Report::LinkChanged, SetAccepted, m_link ? m_link->load() : -1, TickCount(),
              SetMask()});
    }
    std::vector<Reported> Taken() const {
        std::lock_guard<std::mutex> hold(m_lock);
        return m_reported;
    }
    size_t Count(Report report) const {
        size_t n = 0;
        for (const Reported& r : Taken()) {
            n += r.report == report ? 1 : 0;
        }
        return n;
    }
    // Outlet requests the device did not accept (no usable reply, or a wrong one).
    size_t SetFailures() const {
        size_t n = 0;
        for (const Reported& r : Taken()) {
            n += r.report == Report::SetFinished &&
                         (r.outcome == SetNoReply || r.outcome == SetWrongReply)
                     ? 1
                     : 0;
        }
        return n;
    }
    // The link states reported so far, in order.
    std::vector<int32_t> Links() const {
        std::vector<int32_t> links;
        for (const Reported& r : Taken()) {
            if (r.report == Report::LinkChanged) {
                links.push_back(r.link);
            }
        }
        return links;
    }

private:
    void Note(const Reported& r) {
        std::lock_guard<std::mutex> hold(m_lock);
        m_reported.push_back(r);
    }

    int32_t SetMask() const { return m_setMask ? m_setMask->load() : -1; }

    const std::atomic<int32_t>* m_link;
    const std::atomic<int32_t>* m_setMask;
    mutable std::mutex m_lock;
    std::vector<Reported> m_reported;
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
    // Marks the link up (or down) and starts the worker.
    void StartWorker(bool connected = true);
    // Waits until the worker has reported the link in `state`.
    bool WaitForLink(int32_t state, int timeoutMs) const;
    // Waits until the worker has made `count` reports of kind `report`.
    bool WaitForReports(Report report, size_t count, int timeoutMs) const;
    // Stop handshake; the elapsed milliseconds, or -1 when it timed out.
    int StopWorker(int timeoutMs);

    // Lines the simulator received, optionally only those starting with `prefix`.
    std::vector<WireLine> Wire(const std::string& prefix = "") const;
    // Waits until the simulator has received `count` lines starting with `prefix`.
    bool WaitForWire(const std::string& prefix, size_t count, int timeoutMs) const;

    sim::SimProcess sim_;
    std::shared_ptr<WorkerShared> shared_ = std::make_shared<WorkerShared>();
    std::shared_ptr<RecordingEvents> events_ =
        std::make_shared<RecordingEvents>(&shared_->m_link, &shared_->m_setMask);
    std::shared_ptr<CountingAlarm> alarm_ = std::make_shared<CountingAlarm>();
    bool workerStarted_ = false;
};

}  // namespace test
}  // namespace mxt

/*
 * Connects a simulator process, a port and a polling worker for each test, then watches the worker
 * from outside. StartDevice comes before StartWorker, since the worker uses the port opened there.
 * The waits poll the recorded reports or the simulator's log every 5 ms until a deadline.
 */
#include "worker_fixture.h"

#include <chrono>

#include "device/comm_port.h"

namespace mxt {
namespace test {

void WorkerTest::TearDown() {
    if (!shared_) {
        SetPosixPortPath(kPort, "");
        return;  // handed over to a worker that outlived its owner
    }
    // Skipped when no worker started or the test already stopped it, so the stop handshake isn't
    // repeated.
    if (workerStarted_ && shared_->m_workerStop.load() != kWorkerStopped) {
        EXPECT_TRUE(StopPollWorker(*shared_, 10000)) << "worker did not stop";
    }
    {
        // Even if the stop timed out, the lock keeps the close from cutting into an exchange.
        std::lock_guard<std::mutex> hold(shared_->m_portLock);
        shared_->m_port.Close();
    }
    SetPosixPortPath(kPort, "");
}

void WorkerTest::StartDevice(const std::vector<std::string>& args) {
    ASSERT_TRUE(sim_.Start(args)) << sim_.Error();
    SetPosixPortPath(kPort, sim_.PtyPath());
    ASSERT_TRUE(OpenPort());
}

bool WorkerTest::OpenPort() {
    std::lock_guard<std::mutex> hold(shared_->m_portLock);
    shared_->m_port.Close();
    if (shared_->m_port.Open(DeviceLineParams(kPort)) == 0) {
        return false;
    }
    shared_->m_port.SetLines(1, 1);
    return true;
}

void WorkerTest::StartWorker(bool connected) {
    shared_->events = events_;
    shared_->alarm = alarm_;
    shared_->m_portNumber = kPort;
    // Replaces any link state the test set earlier; all of these are set before the thread that
    // reads them starts.
    shared_->m_link = connected ? kLinkUp : kLinkDown;
    shared_->m_workerStop = kWorkerRun;
    ASSERT_TRUE(StartPollWorker(shared_));
    // Not reached when the assertion above fails, so TearDown won't wait for a worker that never
    // ran.
    workerStarted_ = true;
}

int WorkerTest::StopWorker(int timeoutMs) {
    const uint32_t start = TickCount();
    if (!StopPollWorker(*shared_, timeoutMs)) {
        return -1;
    }
    return TicksSince(start, TickCount());
}

std::vector<WireLine> WorkerTest::Wire(const std::string& prefix) const {
    std::vector<WireLine> out;
    for (const sim::LogLine& l : sim_.ReadLog()) {
        // An empty prefix matches every line; "SC" keeps "SC05" but drops "RC1".
        if (l.line.compare(0, prefix.size(), prefix) == 0) {
            out.push_back({l.ms, l.line});
        }
    }
    return out;
}

bool WorkerTest::WaitForLink(int32_t state, int timeoutMs) const {
    const uint32_t start = TickCount();
    while (TicksSince(start, TickCount()) < timeoutMs) {
        const std::vector<int32_t> links = events_->Links();
        // Only the newest report counts: after lost then up, waiting for lost fails. The initial
        // state set by StartWorker is no report.
        if (!links.empty() && links.back() == state) {
            return true;
        }
        PauseMs(5);
    }
    return false;
}

bool WorkerTest::WaitForReports(Report report, size_t count, int timeoutMs) const {
    const uint32_t start = TickCount();
    while (TicksSince(start, TickCount()) < timeoutMs) {
        // Counts from the start of the test, so to await a new report pass the earlier count plus
        // one.
        if (events_->Count(report) >= count) {
            return true;
        }
        PauseMs(5);
    }
    return false;
}

bool WorkerTest::WaitForWire(const std::string& prefix, size_t count, int timeoutMs) const {
    const uint32_t start = TickCount();
    while (TicksSince(start, TickCount()) < timeoutMs) {
        if (Wire(prefix).size() >= count) {
            return true;
        }
        PauseMs(5);
    }
    return false;
}

}  // namespace test
}  // namespace mxt

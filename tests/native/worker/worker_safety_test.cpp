// The worker and the user-interface thread on one port, a line that hangs
// up, stopping, and a worker that outlives its owner.
#include <gtest/gtest.h>
#include <sys/resource.h>

#include <memory>
#include <string>
#include <vector>

#include "device/poll_worker.h"
#include "device/protocol.h"
#include "sim_log_format.h"
#include "worker_fixture.h"

namespace mxt {
namespace {

using test::WireLine;
using test::WorkerTest;

double ProcessCpuMs() {
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return (usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) * 1000.0 +
           (usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1000.0;
}

TEST_F(WorkerTest, CloseDuringAReadWaitsUntilTheReadIsDone) {
    // Every reply comes 300 ms late, inside the read's 500 ms time-out.
    ASSERT_NO_FATAL_FAILURE(
        StartDevice({"--outlets", "111111", "--fault", "slow", "--delay", "300"}));
    ASSERT_NO_FATAL_FAILURE(StartWorker());
    ASSERT_TRUE(WaitForWire("RC", 1, 5000));
    double closedAt;
    {
        // What the disconnect command does.
        std::lock_guard<std::mutex> hold(shared_->m_portLock);
        closedAt = sim::MonotonicMs();
        shared_->m_port.SetLines(0, 0);
        shared_->m_port.Close();
        shared_->m_link = kLinkDown;
    }
    // Reads run back to back here (each takes longer than 200 ms), so the
    // lock was taken while one was under way, or just after it ended.
    std::vector<WireLine> reads;
    for (const WireLine& l : Wire("RC")) {
        if (l.ms < closedAt) {
            reads.push_back(l);
        }
    }
    ASSERT_FALSE(reads.empty());
    EXPECT_GE(closedAt - reads.back().ms, 250.0) << "the port was closed under a running read";
    PauseMs(50);
    // Every read sent before the close got its answer: none was cut off.
    EXPECT_EQ(events_->Count(test::Report::Readings), 1 + reads.size());
    EXPECT_EQ(shared_->m_readings.power[0], 98);
}

TEST_F(WorkerTest, IdentificationsNeverInterleaveWithTheWorkersExchanges) {
    // Replies 150 ms late: every exchange is long enough to be run into.
    ASSERT_NO_FATAL_FAILURE(
        StartDevice({"--outlets", "111111", "--fault", "slow", "--delay", "150"}));
    ASSERT_NO_FATAL_FAILURE(StartWorker());
    ASSERT_TRUE(WaitForWire("RC", 1, 5000));
    for (int i = 0; i < 8; ++i) {
        {
            std::lock_guard<std::mutex> hold(shared_->m_portLock);
            EXPECT_EQ(IdentifyDevice(shared_->m_port), 1) << "identification " << i;
        }
        shared_->m_outlet[i % kOutletCount] = 1;
        RequestOutletUpdate(*shared_);  // set-outlets exchanges in the mix too
        PauseMs(37 + 23 * i);           // land at different points of the 200 ms cycle
    }
    ASSERT_TRUE(WaitOutletUpdateServed(*shared_, 3000));
    const std::vector<WireLine> wire = Wire();
    int whos = 0;
    for (size_t i = 0; i < wire.size(); ++i) {
        if (wire[i].line == "WHO?") {
            ++whos;
            ASSERT_LT(i + 1, wire.size());
            EXPECT_EQ(wire[i + 1].line, "EON") << "line " << i + 1 << " interleaved";
        }
    }
    EXPECT_EQ(whos, 8);
    EXPECT_EQ(events_->SetFailures(), 0u);
    EXPECT_GE(Wire("RC").size(), 5u) << "polling stalled";
}

TEST_F(WorkerTest, HangUpEndsTheLinkAtOnceWithoutSpinningAndTheDeviceIsFoundAgain) {
    ASSERT_NO_FATAL_FAILURE(StartDevice({"--outlets", "111111"}));
    shared_->m_outlet[2] = 1;
    ASSERT_NO_FATAL_FAILURE(StartWorker());
    ASSERT_TRUE(WaitForWire("RC", 3, 5000));
    const uint32_t hungUp = TickCount();
    ASSERT_TRUE(sim_.Ok("hangup"));
    ASSERT_TRUE(WaitForLink(kLinkLost, 3000));
    EXPECT_LT(TicksSince(hungUp, TickCount()), 1500) << "a hang-up needs no three time-outs";
    const size_t readingsAtHangUp = events_->Count(test::Report::Readings);
    const double cpuBefore = ProcessCpuMs();
    const uint32_t start = TickCount();
    PauseMs(2000);
    const double cpu = ProcessCpuMs() - cpuBefore;
    const int32_t wall = TicksSince(start, TickCount());
    EXPECT_EQ(events_->Count(test::Report::Readings), readingsAtHangUp);
    EXPECT_EQ(events_->SetFailures(), 0u);
    // A worker that spun on the dead line would use a whole core.
    EXPECT_LT(cpu, wall * 0.5) << cpu << " ms of CPU in " << wall << " ms";

    // The device comes back on a new terminal behind the same port number:
    // the worker opens it afresh, sends the commanded states and reads on.
    const std::string reply = sim_.Command("reopen");
    ASSERT_EQ(reply.compare(0, 3, "ok "), 0) << reply;
    SetPosixPortPath(kPort, reply.substr(3));
    ASSERT_TRUE(WaitForLink(kLinkUp, 5000));
    const size_t reads = Wire("RC").size();
    ASSERT_TRUE(WaitForWire("RC", reads + 2, 5000));
    EXPECT_GT(events_->Count(test::Report::Readings), readingsAtHangUp);
    EXPECT_NE(sim_.Command("state").find("outlets=001000"), std::string::npos);
}

TEST_F(WorkerTest, StopWhileAReplyIsAwaitedEndsAfterThatPass) {
    ASSERT_NO_FATAL_FAILURE(StartDevice({"--fault", "silent"}));
    ASSERT_NO_FATAL_FAILURE(StartWorker());
    shared_->m_outlet[5] = 1;
    ASSERT_TRUE(RequestOutletUpdate(*shared_));
    ASSERT_TRUE(WaitForWire("SC", 1, 3000));
    // Up to 1000 ms for the set-outlets reply and 500 ms for a channel read.
    const int ms = StopWorker(10000);
    ASSERT_GE(ms, 0) << "no stop acknowledgement";
    EXPECT_LT(ms, 2500);
    EXPECT_EQ(shared_->m_workerStop, kWorkerStopped);
    EXPECT_EQ(shared_->m_updateState, Idle);
    // The exchange under way was finished, and reported.
    ASSERT_EQ(events_->SetFailures(), 1u);
    const size_t reported = events_->Taken().size();
    PauseMs(800);
    EXPECT_EQ(events_->Taken().size(), reported) << "reported after acknowledging the stop";
}

TEST_F(WorkerTest, WorkerThatOutlivesTheTeardownKeepsItsStateAliveUntilItEnds) {
    ASSERT_NO_FATAL_FAILURE(StartDevice({"--outlets", "111111", "--fault", "silent"}));
    shared_->m_alarmOn = 1;
    shared_->m_alarmWatts = 0;
    shared_->m_alarmSound = 3;
    ASSERT_NO_FATAL_FAILURE(StartWorker());
    ASSERT_TRUE(WaitForWire("RC", 1, 5000));
    // The teardown gives up waiting while the worker is inside a read ...
    EXPECT_FALSE(StopPollWorker(*shared_, 20));
    const std::weak_ptr<WorkerShared> watch = shared_;
    // ... and lets go of everything, as the dialog's destruction does.
    shared_.reset();
    events_.reset();
    alarm_.reset();
    const uint32_t start = TickCount();
    while (!watch.expired() && TicksSince(start, TickCount()) < 5000) {
        PauseMs(5);
    }
    EXPECT_TRUE(watch.expired()) << "the worker never ended";
}

}  // namespace
}  // namespace mxt

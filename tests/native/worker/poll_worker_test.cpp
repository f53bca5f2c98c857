// The worker against the simulated device: cadence, the update hand-over and
// the alarm, with the wire checked through the simulator's log.
#include <gtest/gtest.h>

#include <iterator>
#include <string>
#include <vector>

#include "device/poll_worker.h"
#include "worker_fixture.h"

namespace mxt {
namespace {

using test::Posted;
using test::WireLine;
using test::WorkerTest;

std::string Channel(size_t i) {
    return "RC" + std::to_string(i % kOutletCount + 1);
}

double MeanInterval(const std::vector<WireLine>& lines) {
    return (lines.back().ms - lines.front().ms) / static_cast<double>(lines.size() - 1);
}

// Messages posted after the first `skip`.
std::vector<Posted> After(const std::vector<Posted>& all, size_t skip) {
    return std::vector<Posted>(all.begin() + static_cast<long>(std::min(skip, all.size())),
                               all.end());
}

TEST_F(WorkerTest, StartPostsOneRefreshOfAnEmptyTableBeforeAnyTraffic) {
    ASSERT_NO_FATAL_FAILURE(StartDevice());
    for (int i = 0; i < kOutletCount; ++i) {
        shared_->m_readings.power[i] = 99;  // left over from nothing: the worker resets
        shared_->m_readings.shownPower[i] = 99;
    }
    ASSERT_NO_FATAL_FAILURE(StartWorker(false));
    PauseMs(300);
    const std::vector<Posted> posted = poster_->Taken();
    ASSERT_EQ(posted.size(), 1u);
    EXPECT_EQ(posted[0].message, WM_READINGS_CHANGED);
    EXPECT_EQ(posted[0].wParam, 1u);
    for (int i = 0; i < kOutletCount; ++i) {
        EXPECT_EQ(shared_->m_readings.power[i], 0);
        EXPECT_EQ(shared_->m_readings.shownPower[i], -1);
    }
    EXPECT_TRUE(Wire().empty()) << "traffic while not connected";
}

TEST_F(WorkerTest, HealthyDeviceIsReadChannel1To6InTurnEvery200Ms) {
    // Loads 25, 51, 102, 128, 204, 255 (the simulator's defaults).
    ASSERT_NO_FATAL_FAILURE(StartDevice({"--outlets", "111111"}));
    shared_->m_unitPrice = 27;
    ASSERT_NO_FATAL_FAILURE(StartWorker());
    ASSERT_TRUE(WaitForWire("RC", 15, 15000));
    const std::vector<WireLine> reads = Wire("RC");
    for (size_t i = 0; i < reads.size(); ++i) {
        ASSERT_EQ(reads[i].line, Channel(i)) << "read " << i;
    }
    // 200 ms and a little more; loose bounds for a loaded machine (the
    // benchmark measures the exact figure).
    const double mean = MeanInterval(std::vector<WireLine>(reads.begin(), reads.begin() + 15));
    EXPECT_GE(mean, 195.0);
    EXPECT_LE(mean, 260.0);
    for (size_t i = 1; i < 15; ++i) {
        // Margin for the simulator logging one line late under load.
        EXPECT_GE(reads[i].ms - reads[i - 1].ms, 180.0) << "read " << i << " came early";
    }

    PauseMs(100);  // the last reply's readings
    const int32_t watts[] = {98, 200, 400, 501, 800, 1000};
    const int32_t cost[] = {26, 54, 108, 135, 216, 270};
    for (int i = 0; i < kOutletCount; ++i) {
        EXPECT_EQ(shared_->m_readings.power[i], watts[i]) << "outlet " << i + 1;
        EXPECT_EQ(shared_->m_readings.cost[i], cost[i]) << "outlet " << i + 1;
        EXPECT_EQ(shared_->m_readings.shownPower[i], -1) << "the worker wrote a shown copy";
    }
    // One refresh at start and one per successful reading, nothing else.
    const std::vector<Posted> posted = poster_->Taken();
    EXPECT_GE(posted.size(), 15u);
    for (const Posted& p : posted) {
        EXPECT_EQ(p.message, WM_READINGS_CHANGED);
        EXPECT_EQ(p.wParam, 1u);
    }
}

TEST_F(WorkerTest, SilentDeviceIsAskedAbout700MsApartAndNothingIsPosted) {
    ASSERT_NO_FATAL_FAILURE(StartDevice({"--outlets", "111111", "--fault", "silent"}));
    ASSERT_NO_FATAL_FAILURE(StartWorker());
    ASSERT_TRUE(WaitForWire("RC", 6, 15000));
    const std::vector<WireLine> reads = Wire("RC");
    for (size_t i = 0; i < reads.size(); ++i) {
        EXPECT_EQ(reads[i].line, Channel(i)) << "a failed channel was retried";
    }
    // 500 ms reply time-out, then 200 ms from the moment the failure was known.
    const double mean = MeanInterval(std::vector<WireLine>(reads.begin(), reads.begin() + 6));
    EXPECT_GE(mean, 695.0);
    EXPECT_LE(mean, 800.0);
    EXPECT_EQ(poster_->Taken().size(), 1u) << "only the start refresh";
    for (int i = 0; i < kOutletCount; ++i) {
        EXPECT_EQ(shared_->m_readings.power[i], 0);
    }
}

TEST_F(WorkerTest, FailedReadKeepsTheOutletsLastReading) {
    ASSERT_NO_FATAL_FAILURE(StartDevice({"--outlets", "111111"}));
    ASSERT_NO_FATAL_FAILURE(StartWorker());
    ASSERT_TRUE(WaitForWire("RC", 7, 10000));  // every outlet read once
    PauseMs(50);
    ASSERT_EQ(shared_->m_readings.power[3], 501);
    ASSERT_TRUE(sim_.Ok("fault silent"));
    const size_t reads = Wire("RC").size();
    ASSERT_TRUE(WaitForWire("RC", reads + 6, 10000));  // every outlet failed once
    EXPECT_EQ(shared_->m_readings.power[3], 501);
    EXPECT_EQ(shared_->m_readings.power[5], 1000);
}

TEST_F(WorkerTest, RequestWhileNotConnectedIsConsumedWithoutTrafficOrMessage) {
    ASSERT_NO_FATAL_FAILURE(StartDevice());
    ASSERT_NO_FATAL_FAILURE(StartWorker(false));
    shared_->m_outlet[2] = 1;
    ASSERT_TRUE(RequestOutletUpdate(*shared_));
    EXPECT_TRUE(WaitOutletUpdateServed(*shared_, 1000));
    PauseMs(300);
    EXPECT_TRUE(Wire().empty());
    EXPECT_EQ(poster_->Taken().size(), 1u) << "only the start refresh";
    EXPECT_EQ(shared_->m_outlet[2], 1) << "the commanded state is the caller's";
}

TEST_F(WorkerTest, RequestWaitingAtStartIsTheFirstThingSent) {
    // The start-up connection asks before the worker exists.
    ASSERT_NO_FATAL_FAILURE(StartDevice({"--outlets", "000000"}));
    shared_->m_connected = 1;
    shared_->m_outlet[0] = 1;
    shared_->m_outlet[2] = 1;
    ASSERT_TRUE(RequestOutletUpdate(*shared_));
    ASSERT_NO_FATAL_FAILURE(StartWorker());
    ASSERT_TRUE(WaitForWire("RC", 2, 5000));
    const std::vector<WireLine> wire = Wire();
    ASSERT_GE(wire.size(), 3u);
    EXPECT_EQ(wire[0].line, "SC05");
    EXPECT_EQ(wire[1].line, "RC1");
    EXPECT_EQ(wire[2].line, "RC2");
    EXPECT_EQ(shared_->m_updateState, Idle);
    EXPECT_EQ(poster_->Count(WM_OUTLET_SET_FAILED), 0u);
}

TEST_F(WorkerTest, RequestIsRefusedWhileOneIsBeingSentAndTheChangeGoesOutNextTime) {
    // Slow replies keep the first exchange going for 800 ms.
    ASSERT_NO_FATAL_FAILURE(StartDevice({"--fault", "slow", "--delay", "800"}));
    ASSERT_NO_FATAL_FAILURE(StartWorker());
    shared_->m_outlet[0] = 1;
    ASSERT_TRUE(RequestOutletUpdate(*shared_));
    const int32_t pending = shared_->m_updateState;
    ASSERT_NE(pending, Idle);
    shared_->m_outlet[1] = 1;  // the next outlet command, while the first is sent
    EXPECT_FALSE(RequestOutletUpdate(*shared_));
    EXPECT_EQ(shared_->m_updateState, pending) << "a refused request changed the state";
    ASSERT_TRUE(WaitOutletUpdateServed(*shared_, 3000));
    ASSERT_TRUE(RequestOutletUpdate(*shared_));
    ASSERT_TRUE(WaitOutletUpdateServed(*shared_, 3000));
    const std::vector<WireLine> sent = Wire("SC");
    ASSERT_EQ(sent.size(), 2u);
    EXPECT_EQ(sent[0].line, "SC01");
    EXPECT_EQ(sent[1].line, "SC03");
}

TEST_F(WorkerTest, SetOutletsFailuresPostTheirKind) {
    ASSERT_NO_FATAL_FAILURE(StartDevice());
    ASSERT_NO_FATAL_FAILURE(StartWorker());
    struct Case {
        const char* fault;
        int expected;  // wParam of WM_OUTLET_SET_FAILED, -1 for none
    };
    const Case cases[] = {
        {"none", -1},      {"wrong-echo", 1}, {"lower-ok", 1}, {"crlf", 0},
        {"no-newline", 0}, {"long", 0},       {"silent", 0},   {"none", -1},
    };
    int bit = 0;
    for (const Case& c : cases) {
        ASSERT_TRUE(sim_.Ok(std::string("fault ") + c.fault)) << c.fault;
        shared_->m_outlet[bit % kOutletCount] = 1 - shared_->m_outlet[bit % kOutletCount];
        ++bit;
        const size_t before = poster_->Taken().size();
        ASSERT_TRUE(RequestOutletUpdate(*shared_)) << c.fault;
        ASSERT_TRUE(WaitOutletUpdateServed(*shared_, 3000)) << c.fault;
        std::vector<uintptr_t> failures;
        for (const Posted& p : After(poster_->Taken(), before)) {
            if (p.message == WM_OUTLET_SET_FAILED) {
                failures.push_back(p.wParam);
            }
        }
        if (c.expected < 0) {
            EXPECT_TRUE(failures.empty()) << c.fault;
        } else {
            ASSERT_EQ(failures.size(), 1u) << c.fault;
            EXPECT_EQ(failures[0], static_cast<uintptr_t>(c.expected)) << c.fault;
        }
    }
    EXPECT_EQ(Wire("SC").size(), std::size(cases)) << "a failed command was retried";
}

TEST_F(WorkerTest, AlarmPlaysOnEveryReadingAboveTheThreshold) {
    // Outlet 1 draws 800 W (level 204); the others are off and read 0 W.
    ASSERT_NO_FATAL_FAILURE(StartDevice({"--outlets", "100000", "--load", "1=204"}));
    shared_->m_alarmOn = 1;
    shared_->m_alarmWatts = 799;
    shared_->m_alarmSound = 42;
    ASSERT_NO_FATAL_FAILURE(StartWorker());
    // Outlet 1 read twice; its second reading is done once RC2 goes out.
    ASSERT_TRUE(WaitForWire("RC", 8, 10000));
    EXPECT_EQ(alarm_->plays, 2) << "once per reading in alarm";
    EXPECT_EQ(alarm_->lastHandle, 42);
    EXPECT_EQ(shared_->m_readings.alarm[0], 1);
    for (int i = 1; i < kOutletCount; ++i) {
        EXPECT_EQ(shared_->m_readings.alarm[i], 0) << "outlet " << i + 1;
    }

    // At the threshold itself the alarm ends and nothing more plays.
    shared_->m_alarmWatts = 800;
    const size_t reads = Wire("RC").size();
    // The next reading of outlet 1 is done once the read after it has begun.
    const size_t next = reads + (kOutletCount - reads % kOutletCount) % kOutletCount + 2;
    ASSERT_TRUE(WaitForWire("RC", next, 5000));
    ASSERT_EQ(Wire("RC")[next - 2].line, "RC1");
    EXPECT_EQ(shared_->m_readings.alarm[0], 0);
    EXPECT_EQ(alarm_->plays, 2);
}

}  // namespace
}  // namespace mxt

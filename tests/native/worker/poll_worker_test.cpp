// The worker against the simulated device: cadence, the update hand-over and
// the alarm, with the wire checked through the simulator's log.
#include <gtest/gtest.h>

#include <iterator>
#include <string>
#include <vector>

#include "device/poll_worker.h"
#include "sim_log_format.h"
#include "worker_fixture.h"

namespace mxt {
namespace {

using test::Report;
using test::Reported;
using test::WireLine;
using test::WorkerTest;

std::string Channel(size_t i) {
    return "RC" + std::to_string(i % kOutletCount + 1);
}

double MeanInterval(const std::vector<WireLine>& lines) {
    return (lines.back().ms - lines.front().ms) / static_cast<double>(lines.size() - 1);
}

// Reports after the first `skip`.
std::vector<Reported> After(const std::vector<Reported>& all, size_t skip) {
    return std::vector<Reported>(all.begin() + static_cast<long>(std::min(skip, all.size())),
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
    const std::vector<Reported> reported = events_->Taken();
    ASSERT_EQ(reported.size(), 1u);
    EXPECT_EQ(reported[0].report, Report::Readings);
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
        // The times are the simulator's, taken when it gets round to reading
        // a line: on a loaded machine one line can be logged some tens of
        // milliseconds late, which shortens the interval after it. A worker
        // that ignored the cadence would read back to back, a few ms apart.
        EXPECT_GE(reads[i].ms - reads[i - 1].ms, 140.0) << "read " << i << " came early";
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
    const std::vector<Reported> reported = events_->Taken();
    EXPECT_GE(reported.size(), 15u);
    for (const Reported& r : reported) {
        EXPECT_EQ(r.report, Report::Readings);
    }
}

// A read that times out is followed at once by the identity that brings the
// line back in step; when that is not answered either (1.5 s of silence) the
// device is given up, within 2 s of the first unanswered command.
TEST_F(WorkerTest, SilentDeviceIsGivenUpAfterAReadAndTheIdentityAndLookedForAgain) {
    ASSERT_NO_FATAL_FAILURE(StartDevice({"--outlets", "111111", "--fault", "silent"}));
    ASSERT_NO_FATAL_FAILURE(StartWorker());
    ASSERT_TRUE(WaitForLink(kLinkLost, 5000)) << "a silent device must end the link";
    const double lostAt = sim::MonotonicMs();
    const std::vector<WireLine> wire = Wire();
    ASSERT_EQ(wire.size(), 2u);
    EXPECT_EQ(wire[0].line, "RC1");
    EXPECT_EQ(wire[1].line, "WHO?");
    // Each waited out in full: 500 ms for the read, 1000 ms for the identity.
    EXPECT_GE(wire[1].ms - wire[0].ms, 495.0);
    EXPECT_GE(lostAt - wire[1].ms, 995.0);
    EXPECT_LT(lostAt - wire[0].ms, 2000.0) << "the loss must show within 2 s";
    for (int i = 0; i < kOutletCount; ++i) {
        EXPECT_EQ(shared_->m_readings.power[i], kNoReading) << "outlet " << i + 1;
        EXPECT_EQ(shared_->m_readings.alarm[i], 0) << "outlet " << i + 1;
    }
    // Then only identifications, about every 2 s.
    ASSERT_TRUE(WaitForWire("WHO?", 3, 10000));
    EXPECT_EQ(Wire("RC").size(), 1u) << "a lost device must not be polled";
    const std::vector<WireLine> whos = Wire("WHO?");
    EXPECT_GE(whos[1].ms - lostAt, 1900.0) << "the first look 2 s after the loss";
    EXPECT_GE(whos[2].ms - whos[1].ms, 1900.0) << "retries about every 2 s, not in a loop";
    EXPECT_EQ(Wire("SC").size(), 0u) << "no outlet command to a device that did not answer";
    EXPECT_EQ(Wire("EON").size(), 0u);
    EXPECT_EQ(events_->Count(Report::Readings), 1u) << "only the start refresh";
}

TEST_F(WorkerTest, LostDeviceThatAnswersAgainGetsTheCommandedStatesThenIsPolled) {
    ASSERT_NO_FATAL_FAILURE(StartDevice({"--outlets", "000000"}));
    shared_->m_outlet[1] = 1;
    shared_->m_outlet[4] = 1;
    ASSERT_NO_FATAL_FAILURE(StartWorker());
    ASSERT_TRUE(WaitForWire("RC", 2, 5000));
    ASSERT_TRUE(sim_.Ok("fault silent"));
    ASSERT_TRUE(WaitForLink(kLinkLost, 5000));
    ASSERT_TRUE(sim_.Ok("fault none"));
    const uint32_t back = TickCount();
    ASSERT_TRUE(WaitForLink(kLinkUp, 6000)) << "the device answers again";
    EXPECT_LE(TicksSince(back, TickCount()), 3000);
    ASSERT_TRUE(WaitForWire("RC", Wire("RC").size() + 1, 3000));
    // After the loss: identification, the commanded states, then outlet 1.
    const std::vector<WireLine> wire = Wire();
    size_t who = wire.size();
    for (size_t i = 0; i < wire.size(); ++i) {
        if (wire[i].line == "WHO?") {
            who = i;  // the last one: the identification that found it
        }
    }
    ASSERT_LE(who + 4, wire.size());
    for (size_t i = 0; i < 4; ++i) {
        EXPECT_EQ(wire[who + i].line, (std::vector<std::string>{"WHO?", "EON", "SC12", "RC1"})[i]);
    }
    EXPECT_NE(sim_.Command("state").find("outlets=010010"), std::string::npos);
}

TEST_F(WorkerTest, RequestOnALostLinkFindsTheDeviceFirst) {
    ASSERT_NO_FATAL_FAILURE(StartDevice({"--outlets", "111111"}));
    shared_->m_outlet[0] = 1;
    ASSERT_NO_FATAL_FAILURE(StartWorker());
    ASSERT_TRUE(sim_.Ok("fault silent"));
    ASSERT_TRUE(WaitForLink(kLinkLost, 5000));
    // Held, as the controller holds it while it switches off: no retries of
    // its own, only the request.
    shared_->m_hold = 1;
    for (auto& outlet : shared_->m_outlet) {
        outlet = 0;
    }
    ASSERT_TRUE(RequestOutletUpdate(*shared_));
    ASSERT_TRUE(WaitOutletUpdateServed(*shared_, 3000));
    EXPECT_EQ(shared_->m_setOutcome, SetNotSent) << "nobody answered the identification";
    ASSERT_TRUE(sim_.Ok("fault none"));
    ASSERT_TRUE(RequestOutletUpdate(*shared_));
    ASSERT_TRUE(WaitOutletUpdateServed(*shared_, 3000));
    EXPECT_EQ(shared_->m_setOutcome, SetAccepted);
    EXPECT_EQ(shared_->m_link, kLinkUp);
    EXPECT_NE(sim_.Command("state").find("outlets=000000"), std::string::npos);
    const size_t reads = Wire("RC").size();
    PauseMs(600);
    EXPECT_EQ(Wire("RC").size(), reads) << "no polling while held";
}

TEST_F(WorkerTest, FailedReadsKeepTheLastReadingsUntilTheLinkIsLost) {
    ASSERT_NO_FATAL_FAILURE(StartDevice({"--outlets", "111111"}));
    ASSERT_NO_FATAL_FAILURE(StartWorker());
    ASSERT_TRUE(WaitForWire("RC", 7, 10000));  // every outlet read once
    PauseMs(50);
    ASSERT_EQ(shared_->m_readings.power[3], 501);
    ASSERT_TRUE(sim_.Ok("fault silent"));
    // A read without an answer, and the identity after it still unanswered.
    ASSERT_TRUE(WaitForWire("WHO?", 1, 10000));
    EXPECT_EQ(shared_->m_readings.power[3], 501) << "one lost reply is no lost link";
    EXPECT_EQ(shared_->m_readings.power[5], 1000);
    EXPECT_EQ(shared_->m_link, kLinkUp);
    ASSERT_TRUE(WaitForLink(kLinkLost, 3000));
    EXPECT_EQ(shared_->m_readings.power[3], kNoReading);
}

TEST_F(WorkerTest, RequestWhileNotConnectedIsConsumedWithoutTrafficOrMessage) {
    ASSERT_NO_FATAL_FAILURE(StartDevice());
    ASSERT_NO_FATAL_FAILURE(StartWorker(false));
    shared_->m_outlet[2] = 1;
    ASSERT_TRUE(RequestOutletUpdate(*shared_));
    EXPECT_TRUE(WaitOutletUpdateServed(*shared_, 1000));
    PauseMs(300);
    EXPECT_TRUE(Wire().empty());
    EXPECT_EQ(events_->Count(Report::Readings), 1u) << "only the start refresh";
    EXPECT_EQ(events_->SetFailures(), 0u);
    EXPECT_EQ(shared_->m_setOutcome, SetNotSent);
    EXPECT_EQ(shared_->m_outlet[2], 1) << "the commanded state is the caller's";
}

TEST_F(WorkerTest, RequestWaitingAtStartIsTheFirstThingSent) {
    // The start-up connection asks before the worker exists.
    ASSERT_NO_FATAL_FAILURE(StartDevice({"--outlets", "000000"}));
    shared_->m_link = kLinkUp;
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
    EXPECT_EQ(events_->SetFailures(), 0u);
}

TEST_F(WorkerTest, RequestIsRefusedWhileOneIsBeingSentAndTheChangeGoesOutNextTime) {
    // Slow replies keep the first exchange going for 800 ms.
    ASSERT_NO_FATAL_FAILURE(StartDevice({"--fault", "slow", "--delay", "800"}));
    ASSERT_NO_FATAL_FAILURE(StartWorker());
    shared_->m_outlet[0] = 1;
    ASSERT_TRUE(RequestOutletUpdate(*shared_));
    // The states go out as they are when the command is made: the next
    // change is made once the first command is on the wire.
    ASSERT_TRUE(WaitForWire("SC", 1, 3000));
    const int32_t pending = shared_->m_updateState;
    ASSERT_EQ(pending, Sending) << "its reply takes 800 ms";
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

TEST_F(WorkerTest, SetOutletsOutcomesAreReported) {
    ASSERT_NO_FATAL_FAILURE(StartDevice());
    shared_->m_hold = 1;  // outlet commands only: no reads in between
    ASSERT_NO_FATAL_FAILURE(StartWorker());
    const struct {
        const char* fault;
        SetOutcome expected;
    } cases[] = {
        {"none", SetAccepted},       {"wrong-echo", SetWrongReply}, {"crlf", SetNoReply},
        {"lower-ok", SetWrongReply}, {"no-newline", SetNoReply},    {"none", SetAccepted},
        {"long", SetNoReply},        {"silent", SetNoReply},        {"none", SetAccepted},
    };
    int bit = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.fault);
        ASSERT_TRUE(sim_.Ok(std::string("fault ") + c.fault));
        shared_->m_outlet[bit % kOutletCount] = 1 - shared_->m_outlet[bit % kOutletCount];
        ++bit;
        const size_t before = events_->Taken().size();
        const size_t finishedBefore = events_->Count(Report::SetFinished);
        ASSERT_TRUE(RequestOutletUpdate(*shared_));
        ASSERT_TRUE(WaitOutletUpdateServed(*shared_, 3000));
        EXPECT_EQ(shared_->m_setOutcome, c.expected);
        // The report follows the state's return to Idle.
        ASSERT_TRUE(WaitForReports(Report::SetFinished, finishedBefore + 1, 1000));
        std::vector<SetOutcome> finished;
        for (const Reported& r : After(events_->Taken(), before)) {
            if (r.report == Report::SetFinished) {
                finished.push_back(r.outcome);
            }
        }
        EXPECT_EQ(finished, std::vector<SetOutcome>{c.expected});
    }
    EXPECT_EQ(Wire("SC").size(), std::size(cases)) << "a failed command was retried";
    EXPECT_EQ(shared_->m_link, kLinkUp) << "never three unanswered in a row";
}

// What a report speaks of is the pattern that went out, not m_outlet as it
// is by the time the report is read.
TEST_F(WorkerTest, OutcomesAndTheLinkComingBackNameThePatternThatWasSent) {
    // Replies take 600 ms: the commanded states change while a command is out.
    ASSERT_NO_FATAL_FAILURE(
        StartDevice({"--outlets", "000000", "--fault", "slow", "--delay", "600"}));
    shared_->m_hold = 1;  // outlet commands only
    ASSERT_NO_FATAL_FAILURE(StartWorker());
    EXPECT_EQ(shared_->m_setMask, -1) << "nothing sent yet";
    shared_->m_outlet[0] = 1;
    ASSERT_TRUE(RequestOutletUpdate(*shared_));
    ASSERT_TRUE(WaitForWire("SC", 1, 1000));
    shared_->m_outlet[5] = 1;  // the next command, made while the answer is awaited
    ASSERT_TRUE(WaitOutletUpdateServed(*shared_, 3000));
    ASSERT_TRUE(WaitForReports(Report::SetFinished, 1, 1000));
    EXPECT_EQ(Wire("SC").at(0).line, "SC01");
    EXPECT_EQ(shared_->m_setOutcome, SetAccepted);
    EXPECT_EQ(shared_->m_setMask, 0x01);
    std::vector<int32_t> finished;
    for (const Reported& r : events_->Taken()) {
        if (r.report == Report::SetFinished) {
            finished.push_back(r.setMask);
        }
    }
    EXPECT_EQ(finished, std::vector<int32_t>{0x01});

    // Lost and found again: the worker sends what is commanded by then.
    ASSERT_TRUE(sim_.Ok("fault silent"));
    shared_->m_hold = 0;
    WakePollWorker(*shared_);
    ASSERT_TRUE(WaitForLink(kLinkLost, 5000));
    shared_->m_outlet[0] = 0;
    ASSERT_TRUE(sim_.Ok("fault none"));
    ASSERT_TRUE(WaitForLink(kLinkUp, 6000));
    EXPECT_EQ(Wire("SC").back().line, "SC20");
    int32_t upMask = -2;
    for (const Reported& r : events_->Taken()) {
        if (r.report == Report::LinkChanged && r.link == kLinkUp) {
            upMask = r.setMask;
        }
    }
    EXPECT_EQ(upMask, 0x20);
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

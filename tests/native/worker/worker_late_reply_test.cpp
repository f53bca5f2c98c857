// Replies that miss their time-out: the device answers in order, so a late
// reply still comes, ahead of the answers to later commands. None of them may
// ever be taken for another exchange, however late, and the supervision
// gives a silent device up within 2 s of the first command it left
// unanswered.
#include <gtest/gtest.h>

#include <memory>
#include <mutex>
#include <ostream>
#include <string>
#include <vector>

#include "device/poll_worker.h"
#include "device/protocol.h"
#include "sim_log_format.h"
#include "worker_fixture.h"

namespace mxt {
namespace {

using test::RecordingEvents;
using test::WireLine;
using test::WorkerTest;

// The simulator's default loads, as levels: every outlet draws another
// wattage, so a reply taken for another outlet's shows in the table.
constexpr int32_t kLoads[kOutletCount] = {25, 51, 102, 128, 204, 255};

// Checks the whole readings table at every refresh: each outlet shows its
// own wattage, 0 before its first reading, or nothing while the link is lost.
class TableWatch : public RecordingEvents {
public:
    explicit TableWatch(const std::shared_ptr<WorkerShared>& shared)
        : RecordingEvents(&shared->m_link, &shared->m_setMask), m_shared(shared.get()) {}
    void ReadingsChanged() override {
        for (int i = 0; i < kOutletCount; ++i) {
            const int32_t power = m_shared->m_readings.power[i].load();
            if (power != WattsFromLevel(kLoads[i]) && power != 0 && power != kNoReading) {
                std::lock_guard<std::mutex> hold(m_lock);
                m_wrong.push_back("outlet " + std::to_string(i + 1) + " showed " +
                                  std::to_string(power) + " W");
            }
        }
        RecordingEvents::ReadingsChanged();
    }
    std::vector<std::string> Wrong() const {
        std::lock_guard<std::mutex> hold(m_lock);
        return m_wrong;
    }

private:
    const WorkerShared* m_shared;  // outlived by the fixture's shared state
    mutable std::mutex m_lock;
    std::vector<std::string> m_wrong;
};

class LateReplyTest : public WorkerTest {
protected:
    void StartWatched(const std::vector<std::string>& simArgs) {
        ASSERT_NO_FATAL_FAILURE(StartDevice(simArgs));
        watch_ = std::make_shared<TableWatch>(shared_);
        events_ = watch_;
        for (auto& outlet : shared_->m_outlet) {
            outlet = 1;  // as the simulator starts
        }
        ASSERT_NO_FATAL_FAILURE(StartWorker());
        ASSERT_TRUE(WaitForWire("RC", 7, 10000)) << "every outlet read once";
    }

    // Index in Wire() of the first line `line` at or after `from`, or -1.
    long Find(const std::string& line, size_t from) const {
        const std::vector<WireLine> wire = Wire();
        for (size_t i = from; i < wire.size(); ++i) {
            if (wire[i].line == line) {
                return static_cast<long>(i);
            }
        }
        return -1;
    }

    std::shared_ptr<TableWatch> watch_;
};

struct LateCase {
    int lateMs;
    bool lost;  // later than the read's 500 ms and the identity's 1000 ms together
};

void PrintTo(const LateCase& c, std::ostream* os) {
    *os << c.lateMs << " ms late";
}

class LateReadReply : public LateReplyTest, public ::testing::WithParamInterface<LateCase> {};

// One channel read answered late. The read times out; the identity that
// follows at once drops the late level and ends with its own answer, so
// polling goes on in step. Later than that identity can wait, the device is
// given up, found again and given its states.
TEST_P(LateReadReply, IsNeverTakenForAnotherExchange) {
    const LateCase& c = GetParam();
    ASSERT_NO_FATAL_FAILURE(StartWatched({"--outlets", "111111"}));
    const size_t start = Wire().size();
    const size_t reads = Wire("RC").size();
    ASSERT_TRUE(sim_.Ok("late " + std::to_string(c.lateMs)));
    if (c.lost) {
        ASSERT_TRUE(WaitForLink(kLinkLost, 3000));
        ASSERT_TRUE(WaitForLink(kLinkUp, 6000)) << "the device answers again";
    }
    // Every outlet read again after the late reply has come.
    ASSERT_TRUE(WaitForWire("RC", reads + 8, c.lateMs + 6000));
    EXPECT_EQ(watch_->Wrong(), std::vector<std::string>{});
    for (int i = 0; i < kOutletCount; ++i) {
        EXPECT_EQ(shared_->m_readings.power[i], WattsFromLevel(kLoads[i])) << "outlet " << i + 1;
    }

    // How: the read timed out, and the identity followed at once.
    const long who = Find("WHO?", start);
    ASSERT_GT(who, static_cast<long>(start)) << "a time-out must bring the line back in step";
    const std::vector<WireLine> wire = Wire();
    const WireLine& late = wire[static_cast<size_t>(who) - 1];
    ASSERT_EQ(late.line.compare(0, 2, "RC"), 0) << late.line;
    EXPECT_GE(wire[static_cast<size_t>(who)].ms - late.ms, 495.0) << "the read's time-out was cut";
    if (c.lost) {
        // Found again: identified, given its states, then polled from outlet 1.
        const long again = Find("WHO?", static_cast<size_t>(who) + 1);
        ASSERT_GT(again, who);
        ASSERT_GE(wire.size(), static_cast<size_t>(again) + 4);
        EXPECT_EQ(wire[static_cast<size_t>(again) + 1].line, "EON");
        EXPECT_EQ(wire[static_cast<size_t>(again) + 2].line, "SC3F");
        EXPECT_EQ(wire[static_cast<size_t>(again) + 3].line, "RC1");
    } else {
        EXPECT_TRUE(events_->Links().empty()) << "the device answered in time for the identity";
        EXPECT_EQ(Find("EON", start), -1) << "bringing the line in step is no new connection";
        EXPECT_EQ(Wire("SC").size(), 0u) << "bringing the line in step switches nothing";
    }
    EXPECT_EQ(Wire("WHO?").size(), c.lost ? 2u : 1u);

    // A switch afterwards is confirmed by its own echo.
    shared_->m_outlet[0] = 0;
    ASSERT_TRUE(RequestOutletUpdate(*shared_));
    ASSERT_TRUE(WaitOutletUpdateServed(*shared_, 3000));
    EXPECT_EQ(shared_->m_setOutcome, SetAccepted);
    EXPECT_NE(sim_.Command("state").find("outlets=011111"), std::string::npos);
}

INSTANTIATE_TEST_SUITE_P(Cases, LateReadReply,
                         ::testing::Values(LateCase{600, false}, LateCase{900, false},
                                           LateCase{1300, false}, LateCase{3000, true}),
                         [](const ::testing::TestParamInfo<LateCase>& info) {
                             return "Late" + std::to_string(info.param.lateMs) + "Ms";
                         });

// Stops the polling (as the controller does while it switches off) and
// waits until no read is under way, so the next command is the test's.
void HoldPolling(WorkerShared& shared) {
    shared.m_hold = 1;
    for (int i = 0; i < 2; ++i) {
        { std::lock_guard<std::mutex> exchange(shared.m_portLock); }
        PauseMs(5);  // a pass that saw no hold yet is in its read by now
    }
}

void ReleasePolling(WorkerShared& shared) {
    shared.m_hold = 0;
    WakePollWorker(shared);
}

// A set-outlets reply answered late is reported as not confirmed; the channel
// read that follows at once drops the late echo and reads its own level, and
// the next set-outlets command is confirmed by its own echo, not the old one.
TEST_F(LateReplyTest, LateSetOutletsReplyIsNeverTakenForTheNextCommands) {
    ASSERT_NO_FATAL_FAILURE(StartWatched({"--outlets", "111111"}));
    HoldPolling(*shared_);
    const size_t readings = events_->Count(test::Report::Readings);
    ASSERT_TRUE(sim_.Ok("late 1300"));
    shared_->m_outlet[0] = 0;
    ASSERT_TRUE(RequestOutletUpdate(*shared_));
    ASSERT_TRUE(WaitOutletUpdateServed(*shared_, 3000));
    ReleasePolling(*shared_);
    EXPECT_EQ(shared_->m_setOutcome, SetNoReply) << "1300 ms is past the 1000 ms time-out";
    // The read after it: the late echo comes during it and is dropped.
    ASSERT_TRUE(WaitForReports(test::Report::Readings, readings + 1, 2000));
    const long set = Find("SC3E", 0);
    ASSERT_GE(set, 0);
    const std::vector<WireLine> wire = Wire();
    ASSERT_GT(wire.size(), static_cast<size_t>(set) + 1);
    const WireLine& marker = wire[static_cast<size_t>(set) + 1];
    EXPECT_EQ(marker.line.compare(0, 2, "RC"), 0) << marker.line;
    EXPECT_LT(marker.ms - wire[static_cast<size_t>(set)].ms, 1000.0 + 150.0)
        << "the read that brings the line in step follows at once";

    shared_->m_outlet[2] = 0;
    ASSERT_TRUE(RequestOutletUpdate(*shared_));
    ASSERT_TRUE(WaitOutletUpdateServed(*shared_, 3000));
    EXPECT_EQ(shared_->m_setOutcome, SetAccepted) << "the old echo was taken for the new command";
    EXPECT_NE(sim_.Command("state").find("outlets=010111"), std::string::npos);
    ASSERT_TRUE(WaitForWire("RC", Wire("RC").size() + 6, 5000));
    EXPECT_EQ(watch_->Wrong(), std::vector<std::string>{});
    EXPECT_TRUE(events_->Links().empty());
    EXPECT_EQ(Wire("WHO?").size(), 0u) << "the read after the late echo is its own marker";
}

// An outlet request that comes while a read waits for its late reply: the
// set-outlets command goes out right after the read's time-out, drops the
// late level and is confirmed by its own echo.
TEST_F(LateReplyTest, SwitchOffAfterALateLevelGoesOutAtOnceAndIsConfirmedByItsOwnEcho) {
    ASSERT_NO_FATAL_FAILURE(StartWatched({"--outlets", "111111"}));
    const size_t before = Wire().size();
    ASSERT_TRUE(sim_.Ok("late 900"));
    ASSERT_TRUE(WaitForWire("", before + 1, 2000));
    const WireLine read = Wire()[before];  // the command whose reply is late
    ASSERT_EQ(read.line.compare(0, 2, "RC"), 0) << read.line;
    shared_->m_outlet[5] = 0;
    ASSERT_TRUE(PostOutletRequest(*shared_));
    ASSERT_TRUE(WaitOutletUpdateServed(*shared_, 3000));
    EXPECT_EQ(shared_->m_setOutcome, SetAccepted);
    EXPECT_NE(sim_.Command("state").find("outlets=111110"), std::string::npos);
    const std::vector<WireLine> wire = Wire();
    ASSERT_GT(wire.size(), before + 1);
    EXPECT_EQ(wire[before + 1].line, "SC1F") << "the switch-off is the next command";
    EXPECT_LT(wire[before + 1].ms - read.ms, 500.0 + 150.0) << "right after the read's time-out";
    ASSERT_TRUE(WaitForWire("RC", Wire("RC").size() + 6, 5000));
    EXPECT_EQ(Wire("WHO?").size(), 0u) << "the set-outlets command is its own marker";
    EXPECT_EQ(watch_->Wrong(), std::vector<std::string>{});
    EXPECT_TRUE(events_->Links().empty());
}

// A device that falls silent at a set-outlets command: the command waits out
// its 1000 ms, the read after it its 500 ms, and the loss shows within 2 s of
// the command.
TEST_F(LateReplyTest, SilenceFromASetOutletsCommandIsShownWithin2s) {
    ASSERT_NO_FATAL_FAILURE(StartWatched({"--outlets", "111111"}));
    HoldPolling(*shared_);
    ASSERT_TRUE(sim_.Ok("fault silent"));
    shared_->m_outlet[3] = 0;
    ASSERT_TRUE(RequestOutletUpdate(*shared_));
    ASSERT_TRUE(WaitOutletUpdateServed(*shared_, 3000));
    ReleasePolling(*shared_);
    EXPECT_EQ(shared_->m_setOutcome, SetNoReply);
    ASSERT_TRUE(WaitForLink(kLinkLost, 3000));
    const double lostAt = sim::MonotonicMs();
    const long set = Find("SC37", 0);
    ASSERT_GE(set, 0);
    const std::vector<WireLine> wire = Wire();
    EXPECT_LT(lostAt - wire[static_cast<size_t>(set)].ms, 2000.0);
    ASSERT_EQ(wire.size(), static_cast<size_t>(set) + 2);
    EXPECT_EQ(wire.back().line.compare(0, 2, "RC"), 0) << "the read is the marker, not WHO?";
}

struct UnreadCase {
    const char* name;
    int32_t outlets[kOutletCount];
    const char* sent;  // after the identity, or nullptr
    SetOutcome outcome;
};

void PrintTo(const UnreadCase& c, std::ostream* os) {
    *os << c.name;
}

class OutOfStepRequest : public LateReplyTest, public ::testing::WithParamInterface<UnreadCase> {};

// After a set-outlets command went unanswered, the next one waits for the
// identity (a late echo of the same pattern could not be told from its own).
// When the identity is not answered either, an all-off goes out all the
// same, never confirmed, for a strip that hears but no longer answers; any
// other pattern does not go out at all.
TEST_P(OutOfStepRequest, OnlyAnAllOffGoesOutUnconfirmed) {
    const UnreadCase& c = GetParam();
    ASSERT_NO_FATAL_FAILURE(StartWatched({"--outlets", "111111"}));
    HoldPolling(*shared_);
    ASSERT_TRUE(sim_.Ok("fault silent"));
    shared_->m_outlet[0] = 0;
    ASSERT_TRUE(RequestOutletUpdate(*shared_));
    ASSERT_TRUE(WaitOutletUpdateServed(*shared_, 3000));
    ASSERT_EQ(shared_->m_setOutcome, SetNoReply);
    const size_t first = Wire().size();
    for (int i = 0; i < kOutletCount; ++i) {
        shared_->m_outlet[i] = c.outlets[i];
    }
    ASSERT_TRUE(RequestOutletUpdate(*shared_));
    ASSERT_TRUE(WaitOutletUpdateServed(*shared_, 3000));
    EXPECT_EQ(shared_->m_setOutcome, c.outcome);
    EXPECT_EQ(shared_->m_link, kLinkLost) << "two unanswered commands of 1000 ms each";
    PauseMs(100);  // anything sent would be on the wire by now
    const std::vector<WireLine> wire = Wire();
    std::vector<std::string> after;
    for (size_t i = first; i < wire.size(); ++i) {
        after.push_back(wire[i].line);
    }
    std::vector<std::string> expected = {"WHO?"};
    if (c.sent != nullptr) {
        expected.push_back(c.sent);
    }
    EXPECT_EQ(after, expected);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, OutOfStepRequest,
    ::testing::Values(UnreadCase{"AllOff", {0, 0, 0, 0, 0, 0}, "SC00", SetNoReply},
                      UnreadCase{"OneMoreOff", {0, 0, 1, 1, 1, 1}, nullptr, SetNotSent}),
    [](const ::testing::TestParamInfo<UnreadCase>& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace mxt

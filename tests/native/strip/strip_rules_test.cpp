// The rules of switching, each against the simulator with the real worker
// and no window: off always wins, an ON the strip did not confirm is
// dropped, nothing but the all-off while the strip is released, an exit
// asked during a wait is carried out once, when the wait ends.
#include <gtest/gtest.h>

#include <array>
#include <string>
#include <vector>

#include "controller_fixture.h"

namespace mxt {
namespace {

using namespace test;

// Every change's end, as the observer hook tells it.
class ChangeLog : public IChangeObserver {
public:
    void ChangeEnded(const ChangeRecord& record) override { records.push_back(record); }
    // In the order the changes ended, so back() is the latest one.
    std::vector<ChangeRecord> records;
};

// The lines the strip received from `from` on that start with "SC".
std::vector<std::string> SetLines(const sim::SimProcess& device, size_t from) {
    // `from` is the count of lines taken at an earlier moment, so only what came after it is
    // searched. Nothing new gives an empty list.
    const auto lines = device.ReceivedLines();
    std::vector<std::string> sets;
    for (size_t i = from; i < lines.size(); ++i) {
        // With position 0, rfind matches only at the start of the line; an "SC" further in does
        // not count.
        if (lines[i].rfind("SC", 0) == 0) {
            sets.push_back(lines[i]);
        }
    }
    return sets;
}

class StripRules : public ControllerTest {
protected:
    void SetUp() override {
        ControllerTest::SetUp();
        // Set before a test connects, so the restore's own change is recorded as well; tests pick
        // their records by cause or take the last.
        controller.SetObserver(&log);
    }
    // Connected with `outlets` commanded and confirmed.
    void ConnectWith(std::initializer_list<int32_t> outlets, const std::string& line) {
        SetOutlets(outlets);
        Connect();
        // The line comes first, then the empty pendingMask: the mask alone could be empty before
        // the command was even sent.
        ASSERT_TRUE(WaitForLine(line));
        ASSERT_TRUE(Pump([&] { return controller.Snapshot().pendingMask == 0; }));
    }
    // The strip stays silent afterwards; a test that wants it back has to send "fault none"
    // itself.
    void LoseTheStrip() {
        ASSERT_TRUE(sim.Ok("fault silent"));
        ASSERT_TRUE(Pump([&] { return controller.State() == Connection::LinkLost; }, 8000));
    }
    // `mask` is the whole set wanted on, with outlet 1 in bit 0. An outlet left out of it is asked
    // off.
    ChangeResult Ask(int32_t mask, Cause cause) { return controller.Change(StatesOf(mask), cause); }

    ChangeLog log;
};

// Starting from 0b000011, the menu takes out outlet 1 and the pipe outlet 2, leaving nothing
// commanded on. The ON for outlet 3 is refused and must leave no trace in that mask.
TEST_F(StripRules, ASwitchOffAskedWhileTheStripIsLostIsKeptAndSentFirstWhenItAnswers) {
    StartDevice();
    ConnectWith({1, 1}, "SC03");
    ASSERT_NO_FATAL_FAILURE(LoseTheStrip());
    view.Take();

    // Outlet 1 off from the menu, outlet 2 off from the pipe; an ON waits
    // for nobody.
    controller.OnOutletCommand(1);
    EXPECT_TRUE(Has(view.Take(), std::string("balloon warning: ") + text::kOffKeptBalloon));
    EXPECT_FALSE(controller.Snapshot().On(0)) << "the check mark shows off at once";
    const ChangeResult second = Ask(0b000000, Cause::Control);
    // A kept OFF is still reported as refused for the lost link; offKept is what tells the caller
    // that it will be sent later.
    EXPECT_EQ(second.refusal, Refusal::LinkLost);
    EXPECT_TRUE(second.offKept);
    const ChangeResult on = Ask(0b000100, Cause::Mqtt);
    EXPECT_EQ(on.refusal, Refusal::LinkLost);
    EXPECT_FALSE(on.offKept);
    EXPECT_EQ(controller.Snapshot().commandedMask, 0);
    EXPECT_EQ(controller.RestoreStates(), (std::array<int32_t, kOutletCount>{}));

    // Counted before the strip answers again, so that the first SC line after this point is the
    // one sent on its return.
    const size_t before = sim.ReceivedLines().size();
    ASSERT_TRUE(sim.Ok("fault none"));
    ASSERT_TRUE(Pump([&] { return controller.State() == Connection::Connected; }, 8000));
    const auto sets = SetLines(sim, before);
    ASSERT_FALSE(sets.empty());
    EXPECT_EQ(sets.front(), "SC00") << "the last confirmed states minus every outlet asked off";
    EXPECT_TRUE(Outlets(sim, "000000"));
    ASSERT_TRUE(Pump([&] { return controller.Snapshot().pendingMask == 0; }));
    EXPECT_EQ(controller.Snapshot().confirmedMask, 0);
    // Both kept switch-offs end confirmed, with their causes.
    int confirmedOffs = 0;
    // The restore's record is confirmed too but has another cause, so the filter leaves just the
    // two switch-offs, each ended on its own though one SC00 carried both.
    for (const ChangeRecord& r : log.records) {
        if (r.outcome == ChangeOutcome::Confirmed &&
            (r.cause == Cause::Menu || r.cause == Cause::Control)) {
            ++confirmedOffs;
        }
    }
    EXPECT_EQ(confirmedOffs, 2);
}

struct UnconfirmedCase {
    const char* name;
    // Sent in the order given; "TooLate" sets its delay before the fault that makes the answers
    // slow.
    std::vector<std::string> fault;  // simulator commands that make the SC fail
};

class UnconfirmedOn : public StripRules, public ::testing::WithParamInterface<UnconfirmedCase> {};

// Outlet 2 is on and confirmed, then an ON for outlet 3 fails. The commanded states, the saved
// states and the next command must all forget outlet 3.
TEST_P(UnconfirmedOn, IsDroppedEverywhereAndNeverComesTrueLater) {
    StartDevice();
    ConnectWith({0, 1}, "SC02");
    for (const std::string& command : GetParam().fault) {
        ASSERT_TRUE(sim.Ok(command));
    }
    view.Take();
    const int changesBefore = view.settingsChanges;
    controller.OnOutletCommand(3);
    ASSERT_TRUE(Pump(
        [&] { return Has(view.Seen(), std::string("error: ") + text::kOutletSetupFailed); }, 8000));
    EXPECT_FALSE(controller.Snapshot().On(2)) << "commanded back to the confirmed states";
    EXPECT_TRUE(controller.Snapshot().On(1));
    EXPECT_EQ(controller.RestoreStates(), (std::array<int32_t, kOutletCount>{0, 1}));
    // More than one change of settings: one for the ON as it was asked, at least one more for
    // taking it back.
    EXPECT_GT(view.settingsChanges, changesBefore + 1) << "the dropped state is saved too";
    ASSERT_FALSE(log.records.empty());
    EXPECT_EQ(log.records.back().outcome, ChangeOutcome::Failed);
    EXPECT_EQ(log.records.back().cause, Cause::Menu);

    ASSERT_TRUE(sim.Ok("fault none"));
    // A strip that switched anyway (it only answered wrongly or late) is set
    // back to the confirmed states once it answers.
    ASSERT_TRUE(Pump([&] { return Outlets(sim, "010000"); }, 8000));
    ASSERT_TRUE(Pump([&] { return controller.Snapshot().pendingMask == 0; }, 8000));
    const size_t before = sim.ReceivedLines().size();
    controller.OnOutletCommand(5);
    ASSERT_TRUE(Pump([&] { return controller.Snapshot().pendingMask == 0; }, 8000));
    // Outlets 2 and 5 make 0b010010, hexadecimal 12. Had outlet 3 been carried along, the line
    // would be SC16.
    EXPECT_EQ(SetLines(sim, before), std::vector<std::string>{"SC12"})
        << "outlet 3 does not ride along with somebody else's change";
    EXPECT_TRUE(Outlets(sim, "010010"));
}

INSTANTIATE_TEST_SUITE_P(
    Faults, UnconfirmedOn,
    ::testing::Values(UnconfirmedCase{"WrongEcho", {"fault wrong-echo"}},
                      UnconfirmedCase{"LowerCaseOk", {"fault lower-ok"}},
                      UnconfirmedCase{"TooLate", {"delay 1300", "fault slow"}}),
    [](const ::testing::TestParamInfo<UnconfirmedCase>& info) { return info.param.name; });

TEST_F(StripRules, WhileTheStripIsReleasedTheWarningIncludedNothingButTheAllOffIsSent) {
    StartDevice();
    ConnectWith({1}, "SC01");
    ASSERT_TRUE(sim.Ok("fault silent"));
    const size_t before = sim.ReceivedLines().size();
    std::vector<ChangeResult> during;
    int boxes = 0;
    // Runs inside OnDisconnect, while the warning is up, and tries each other way to reach the
    // strip. The inner OnDisconnect must return without a second warning, or this function would
    // call itself again; `boxes` shows that it ran once.
    view.duringBox = [&] {
        ++boxes;
        during.push_back(Ask(0b111111, Cause::Control));
        controller.OnOutletCommand(2);
        controller.OnConnect();
        controller.OnPortSelected();
        controller.OnDisconnect();
    };
    controller.OnDisconnect();  // the warning comes, answered with Cancel
    // Cleared because the function refers to locals of this test.
    view.duringBox = nullptr;
    EXPECT_EQ(boxes, 1);
    ASSERT_EQ(during.size(), 1u);
    EXPECT_EQ(during[0].refusal, Refusal::Waiting);
    // The silent simulator still records what it receives, so an exact match proves that one
    // all-off was sent and no other set command.
    EXPECT_EQ(SetLines(sim, before), std::vector<std::string>{"SC00"});
    EXPECT_EQ(controller.State(), Connection::NotConnected);
    EXPECT_EQ(controller.Snapshot().commandedMask, 0);
    EXPECT_EQ(view.disconnectButton, kColourGreen);
}

struct ExitDuringWait {
    const char* name;
    bool disconnect;  // the wait is a Disconnect's; otherwise a connection's
    // What the exit must save. A Disconnect has already commanded every outlet off, so nothing is
    // left on; a connection cut short keeps the {1, 0, 1} that was to be restored.
    std::array<int32_t, kOutletCount> saved;
};

class ExitAskedDuringAWait : public StripRules,
                             public ::testing::WithParamInterface<ExitDuringWait> {};

TEST_P(ExitAskedDuringAWait, IsCarriedOutOnceWhenTheWaitEnds) {
    const ExitDuringWait& c = GetParam();
    StartDevice({"--fault", "slow", "--delay", "300"});
    SetOutlets({1, 0, 1});
    if (c.disconnect) {
        Connect();
        ASSERT_TRUE(WaitForLine("SC05", 8000));
    } else {
        // Only the worker is started here, because the wait under test is the one inside OnConnect
        // below.
        ASSERT_NO_FATAL_FAILURE(StartWorker());
    }
    int asked = 0;
    view.duringWait = [&] {
        // The view calls this at the start of every wait, the exit's own included, so only the
        // first call asks for the exit.
        if (asked++ == 0) {
            controller.PrepareExit(0);
            EXPECT_EQ(view.exitsDone, 0) << "not inside the wait";
        }
    };
    if (c.disconnect) {
        controller.OnDisconnect();
    } else {
        controller.OnConnect();
    }
    view.duringWait = nullptr;
    EXPECT_EQ(view.exitsDone, 1);
    EXPECT_EQ(controller.State(), Connection::Exiting) << "nothing leaves the exiting state";
    // One save shows that the exit's steps ran once, even though it was asked for inside another
    // handler's wait.
    EXPECT_EQ(CountOf(view.Seen(), "save"), 1u);
    EXPECT_EQ(view.savedStates, c.saved);
    EXPECT_TRUE(Outlets(sim, "000000")) << "the exit's all-off, confirmed";
    controller.PrepareExit(0);
    EXPECT_EQ(view.exitsDone, 1) << "never doubled";
}

INSTANTIATE_TEST_SUITE_P(Waits, ExitAskedDuringAWait,
                         ::testing::Values(ExitDuringWait{"Disconnect", true, {}},
                                           ExitDuringWait{"Connection", false, {1, 0, 1}}),
                         [](const ::testing::TestParamInfo<ExitDuringWait>& info) {
                             return info.param.name;
                         });

TEST_F(StripRules, WithoutAWorkerThreadTheRestoredStatesAreSentAtStart) {
    StartDevice();
    SetOutlets({0, 1, 0, 0, 0, 1});
    // StartupConnect comes before StartWorker, which fails here as NoThreadStarts lets no thread
    // begin. The states must go out all the same, and no Pump follows, since there is no worker to
    // report.
    ASSERT_TRUE(controller.StartupConnect(true));
    EXPECT_FALSE(controller.StartWorker(nullptr, nullptr, NoThreadStarts));
    EXPECT_TRUE(Outlets(sim, "010001"));
    // {0, 1, 0, 0, 0, 1} sets bits 1 and 5, which is 0b100010; Outlets shows the same as "010001".
    EXPECT_EQ(controller.Snapshot().confirmedMask, 0b100010);
}

TEST_F(StripRules, ThePortChangeFailureBoxShowsNotConnected) {
    StartDevice();
    ConnectWith({}, "SC00");
    // The other port leads to a path that does not exist, so opening it fails after the old port
    // has been given up.
    SetPosixPortPath(kOtherPort, "/nonexistent/mxt52-port");
    view.selectedPort = kOtherPort;
    uint32_t shownDuringBox = 0;
    // Takes the button's colour at the moment the box is up; read after OnPortSelected returns, it
    // would not show whether the repaint came before the box or after it.
    view.duringBox = [&] { shownDuringBox = view.disconnectButton; };
    controller.OnPortSelected();
    view.duringBox = nullptr;
    EXPECT_EQ(shownDuringBox, kColourGreen) << "the old strip is released before the box";
}

}  // namespace
}  // namespace mxt

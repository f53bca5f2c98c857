// The controller's rules against the device simulator, with the real worker.
// The test thread plays the user-interface thread: it calls the handlers and
// delivers the worker's reports (RecordingView's event queue), as the
// window's message loop would.
#include "strip/controller.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <thread>

#include "resources/ui_texts.h"
#include "common/tick_clock.h"
#include "controller_fixture.h"

namespace mxt {
namespace {

using namespace std::chrono_literals;
using test::RecordingView;
using namespace test;

TEST_F(ControllerTest, StartupConnectionServesTheRestoredStatesFirst) {
    StartDevice();
    SetOutlets({0, 1, 0, 0, 0, 1});
    Connect();
    ASSERT_TRUE(sim.WaitForLines(4, 5000));
    const auto lines = sim.ReceivedLines();
    // The SC argument is a hexadecimal mask with outlet 1 in the lowest bit: outlets 2 and 6 give
    // 2 + 32 = 34, hence SC22. Just the first four lines are compared, because polling may already
    // have added more.
    EXPECT_EQ(std::vector<std::string>(lines.begin(), lines.begin() + 4),
              (std::vector<std::string>{"WHO?", "EON", "SC22", "RC1"}));
    EXPECT_EQ(controller.m_currentPort, kPort);
    EXPECT_EQ(controller.State(), Connection::Connected);
    EXPECT_EQ(view.connectButton, kColourGreen);
    EXPECT_EQ(view.disconnectButton, kFace);
}

TEST_F(ControllerTest, FirstStartMakesNoAttempt) {
    StartDevice();
    EXPECT_FALSE(controller.StartupConnect(false));
    // Nothing can be waited for when nothing should happen, so the test gives a stray request time
    // to reach the device before it looks at the log.
    std::this_thread::sleep_for(300ms);
    EXPECT_TRUE(sim.ReceivedLines().empty());
    EXPECT_EQ(controller.m_currentPort, -1);
    EXPECT_EQ(view.disconnectButton, kColourGreen);
    EXPECT_EQ(controller.m_connected, 0);
}

// Settings that name no valid port leave the picker without a selection:
// nothing is connected, and nothing shows connected, until the user picks one.
TEST_F(ControllerTest, NoPortChosenStaysNotConnectedUntilOneIsPicked) {
    StartDevice();
    // StartDevice selects kPort, so the selection is taken away after it. The device stays
    // reachable, which makes an empty log below mean that no attempt was made.
    view.selectedPort = 0;
    EXPECT_FALSE(controller.StartupConnect(true));
    EXPECT_EQ(view.disconnectButton, kColourGreen);
    EXPECT_EQ(controller.m_connected, 0);
    controller.OnCloseButtonConnectStep();
    controller.OnConnect();
    EXPECT_EQ(controller.m_connected, 0);
    EXPECT_EQ(controller.m_currentPort, -1);
    EXPECT_TRUE(view.Take().empty()) << "no box, no selection made for the user";
    std::this_thread::sleep_for(300ms);
    EXPECT_TRUE(sim.ReceivedLines().empty());

    view.selectedPort = kPort;
    // No worker runs in this test, so the identification comes from the call itself, on this
    // thread.
    controller.OnPortSelected();
    EXPECT_EQ(controller.m_connected, 1);
    EXPECT_TRUE(WaitForLine("WHO?"));
}

TEST_F(ControllerTest, ConnectButtonSendsTheCommandedStates) {
    StartDevice();
    // The worker starts before there is a connection, the reverse of Connect(), so it has to take
    // up a port that is opened later.
    ASSERT_NO_FATAL_FAILURE(StartWorker());
    // Outlet 4 alone is bit 3 of the mask, value 8, which is why SC08 is awaited below.
    SetOutlets({0, 0, 0, 1});
    controller.OnConnect();
    EXPECT_TRUE(WaitForLine("SC08")) << "a manual connection also sends the states";
    EXPECT_EQ(controller.m_disconnected, 0);

    controller.OnConnect();  // already connected: ignored
    std::this_thread::sleep_for(300ms);
    EXPECT_EQ(CountOf(sim.ReceivedLines(), "WHO?"), 1u) << "only one identification";
}

TEST_F(ControllerTest, SelectingTheConnectedPortChangesNothing) {
    StartDevice();
    Connect();
    ASSERT_TRUE(WaitForLine("RC1"));
    // Empties the event log, so that what the connection itself produced does not count against
    // the selection that follows.
    view.Take();
    controller.OnPortSelected();
    EXPECT_TRUE(view.Take().empty());
    EXPECT_EQ(view.settingsChanges, 0);
    EXPECT_EQ(controller.m_connected, 1);
}

TEST_F(ControllerTest, AnEmptyPortListConnectsNothingAndShowsNotConnected) {
    view.selectedPort = -1;
    controller.m_currentPort = 3;  // as if a port had been connected before
    controller.OnConnect();
    EXPECT_EQ(controller.State(), Connection::NotConnected);
    EXPECT_EQ(view.disconnectButton, kColourGreen);
    EXPECT_EQ(controller.m_connected, 0);
}

struct FailedConnect {
    const char* name;
    std::vector<std::string> simArgs;  // empty: the port cannot be opened
    const char* box;
};

class FailedConnectTest : public ControllerTest,
                          public ::testing::WithParamInterface<FailedConnect> {};

// Whatever fails, the result is one state: not connected, nothing left open,
// no traffic to the port, and choosing it again really tries again.
TEST_P(FailedConnectTest, LeavesNothingOpenAndNothingPolled) {
    const FailedConnect& c = GetParam();
    if (c.simArgs.empty()) {
        SetPosixPortPath(kPort, "/nonexistent/mxt52-port");
        view.selectedPort = kPort;
    } else {
        StartDevice(c.simArgs);
    }
    // The worker has to be running before the attempt: with no worker, the absence of polling
    // checked further down would prove nothing.
    ASSERT_NO_FATAL_FAILURE(StartWorker());
    controller.OnPortSelected();
    const auto events = view.Take();
    EXPECT_TRUE(Has(events, std::string("error: ") + c.box)) << ::testing::PrintToString(events);
    EXPECT_EQ(controller.m_currentPort, -1);
    EXPECT_EQ(controller.State(), Connection::NotConnected);
    EXPECT_EQ(view.disconnectButton, kColourGreen);
    // A port that cannot be opened sends the picker back to the remembered
    // one: a change of what the settings file holds.
    EXPECT_EQ(view.settingsChanges, c.simArgs.empty() ? 1 : 0);
    if (c.simArgs.empty()) {
        return;
    }
    std::this_thread::sleep_for(800ms);
    EXPECT_EQ(sim.ReceivedLines(), std::vector<std::string>{"WHO?"})
        << "an unidentified device is never polled nor sent outlet commands";
    // Both repairs are made whichever case runs: the silent device needs the first, the foreign
    // one the second, and the other call changes nothing that matters.
    ASSERT_TRUE(sim.Ok("fault none"));
    ASSERT_TRUE(sim.Ok("identity MXT-52"));
    // The selection in the picker has not moved since the failure. This call would be ignored as a
    // choice of the connected port if m_currentPort still held kPort instead of -1.
    controller.OnPortSelected();
    EXPECT_EQ(controller.State(), Connection::Connected) << "the same port, tried afresh";
    EXPECT_TRUE(WaitForLine("SC00"));
}

// An empty argument list is what marks CannotOpen, and its message names COM9, so it has to change
// together with kPort. The names become part of the test names, where googletest accepts letters
// and digits but no spaces.
INSTANTIATE_TEST_SUITE_P(
    Cases, FailedConnectTest,
    ::testing::Values(FailedConnect{"NoDeviceAnswers", {"--fault", "silent"}, text::kDeviceMissing},
                      FailedConnect{
                          "AnotherDevice", {"--identity", "OTHER-9"}, text::kDeviceMissing},
                      FailedConnect{"CannotOpen", {}, "COM9がオープンできません。"}),
    [](const ::testing::TestParamInfo<FailedConnect>& info) { return info.param.name; });

// Walks through a whole port change: the strip on the first port is switched off, the device on
// the second fails identification, and the way back to the first port must identify it, send the
// states and poll again, not merely look connected.
TEST_F(ControllerTest, PortChangeSwitchesTheOldStripOffAndTheOldPortReallyReconnects) {
    StartDevice({"--outlets", "000000"});
    sim::SimProcess other;
    ASSERT_TRUE(other.Start({"--identity", "MODEM"})) << other.Error();
    SetPosixPortPath(kOtherPort, other.PtyPath());
    SetOutlets({1, 0, 1});
    Connect();
    // Outlets 1 and 3 are 1 + 4 = 5. Waiting for RC1 as well makes sure that polling is under way
    // when the port changes, so that the check for SC00 as the last line means something.
    ASSERT_TRUE(WaitForLine("SC05"));
    ASSERT_TRUE(WaitForLine("RC1"));

    view.selectedPort = kOtherPort;
    controller.OnPortSelected();
    // This asks the simulator itself for its state, not over the serial line, so the question does
    // not appear among the received lines.
    EXPECT_TRUE(Outlets(sim, "000000")) << "the first strip was left on";
    const auto lines = sim.ReceivedLines();
    EXPECT_EQ(lines.back(), "SC00") << "nothing after the all-off";
    EXPECT_TRUE(Has(view.Take(), std::string("error: ") + text::kDeviceMissing));
    EXPECT_EQ(controller.State(), Connection::NotConnected);
    EXPECT_EQ(controller.m_currentPort, -1);
    // Snapshot().On counts outlets from 0 while OnOutletCommand counts from 1: command 2 below
    // concerns On(1).
    for (int i = 0; i < kOutletCount; ++i) {
        EXPECT_EQ((controller.Snapshot().On(i) ? 1 : 0), 0) << "the menu shows what the strip has";
    }
    controller.OnOutletCommand(2);
    EXPECT_TRUE(Has(view.Take(), std::string("box: ") + text::kNoConnection));
    std::this_thread::sleep_for(700ms);
    EXPECT_EQ(other.ReceivedLines(), std::vector<std::string>{"WHO?"})
        << "the other device is never polled nor switched";
    EXPECT_EQ(sim.ReceivedLines().size(), lines.size()) << "nor is the first one any more";

    view.selectedPort = kPort;
    // The log already holds WHO?, RC1 and the SC00 of the switch-off. Searching from this point on
    // keeps those old lines from passing for the new connection.
    const size_t before = sim.ReceivedLines().size();
    controller.OnPortSelected();
    EXPECT_EQ(controller.State(), Connection::Connected);
    EXPECT_TRUE(WaitForLine(sim, "WHO?", before));
    // The commanded states are now all off, because the port change cleared them; the SC05 of the
    // first connection is not repeated.
    EXPECT_TRUE(WaitForLine(sim, "SC00", before)) << "the commanded states sent again";
    EXPECT_TRUE(WaitForLine(sim, "RC1", before));

    controller.PrepareExit(0);
    EXPECT_TRUE(Outlets(sim, "000000"));
    EXPECT_EQ(other.ReceivedLines(), std::vector<std::string>{"WHO?"});
}

// Both sides fail here: the old strip cannot confirm its all-off and the new port cannot be
// opened. The warning about the old strip must still appear, and the end state is the plain not
// connected one.
TEST_F(ControllerTest, PortChangeAwayFromASilentStripWarnsFirst) {
    StartDevice();
    SetOutlets({1});
    Connect();
    ASSERT_TRUE(WaitForLine("SC01"));
    ASSERT_TRUE(sim.Ok("fault silent"));
    view.selectedPort = kOtherPort;  // nothing behind it
    SetPosixPortPath(kOtherPort, "/nonexistent/mxt52-port");
    controller.OnPortSelected();
    const auto events = view.Take();
    EXPECT_TRUE(
        Has(events, std::string("warn: ") + text::kSwitchOffUnconfirmed + text::kGoOnPortChange))
        << ::testing::PrintToString(events);
    EXPECT_EQ(controller.State(), Connection::NotConnected);
}

TEST_F(ControllerTest, ARefusedOutletClickChangesNothing) {
    controller.OnOutletCommand(3);
    EXPECT_EQ(view.Take(), std::vector<std::string>{std::string("box: ") + text::kNoConnection});
    EXPECT_EQ((controller.Snapshot().On(2) ? 1 : 0), 0);
    EXPECT_EQ(view.settingsChanges, 0);

    // With replies 600 ms late, the first click is still unanswered when the second comes right
    // after it, which is what makes the busy refusal repeatable.
    StartDevice({"--fault", "slow", "--delay", "600"});
    Connect();
    ASSERT_TRUE(WaitForLine("SC00"));
    // Wait for a quiet moment, then send one command and click while it is out.
    std::this_thread::sleep_for(1500ms);
    Pump([] { return true; });  // what the window's loop did meanwhile
    // Clears what the connection produced, since the checks below compare the complete list of
    // events.
    view.Take();
    controller.OnOutletCommand(3);
    EXPECT_EQ(view.Take(), std::vector<std::string>{"menu"});
    EXPECT_EQ((controller.Snapshot().On(2) ? 1 : 0), 1);
    controller.OnOutletCommand(3);
    EXPECT_EQ(view.Take(), std::vector<std::string>{std::string("box: ") + text::kOutletChangeBusy})
        << "refused before the flag or the check mark moved";
    EXPECT_EQ((controller.Snapshot().On(2) ? 1 : 0), 1) << "the menu shows what was last sent";
    EXPECT_EQ(view.settingsChanges, 1) << "one switch, one change to save; the refusal none";
    // The refused click must not have queued a second switch: outlet 3 goes on once, as mask 4,
    // and the state read after the pause still has it on.
    EXPECT_TRUE(WaitForLine("SC04", 8000));
    std::this_thread::sleep_for(1000ms);
    EXPECT_TRUE(Outlets(sim, "001000"));
}

TEST_F(ControllerTest, DisconnectSwitchesOffBeforeTheLineCloses) {
    // The late replies make the switch-off last long enough for the view to count at least one
    // wait; with an instant answer view.waits could stay 0.
    StartDevice({"--fault", "slow", "--delay", "300"});
    SetOutlets({1});
    Connect();
    ASSERT_TRUE(WaitForLine("RC1", 8000));
    EXPECT_EQ(view.settingsChanges, 0);
    controller.OnDisconnect();
    EXPECT_EQ(view.settingsChanges, 1) << "the outlets are off now";
    // The all-off command was answered before the port closed.
    EXPECT_TRUE(Outlets(sim, "000000"));
    EXPECT_EQ(controller.State(), Connection::NotConnected);
    EXPECT_EQ(controller.m_connected, 0);
    EXPECT_EQ(controller.m_currentPort, -1);
    EXPECT_GT(view.waits, 0) << "the window kept handling its messages";
    EXPECT_TRUE(Has(view.Take(), "menu"));
    // Taken after the disconnect, so a worker that went on polling would show as growth during the
    // pause.
    const size_t after = sim.ReceivedLines().size();
    std::this_thread::sleep_for(700ms);
    EXPECT_EQ(sim.ReceivedLines().size(), after);
}

TEST_F(ControllerTest, CommandsThatArriveDuringASwitchOffAreIgnored) {
    StartDevice({"--fault", "slow", "--delay", "300"});
    SetOutlets({1});
    Connect();
    ASSERT_TRUE(WaitForLine("RC1", 8000));
    // The view runs this while OnDisconnect waits for the all-off, so the four handlers are
    // entered from inside another one. That is what a real message loop does when the user clicks
    // during the wait.
    view.duringWait = [this] {
        controller.OnOutletCommand(2);
        controller.OnConnect();
        controller.OnPortSelected();
        controller.OnDisconnect();
    };
    controller.OnDisconnect();
    view.duringWait = nullptr;
    EXPECT_EQ((controller.Snapshot().On(1) ? 1 : 0), 0);
    // The connection sent SC01, so a single SC00 is the switch-off itself and a second one would
    // be the nested disconnect. A second WHO? would mean that a nested connect or port selection
    // got through.
    EXPECT_EQ(CountOf(sim.ReceivedLines(), "SC00"), 1u);
    EXPECT_EQ(CountOf(sim.ReceivedLines(), "WHO?"), 1u);
    EXPECT_EQ(controller.State(), Connection::NotConnected);
}

TEST_F(ControllerTest, ExitSavesFirstThenSwitchesOffEvenWhileARequestIsPending) {
    StartDevice({"--fault", "slow", "--delay", "300"});
    Connect();
    ASSERT_TRUE(WaitForLine("RC1", 8000));
    controller.OnOutletCommand(5);  // still in flight when the exit begins
    Pump([] { return true; });
    view.Take();
    controller.PrepareExit(0);
    // Comparing the complete list also shows that no warning appeared, so the all-off was
    // confirmed although outlet 5's command was still on its way.
    EXPECT_EQ(view.Take(), (std::vector<std::string>{"save", "tray off"}));
    EXPECT_TRUE(Outlets(sim, "000000")) << "the exit's all-off command must be the last served";
    EXPECT_TRUE((controller.State() == Connection::Exiting));
}

TEST_F(ControllerTest, ExitWithASilentStripWarnsAndRetrySwitchesOffOnceItAnswers) {
    StartDevice();
    SetOutlets({0, 1});
    Connect();
    ASSERT_TRUE(WaitForLine("SC02"));
    ASSERT_TRUE(sim.Ok("fault silent"));
    int asked = 0;
    // The device is repaired inside the question, after the first attempt has failed and before
    // the second begins. Returning true stands for Retry; asked staying at 1 shows that the second
    // attempt went through.
    view.onAskRetry = [&] {
        ++asked;
        EXPECT_TRUE(sim.Ok("fault none"));
        return true;
    };
    const uint32_t start = TickCount();
    controller.PrepareExit(0);
    const auto events = view.Take();
    EXPECT_EQ(asked, 1);
    EXPECT_TRUE(Has(events, kUnconfirmedOnExit)) << ::testing::PrintToString(events);
    EXPECT_TRUE(Outlets(sim, "000000")) << "Retry, with the strip back, switched it off";
    // One attempt of at most 2.5 s, then the retry.
    EXPECT_LT(TicksSince(start, TickCount()), 2500 + 2500 + 1500);
}

TEST_F(ControllerTest, ExitWithASilentStripCanEndAnyway) {
    StartDevice();
    SetOutlets({0, 1});
    Connect();
    ASSERT_TRUE(WaitForLine("SC02"));
    ASSERT_TRUE(sim.Ok("fault silent"));
    const uint32_t start = TickCount();
    controller.PrepareExit(0);  // the warning is answered with Cancel
    const int32_t took = TicksSince(start, TickCount());
    EXPECT_EQ(CountOf(view.Take(), kUnconfirmedOnExit), 1u);
    EXPECT_TRUE((controller.State() == Connection::Exiting));
    // The lower limit catches an exit that gives up without waiting for an answer, the upper one
    // an exit that tries again although the warning was cancelled.
    EXPECT_GE(took, 900) << "the all-off was given its time";
    EXPECT_LE(took, 2500 + 1000);
}

TEST_F(ControllerTest, WithoutAWorkerOutletsAndExitGoToTheDeviceFromHere) {
    StartDevice();
    ASSERT_TRUE(controller.StartupConnect(true));
    // The connection exists before the failed start, so the calls below have an open port but no
    // thread to hand requests to. The state is read without any waiting because the work must be
    // done when each call returns.
    EXPECT_FALSE(controller.StartWorker(nullptr, nullptr, NoThreadStarts));
    controller.OnOutletCommand(4);
    EXPECT_TRUE(Outlets(sim, "000100"));
    // A request left over from the first command would have this one refused as busy, and the
    // state would stay "000100".
    controller.OnOutletCommand(6);
    EXPECT_TRUE(Outlets(sim, "000101")) << "no request left pending";
    controller.PrepareExit(0);
    EXPECT_TRUE(Outlets(sim, "000000"));
}

TEST_F(ControllerTest, LostLinkIsShownAndTheStripGetsItsStatesBackWhenItAnswers) {
    // Level 128 on outlet 2 is 501 W, and the view's events number outlets from 0, so the reading
    // arrives as "power 1 501".
    StartDevice({"--outlets", "000000", "--load", "2=128"});
    SetOutlets({0, 1});
    Connect();
    ASSERT_TRUE(WaitForLine("RC2"));
    ASSERT_TRUE(Pump([&] { return Has(view.Seen(), "power 1 501"); }));

    ASSERT_TRUE(sim.Ok("fault silent"));
    const uint32_t silentAt = TickCount();
    ASSERT_TRUE(Pump([&] { return controller.State() == Connection::LinkLost; }, 6000));
    const int32_t shownAfter = TicksSince(silentAt, TickCount());
    EXPECT_LE(shownAfter, 3000) << "link loss shown " << shownAfter << " ms after the silence";
    auto events = view.Take();
    EXPECT_TRUE(Has(events, std::string("balloon warning: ") + text::kLinkLostBalloon));
    // Has compares whole strings, so this matches the blanked label and not a line that still
    // carries 501.
    EXPECT_TRUE(Has(events, "power 1 ")) << "no stale watts as if live";
    EXPECT_TRUE(Has(events, "cost 1 "));
    EXPECT_TRUE(Has(events, "chart 1 0 0"));
    EXPECT_EQ(view.disconnectButton, kColourGreen);
    EXPECT_EQ(controller.m_connected, 0);
    EXPECT_EQ(view.trayState, TrayState::LinkLost);
    controller.OnOutletCommand(1);
    EXPECT_TRUE(Has(view.Take(), std::string("box: ") + text::kNoConnection))
        << "no outlet command for a strip that is not there";

    // SC02 was already sent when the test connected; without this mark the old line would satisfy
    // the check below.
    const size_t before = sim.ReceivedLines().size();
    ASSERT_TRUE(sim.Ok("fault none"));
    const uint32_t backAt = TickCount();
    ASSERT_TRUE(Pump([&] { return controller.State() == Connection::Connected; }, 6000));
    EXPECT_LE(TicksSince(backAt, TickCount()), 3000);
    EXPECT_TRUE(WaitForLine(sim, "SC02", before)) << "the commanded states sent again";
    // The earlier Take calls emptied the log, so this 501 has to come from a reading after the
    // strip came back, not from before the loss.
    ASSERT_TRUE(Pump([&] { return Has(view.Seen(), "power 1 501"); }));
    events = view.Take();
    EXPECT_TRUE(Has(events, std::string("balloon info: ") + text::kLinkBackBalloon));
    EXPECT_EQ(view.connectButton, kColourGreen);
    EXPECT_EQ(view.trayState, TrayState::Connected);
}

TEST_F(ControllerTest, ExitWhileTheLinkIsLostSwitchesOffIfTheStripIsBack) {
    StartDevice();
    SetOutlets({1, 1});
    Connect();
    ASSERT_TRUE(WaitForLine("SC03"));
    ASSERT_TRUE(sim.Ok("fault silent"));
    ASSERT_TRUE(Pump([&] { return controller.State() == Connection::LinkLost; }, 6000));
    ASSERT_TRUE(sim.Ok("fault none"));
    // No report is delivered between the repair and this call, so on this thread the link still
    // counts as lost. The exit has to try the all-off all the same instead of trusting that state.
    controller.PrepareExit(0);
    EXPECT_TRUE(Outlets(sim, "000000"));
    EXPECT_FALSE(Has(view.Take(), kUnconfirmedOnExit));
}

TEST_F(ControllerTest, DisconnectEndsTheSearchForALostStrip) {
    StartDevice();
    Connect();
    ASSERT_TRUE(WaitForLine("RC1"));
    ASSERT_TRUE(sim.Ok("fault silent"));
    ASSERT_TRUE(Pump([&] { return controller.State() == Connection::LinkLost; }, 6000));
    controller.OnDisconnect();  // the warning is answered with Cancel
    EXPECT_EQ(controller.State(), Connection::NotConnected);
    EXPECT_EQ(view.trayState, TrayState::NotConnected);
    // A silent device still logs what it receives, so a search that went on would add lines during
    // the pause although nothing is answered.
    const size_t after = sim.ReceivedLines().size();
    std::this_thread::sleep_for(2500ms);
    EXPECT_EQ(sim.ReceivedLines().size(), after) << "still looking for the strip";
}

TEST_F(ControllerTest, AnOutletGoingIntoAlarmIsToldOnceAndTheTrayShowsIt) {
    StartDevice({"--outlets", "100000", "--load", "1=204"});  // 800 W
    // The alarm is on with a limit of 500 W, below the 800 W the outlet draws, so the first
    // reading already puts it into alarm. The last value is the unit price.
    controller.SetAlarmValues(1, 500, 27);
    SetOutlets({1});
    Connect();
    EXPECT_EQ(view.trayState, TrayState::Connected);
    const std::string balloon = "balloon warning: コンセント1の電力が警告値を超えました（800 W）。";
    ASSERT_TRUE(Pump([&] { return view.trayState == TrayState::Alarm; }));
    // Two further readings are awaited, then a condition that stays false keeps the delivery going
    // for its full 300 ms. Without that, a repeated balloon might still sit undelivered when the
    // count is taken.
    const size_t reads = CountOf(sim.ReceivedLines(), "RC1");
    ASSERT_TRUE(Pump([&] { return CountOf(sim.ReceivedLines(), "RC1") >= reads + 2; }, 8000));
    Pump([] { return false; }, 300);
    EXPECT_EQ(CountOf(view.Seen(), balloon), 1u) << "once per entry, not at every reading";

    // The load stays at 800 W; moving the limit to 1000 ends the alarm and moving it back to 500
    // starts a new one.
    controller.OnAlarmWattsText("1000");
    ASSERT_TRUE(Pump([&] { return view.trayState == TrayState::Connected; }, 5000));
    controller.OnAlarmWattsText("500");
    ASSERT_TRUE(Pump([&] { return view.trayState == TrayState::Alarm; }, 5000));
    Pump([] { return false; }, 300);
    // Seen leaves the events in place and nothing has been taken since the start, so the 2 is the
    // first balloon plus the one after the limit went back.
    EXPECT_EQ(CountOf(view.Take(), balloon), 2u) << "a new entry is told again";

    ASSERT_TRUE(sim.Ok("fault silent"));
    ASSERT_TRUE(Pump([&] { return view.trayState == TrayState::LinkLost; }, 6000))
        << "a lost link is no alarm: nothing is known";
    controller.OnDisconnect();
    EXPECT_EQ(view.trayState, TrayState::NotConnected);
}

// One way for a session to end. The option, the outlets, the system code and the answer to the
// question go in; the events and the strip's final state come out.
struct EndSession {
    const char* name;
    int32_t endMessage;
    bool anyOutletOn;
    // 5 and -1 lead to a question before the switch-off. With 6 nothing is asked and the end of
    // the session is held back at once, so answerOk plays no part.
    int32_t osCode;
    bool answerOk;
    std::vector<std::string> events;  // after "save at session end", "tray off"
    bool switchedOff;
};

class EndSessionTest : public ControllerTest, public ::testing::WithParamInterface<EndSession> {};

TEST_P(EndSessionTest, AsksOnlyWhenItMatters) {
    const EndSession& c = GetParam();
    StartDevice();
    SetOutlets({0, 0, 0, 0, c.anyOutletOn ? 1 : 0});
    Connect();
    ASSERT_TRUE(WaitForLine("RC1"));
    view.checkEndMessage = c.endMessage;
    controller.m_osCode = c.osCode;
    view.answerOk = c.answerOk;
    // Delivers reports still queued before the log is cleared; arriving during the exit, they
    // would add events to a list that is compared as a whole.
    Pump([] { return true; });
    view.Take();
    // The argument 1 stands for the end of the session, which saves as "save at session end";
    // PrepareExit(0) in the other tests saves as plain "save".
    controller.PrepareExit(1);
    std::vector<std::string> expected{"save at session end", "tray off"};
    expected.insert(expected.end(), c.events.begin(), c.events.end());
    EXPECT_EQ(view.Take(), expected);
    // With no outlet on, the strip reads all off whether or not a command was sent, so switchedOff
    // counts just for the cases with outlet 5 on.
    EXPECT_EQ(Outlets(sim, "000000"), c.switchedOff || !c.anyOutletOn);
}

const std::string kAsk = std::string("ask: ") + text::kSwitchOffQuestion;
const std::string kBlock = std::string("block: ") + text::kSwitchingOffReason;

// The first two cases stop after the tray icon goes: with the option off outlet 5 stays on, and
// with all outlets off there is nothing to do. AskedCancel also leaves it on, but ends with
// "quit".
INSTANTIATE_TEST_SUITE_P(
    Cases, EndSessionTest,
    ::testing::Values(
        EndSession{"OptionOff", 0, true, 5, true, {}, false},
        EndSession{"AllAlreadyOff", 1, false, 5, true, {}, false},
        EndSession{"AskedOk", 1, true, 5, true, {kAsk, kBlock, "unblock", "quit"}, true},
        EndSession{"AskedCancel", 1, true, 5, false, {kAsk, "quit"}, false},
        EndSession{"VersionSix", 1, true, 6, false, {kBlock, "unblock", "quit"}, true},
        EndSession{"VersionUnknown", 1, true, -1, true, {kAsk, kBlock, "unblock", "quit"}, true}),
    [](const ::testing::TestParamInfo<EndSession>& info) { return info.param.name; });

TEST_F(ControllerTest, EndOfSessionWithASilentStripRetriesWithinItsTimeAndShowsNoBox) {
    StartDevice();
    SetOutlets({0, 0, 0, 0, 1});
    Connect();
    ASSERT_TRUE(WaitForLine("SC10"));
    ASSERT_TRUE(sim.Ok("fault silent"));
    // Option on, outlet 5 on and code 6 choose the path of VersionSix above, where nothing is
    // asked; here the strip does not answer either.
    view.checkEndMessage = 1;
    controller.m_osCode = 6;
    Pump([] { return true; });
    view.Take();
    const uint32_t start = TickCount();
    controller.PrepareExit(1);
    const int32_t took = TicksSince(start, TickCount());
    EXPECT_EQ(view.Take(), (std::vector<std::string>{"save at session end", "tray off", kBlock,
                                                     "unblock", "quit"}))
        << "no box when no one can answer";
    // After the all-off went unanswered the worker looks for the strip again
    // (an identification first: a late echo must not confirm a later
    // all-off) before the next all-off can go out.
    const std::vector<std::string> lines = sim.ReceivedLines();
    EXPECT_GE(CountOf(lines, "SC00"), 1u);
    // The connection accounts for one WHO? and the first all-off for one SC00, so a sum of 3 needs
    // at least one more try. The two are added because time may run out during the search, before
    // a second SC00.
    EXPECT_GE(CountOf(lines, "SC00") + CountOf(lines, "WHO?"), 3u) << "retried";
    EXPECT_LE(took, Controller::kSessionEndBudgetMs + 1500) << "never past the time Windows gives";
}

// Works on the readings directly, with neither device nor worker, so each refresh shows exactly
// what one changed field causes to be written.
TEST(ReadingsPanel, WritesOnlyWhatChanged) {
    RecordingView view;
    Controller controller(view);
    controller.m_faceColour = kFace;
    OutletReadings& r = controller.Shared().m_readings;
    // The shown values are what a refresh compares with. -1 differs from the 0 the readings start
    // with, so the first refresh has to write everything.
    for (int i = 0; i < kOutletCount; ++i) {
        r.shownPower[i] = -1;
        r.shownCost[i] = -1;
        r.shownAlarm[i] = -1;
    }
    controller.RefreshReadings();
    const auto first = view.Take();
    EXPECT_EQ(first.size(), 4u * kOutletCount) << "twelve labels, six colours, six chart rows";
    EXPECT_TRUE(Has(first, "power 0 0"));
    EXPECT_TRUE(Has(first, "cost 5 0.0"));
    EXPECT_TRUE(Has(first, "colour 3 " + std::to_string(kFace)));
    EXPECT_TRUE(Has(first, "chart 5 0 0"));

    controller.RefreshReadings();
    EXPECT_TRUE(view.Take().empty()) << "nothing new, nothing written";

    r.power[1] = 250;
    controller.RefreshReadings();
    // A new power touches its label and its chart row; the cost label stays out because the cost
    // field did not change.
    EXPECT_EQ(view.Take(), (std::vector<std::string>{"power 1 250", "chart 1 250 0"}));

    r.alarm[3] = 1;
    controller.RefreshReadings();
    // The outlet has index 3 and is called 4 in the text, and the 0 W is its actual reading, since
    // the alarm flag was set by hand. Clearing the flag below restores the colour without a
    // balloon.
    EXPECT_EQ(view.Take(), (std::vector<std::string>{
                               "colour 3 " + std::to_string(kColourRed),
                               "balloon warning: コンセント4の電力が警告値を超えました（0 W）。"}));
    r.alarm[3] = 0;
    controller.RefreshReadings();
    EXPECT_EQ(view.Take(), (std::vector<std::string>{"colour 3 " + std::to_string(kFace)}));

    // Costs are held in tenths. -5 and -1 are the hard cases: -5 / 10 is 0 in C++, so the sign is
    // lost unless it is written separately. Each value differs from the one before, otherwise
    // nothing would be written and at(0) would throw.
    const std::pair<int32_t, const char*> costs[] = {
        {123, "12.3"}, {5, "0.5"}, {-5, "-0.5"}, {-1, "-0.1"}, {0, "0.0"}};
    for (const auto& [tenths, text] : costs) {
        r.cost[0] = tenths;
        controller.RefreshReadings();
        EXPECT_EQ(view.Take().at(0), std::string("cost 0 ") + text);
    }

    // No reading (the link is lost): both labels blank, the chart row at 0,
    // whatever the cost field holds; a reading brings the texts back.
    r.power[1] = kNoReading;
    controller.RefreshReadings();
    EXPECT_EQ(view.Take(), (std::vector<std::string>{"power 1 ", "cost 1 ", "chart 1 0 0"}));
    // The cost field has been 0 throughout, yet its label must be written again because the blank
    // took its place.
    r.power[1] = 0;
    controller.RefreshReadings();
    EXPECT_EQ(view.Take(), (std::vector<std::string>{"power 1 0", "cost 1 0.0", "chart 1 0 0"}));
}

TEST(ReadingsPanel, EditsKeepTheLastAcceptedValue) {
    RecordingView view;
    Controller controller(view);
    // Follows a user who deletes 800 digit by digit and types 1000. The empty text keeps 8,
    // "1000a" keeps 1000, and 99999999999 does not fit in 32 bits, so 1000 stays as well.
    const char* typed[] = {"800", "80", "8", "", "1", "10", "100", "1000", "1000a", "99999999999"};
    const int32_t expected[] = {800, 80, 8, 8, 1, 10, 100, 1000, 1000, 1000};
    for (size_t i = 0; i < std::size(typed); ++i) {
        controller.OnAlarmWattsText(typed[i]);
        EXPECT_EQ(controller.Alarm().alarmWatts, expected[i]) << typed[i];
    }
    // The price takes a negative number as typed; there is no lower limit at 0.
    controller.OnPriceText("-5");
    EXPECT_EQ(controller.Alarm().unitPrice, -5);
    controller.OnAlarmCheck(true);
    EXPECT_EQ(controller.Alarm().alarmOn, 1);
    controller.OnAlarmCheck(false);
    EXPECT_EQ(controller.Alarm().alarmOn, 0);
}

}  // namespace
}  // namespace mxt

// The controller's rules against the device simulator, with the real worker.
#include "app/controller.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <thread>

#include "app/ui_texts.h"
#include "recording_view.h"
#include "sim_client.h"

namespace mxt {
namespace {

using namespace std::chrono_literals;
using test::RecordingView;

// Drives a Controller through its calls and compares what comes out on different sides: the
// command lines the simulator received, the events and colours kept by the RecordingView, and the
// controller's shared state. The fixture ties one port number to the simulator's pudo-terminal, so
// StartDevice has to come before a connection that should succeed. The worker runs only in tests
// that start it. Tests call Take to drop the events of their set-up before the step they judge.
// Failed connections and session ends are tables of cases, and the ReadingsPanel tests need
// neither simulator nor worker.
constexpr int kPort = 9;
constexpr uint32_t kFace = 0x00C8D0D4;

bool Has(const std::vector<std::string>& events, const std::string& event) {
    return std::find(events.begin(), events.end(), event) != events.end();
}

// Discards what the worker posts: there is no window here, so the tests watch the simulator and
// the shared state instead.
class NullPoster : public IWindowPoster {
public:
    void Post(uint32_t, uintptr_t) override {}
};

class ControllerTest : public ::testing::Test {
protected:
    // Starts the simulator and makes it reachable as port kPort, already selected in the picker.
    // The face colour is set by hand so that a button painted back to normal can be compared with
    // kFace.
    void StartDevice(const std::vector<std::string>& args = {}) {
        ASSERT_TRUE(sim.Start(args)) << sim.Error();
        SetPosixPortPath(kPort, sim.PtyPath());
        view.selectedPort = kPort;
        controller.m_faceColour = kFace;
    }

    void TearDown() override {
        // The worker stops first, while the port path still leads to the simulator and the members
        // it works with still exist. Tests that never started a worker pass through here too.
        controller.StopWorker();
        SetPosixPortPath(kPort, "");
    }

    // Connected as at a later start: identified, the worker running.
    void Connect() {
        ASSERT_TRUE(controller.StartupConnect(true));
        ASSERT_TRUE(controller.StartWorker(std::make_shared<NullPoster>(), nullptr));
    }

    // Polls the simulator's received lines every 20 ms until one equals the whole text, or the
    // time runs out. It searches from the first line on, so a line received before the call also
    // counts.
    bool WaitForLine(const std::string& line, int timeoutMs = 5000) {
        const auto deadline =
            std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
        while (std::chrono::steady_clock::now() < deadline) {
            const auto lines = sim.ReceivedLines();
            if (std::find(lines.begin(), lines.end(), line) != lines.end()) {
                return true;
            }
            std::this_thread::sleep_for(20ms);
        }
        return false;
    }

    sim::SimProcess sim;
    // Declared before the controller, which is built on it: members are destroyed in reverse
    // order, so the view outlives the controller.
    RecordingView view;
    Controller controller{view};
};

TEST_F(ControllerTest, StartupConnectionServesTheRestoredStatesFirst) {
    StartDevice();
    // Indexes are zero-based and become bits of the SC command's hex number: 1 and 5 give 0x02 +
    // 0x20 = 0x22. They are set before Connect, as restored settings would be, so the first SC
    // line must already carry them.
    controller.Shared().m_outlet[1] = 1;
    controller.Shared().m_outlet[5] = 1;
    Connect();
    ASSERT_TRUE(sim.WaitForLines(4, 5000));
    const auto lines = sim.ReceivedLines();
    EXPECT_EQ(std::vector<std::string>(lines.begin(), lines.begin() + 4),
              (std::vector<std::string>{"WHO?", "EON", "SC22", "RC1"}));
    EXPECT_EQ(controller.m_currentPort, kPort);
    // Green marks the button of the present state and the other one gets the face colour; when not
    // connected, the disconnect button is the green one.
    EXPECT_EQ(view.connectButton, kColourGreen);
    EXPECT_EQ(view.disconnectButton, kFace);
}

TEST_F(ControllerTest, FirstStartMakesNoAttempt) {
    StartDevice();
    EXPECT_FALSE(controller.StartupConnect(false));
    // An absence cannot be waited for, so the test gives a wrong attempt 300 ms to reach the
    // simulator before it looks.
    std::this_thread::sleep_for(300ms);
    EXPECT_TRUE(sim.ReceivedLines().empty());
    EXPECT_EQ(controller.m_currentPort, -1);
    EXPECT_EQ(view.disconnectButton, kColourGreen);
    EXPECT_EQ(controller.Shared().m_connected, 0);
}

// Settings that name no valid port leave the picker without a selection:
// nothing is connected, and nothing shows connected, until the user picks one.
TEST_F(ControllerTest, NoPortChosenStaysNotConnectedUntilOneIsPicked) {
    StartDevice();
    view.selectedPort = 0;
    EXPECT_FALSE(controller.StartupConnect(true));
    EXPECT_EQ(view.disconnectButton, kColourGreen);
    EXPECT_EQ(controller.Shared().m_connected, 0);
    // Both ways to connect are tried with port 0 still selected, and neither may open a box or
    // move the picker.
    controller.OnCloseButtonConnectStep();
    controller.OnConnect();
    EXPECT_EQ(controller.Shared().m_connected, 0);
    EXPECT_EQ(controller.m_currentPort, -1);
    EXPECT_TRUE(view.Take().empty()) << "no box, no selection made for the user";
    std::this_thread::sleep_for(300ms);
    EXPECT_TRUE(sim.ReceivedLines().empty());

    view.selectedPort = kPort;
    // Picking a port is enough to connect: no button is pressed after it.
    controller.OnPortSelected();
    EXPECT_EQ(controller.Shared().m_connected, 1);
    EXPECT_TRUE(WaitForLine("WHO?"));
}

TEST_F(ControllerTest, ConnectButtonSendsTheCommandedStates) {
    StartDevice();
    ASSERT_TRUE(controller.StartWorker(std::make_shared<NullPoster>(), nullptr));
    // Index 3 is bit 3, hence the SC08 awaited below. The worker is already running, with no
    // connection yet.
    controller.Shared().m_outlet[3] = 1;
    controller.OnConnect();
    EXPECT_TRUE(WaitForLine("SC08")) << "a manual connection also sends the states";
    EXPECT_EQ(controller.m_disconnected, 0);

    controller.OnConnect();  // already connected: ignored
    std::this_thread::sleep_for(300ms);
    const auto lines = sim.ReceivedLines();
    EXPECT_EQ(std::count(lines.begin(), lines.end(), "WHO?"), 1) << "only one identification";
}

TEST_F(ControllerTest, SelectingTheConnectedPortChangesNothing) {
    StartDevice();
    Connect();
    ASSERT_TRUE(WaitForLine("RC1"));
    // Empties the list of what connecting noted, so that the next Take shows only the effect of
    // the selection. The settings counter is not reset by Take, so its zero below covers the
    // connection as well.
    view.Take();
    controller.OnPortSelected();
    EXPECT_TRUE(view.Take().empty());
    EXPECT_EQ(view.settingsChanges, 0);
    EXPECT_EQ(controller.Shared().m_connected, 1);
}

// One way a connection can fail. The port remembered before and after is given separately, because
// a port that cannot be opened changes the value -1.
struct FailedConnect {
    const char* name;
    std::vector<std::string> simArgs;  // empty: the port cannot be opened
    int currentPortBefore;
    // The message alone; the test puts the view's "error: " prefix in front of it.
    const char* box;
    int currentPortAfter;
};

class FailedConnectTest : public ControllerTest,
                          public ::testing::WithParamInterface<FailedConnect> {};

TEST_P(FailedConnectTest, ReportsAndKeepsTheRememberedPort) {
    const FailedConnect& c = GetParam();
    // Without simulator arguments no simulator is started: the port number leads to a path that
    // does not exist, so opening itself fails.
    if (c.simArgs.empty()) {
        SetPosixPortPath(kPort, "/nonexistent/mxt52-port");
        view.selectedPort = kPort;
    } else {
        StartDevice(c.simArgs);
    }
    // Set directly, in place of an earlier successful connection; -1 means there was none.
    controller.m_currentPort = c.currentPortBefore;
    EXPECT_EQ(controller.ConnectSelectedPort(), 0);
    const auto events = view.Take();
    EXPECT_TRUE(Has(events, std::string("error: ") + c.box)) << ::testing::PrintToString(events);
    EXPECT_EQ(controller.m_currentPort, c.currentPortAfter);
    // A port that cannot be opened sends the picker back to the remembered
    // one: a change of what the settings file holds.
    EXPECT_EQ(view.settingsChanges, c.simArgs.empty() ? 1 : 0);
}

// A silent or wrong device leaves the remembered port as it was, -1 or 3. A port that cannot be
// opened turns -1 into 0 but keeps a real number such as 4. The expected text contains COM9
// because kPort is 9, so the two change together.
INSTANTIATE_TEST_SUITE_P(
    Cases, FailedConnectTest,
    ::testing::Values(
        FailedConnect{"NoDeviceAnswers", {"--fault", "silent"}, -1, text::kDeviceMissing, -1},
        FailedConnect{"AnotherDevice", {"--fault", "wrong-id"}, 3, text::kDeviceMissing, 3},
        FailedConnect{"CannotOpenFirstTime", {}, -1, "COM9がオープンできません。", 0},
        FailedConnect{"CannotOpenAfterAConnection", {}, 4, "COM9がオープンできません。", 4}),
    [](const ::testing::TestParamInfo<FailedConnect>& info) { return info.param.name; });

TEST_F(ControllerTest, OutletCommandsNeedAConnectionAndARequestSlot) {
    // Commands count outlets from 1 and the array from 0, so command 3 is m_outlet[2]. With no
    // current port the flag must stay untouched and only the box appears.
    controller.OnOutletCommand(3);
    EXPECT_EQ(view.Take(), std::vector<std::string>{std::string("box: ") + text::kNoConnection});
    EXPECT_EQ(controller.Shared().m_outlet[2], 0);
    EXPECT_EQ(view.settingsChanges, 0);

    // No worker takes the request, so the second one finds it pending: the
    // flag and the check mark change, the request is refused with a box.
    controller.m_currentPort = 5;
    controller.OnOutletCommand(3);
    EXPECT_EQ(view.Take(), std::vector<std::string>{"menu"});
    controller.OnOutletCommand(3);
    EXPECT_EQ(view.Take(),
              (std::vector<std::string>{"menu", std::string("box: ") + text::kOutletChangeBusy}));
    // Back to 0: the first accepted command set it to 1 and the second flipped it again, although
    // its request was refused. The first request is still the one pending.
    EXPECT_EQ(controller.Shared().m_outlet[2], 0);
    EXPECT_EQ(controller.Shared().m_updateState, Requested);
    EXPECT_EQ(view.settingsChanges, 2) << "each switch is a change to save";
}

TEST_F(ControllerTest, DisconnectSwitchesOffBeforeTheLineCloses) {
    // Each answer is delayed by 300 ms, so closing the port without waiting for the all-off answer
    // would show. The longer limit for RC1 below allows for the same delay.
    StartDevice({"--fault", "slow", "--delay", "300"});
    controller.Shared().m_outlet[0] = 1;
    Connect();
    ASSERT_TRUE(WaitForLine("RC1", 8000));
    EXPECT_EQ(view.settingsChanges, 0);
    controller.OnDisconnect();
    EXPECT_EQ(view.settingsChanges, 1) << "the outlets are off now";
    // The all-off command was answered before the port closed.
    EXPECT_NE(sim.Command("state").find("outlets=000000"), std::string::npos);
    EXPECT_FALSE(controller.Shared().m_port.IsOpen());
    EXPECT_EQ(controller.Shared().m_connected, 0);
    EXPECT_EQ(controller.m_currentPort, -1);
    EXPECT_TRUE(Has(view.Take(), "menu"));
    // Counts the lines after the disconnect and again 700 ms later: a worker still talking to the
    // device would add some.
    const size_t after = sim.ReceivedLines().size();
    std::this_thread::sleep_for(700ms);
    EXPECT_EQ(sim.ReceivedLines().size(), after);
}

TEST_F(ControllerTest, ExitSavesFirstThenSwitchesOffEvenWhileARequestIsPending) {
    StartDevice({"--fault", "slow", "--delay", "300"});
    Connect();
    ASSERT_TRUE(WaitForLine("RC1", 8000));
    controller.Shared().m_outlet[4] = 1;
    controller.RequestOutletUpdate();  // still in flight when the exit begins
    // Drops the events so far, so that the exact list below holds only the exit's own, in order.
    view.Take();
    controller.PrepareExit(0);
    EXPECT_EQ(view.Take(), (std::vector<std::string>{"save", "tray off"}));
    EXPECT_NE(sim.Command("state").find("outlets=000000"), std::string::npos)
        << "the exit's all-off command must be the last one served";
    EXPECT_TRUE(controller.ExitPrepared());
}

// One session end: the option, the outlets, the system code and the user's answer, with the events
// and outlet states they must lead to.
struct EndSession {
    const char* name;
    int32_t endMessage;
    bool anyOutletOn;
    // Goes into m_osCode. Of the values used here, 6 switches off without asking, while 5 and the
    // unknown -1 ask first.
    int32_t osCode;
    bool answerOk;
    std::vector<std::string> events;  // after "save at session end", "tray off"
    // Whether the exit itself turns outlets off; false also where they were off from the start.
    bool switchedOff;
};

class EndSessionTest : public ControllerTest, public ::testing::WithParamInterface<EndSession> {};

TEST_P(EndSessionTest, AsksOnlyWhenItMatters) {
    const EndSession& c = GetParam();
    StartDevice();
    // Set before Connect, so the simulated strip really has outlet 5 on when the session ends.
    controller.Shared().m_outlet[4] = c.anyOutletOn ? 1 : 0;
    Connect();
    ASSERT_TRUE(WaitForLine("RC1"));
    view.checkEndMessage = c.endMessage;
    controller.m_osCode = c.osCode;
    view.answerOk = c.answerOk;
    view.Take();
    controller.PrepareExit(1);
    std::vector<std::string> expected{"save at session end", "tray off"};
    expected.insert(expected.end(), c.events.begin(), c.events.end());
    EXPECT_EQ(view.Take(), expected);
    const bool off = sim.Command("state").find("outlets=000000") != std::string::npos;
    // The simulator reports all zeros in two cases: the exit switched the outlets off, or none was
    // on. AllAlreadyOff is the second, with switchedOff false and yet six zeros.
    EXPECT_EQ(off, c.switchedOff || !c.anyOutletOn);
}

const std::string kAsk = std::string("ask: ") + text::kSwitchOffQuestion;

// The question needs the option on, an outlet on and a code other than 6. AskedCancel still ends
// with "quit" but leaves the outlet on: the answer decides about the outlets, not about the exit.
INSTANTIATE_TEST_SUITE_P(
    Cases, EndSessionTest,
    ::testing::Values(EndSession{"OptionOff", 0, true, 5, true, {}, false},
                      EndSession{"AllAlreadyOff", 1, false, 5, true, {}, false},
                      EndSession{"AskedOk", 1, true, 5, true, {kAsk, "quit"}, true},
                      EndSession{"AskedCancel", 1, true, 5, false, {kAsk, "quit"}, false},
                      EndSession{"VersionSix", 1, true, 6, false, {"quit"}, true},
                      EndSession{"VersionUnknown", 1, true, -1, true, {kAsk, "quit"}, true}),
    [](const ::testing::TestParamInfo<EndSession>& info) { return info.param.name; });

TEST(ReadingsPanel, WritesOnlyWhatChanged) {
    RecordingView view;
    Controller controller(view);
    controller.m_faceColour = kFace;
    OutletReadings& r = controller.Shared().m_readings;
    for (int i = 0; i < kOutletCount; ++i) {
        // The shown values hold what the panel last wrote. Starting them at -1, which differs from
        // the real zeros, forces the first refresh to write every label and colour.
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
    // A new power value rewrites its label and the chart row, which holds power and cost together;
    // the cost label and the colour stay as they are.
    EXPECT_EQ(view.Take(), (std::vector<std::string>{"power 1 250", "chart 1 250 0"}));

    r.alarm[3] = 1;
    controller.RefreshReadings();
    EXPECT_EQ(view.Take(), (std::vector<std::string>{"colour 3 " + std::to_string(kColourRed)}));
    r.alarm[3] = 0;
    controller.RefreshReadings();
    EXPECT_EQ(view.Take(), (std::vector<std::string>{"colour 3 " + std::to_string(kFace)}));

    // Costs are in tenths. -5 is the awkward one: -5 / 10 is 0 in integers and loses the sign, yet
    // "-0.5" must appear. Each value differs from the one before it, since an unchanged cost would
    // write nothing and at(0) would throw.
    const std::pair<int32_t, const char*> costs[] = {
        {123, "12.3"}, {5, "0.5"}, {-5, "-0.5"}, {0, "0.0"}};
    for (const auto& [tenths, text] : costs) {
        r.cost[0] = tenths;
        controller.RefreshReadings();
        EXPECT_EQ(view.Take().at(0), std::string("cost 0 ") + text);
    }
}

TEST(ReadingsPanel, EditsKeepTheLastAcceptedValue) {
    RecordingView view;
    Controller controller(view);
    // Typed in sequence into one controller, so a refused text shows the previous number: "" keeps
    // 8, "1000a" keeps 1000, and 99999999999, too large for 32 bits, keeps 1000 as well.
    const char* typed[] = {"800", "80", "8", "", "1", "10", "100", "1000", "1000a", "99999999999"};
    const int32_t expected[] = {800, 80, 8, 8, 1, 10, 100, 1000, 1000, 1000};
    for (size_t i = 0; i < std::size(typed); ++i) {
        controller.OnAlarmWattsText(typed[i]);
        EXPECT_EQ(controller.Shared().m_alarmWatts, expected[i]) << typed[i];
    }
    controller.OnPriceText("-5");
    EXPECT_EQ(controller.Shared().m_unitPrice, -5);
    controller.OnAlarmCheck(true);
    EXPECT_EQ(controller.Shared().m_alarmOn, 1);
    controller.OnAlarmCheck(false);
    EXPECT_EQ(controller.Shared().m_alarmOn, 0);
}

}  // namespace
}  // namespace mxt

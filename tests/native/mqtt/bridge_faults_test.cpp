// The bridge when things go wrong: the device refuses a command, goes
// silent and comes back, is stopped in the middle of an exchange; the bridge
// is killed and its energy files damaged; and what a restart restores.
#include <signal.h>
#include <unistd.h>

#include <cstring>
#include <fstream>

#include "bridge_fixture.h"
#include "bridge_state.h"

namespace mxt::mqtt::test {
namespace {

double Kwh(const std::string& text) {
    return text.empty() ? -1.0 : std::stod(text);
}

TEST_F(BridgeTest, AnUnconfirmedCommandChangesNoStateAndIsNotSentLater) {
    ASSERT_NO_FATAL_FAILURE(StartDevice());
    ASSERT_NO_FATAL_FAILURE(StartBridge());
    ASSERT_NO_FATAL_FAILURE(StartClient());
    ASSERT_TRUE(WaitReady());
    const size_t offMessages = client.MessagesOn(topics.State(2)).size();
    ASSERT_TRUE(sim.Ok("fault lower-ok"));  // answers "ok": not a confirmation
    ASSERT_TRUE(client.Publish(topics.Set(2), "ON"));
    ASSERT_TRUE(WaitForCount("failed", 1));
    // The device may have switched (it did: it only answered wrongly), so
    // the confirmed states go out again at once.
    ASSERT_TRUE(rig::TestClient::WaitFor(
        [&] {
            const auto sent = Wire("SC");
            const auto on = std::find_if(sent.begin(), sent.end(),
                                         [](const sim::LogLine& l) { return l.line == "SC02"; });
            return on != sent.end() && std::any_of(on + 1, sent.end(), [](const sim::LogLine& l) {
                       return l.line == "SC00";
                   });
        },
        5000));
    ASSERT_TRUE(sim.Ok("fault none"));
    ASSERT_TRUE(client.Publish(topics.Set(5), "ON"));
    ASSERT_TRUE(WaitForState(5, "ON"));
    // Outlet 2 was never confirmed: not shown on, and not switched on with
    // somebody else's command.
    EXPECT_EQ(Wire("SC").back().line, "SC10");
    EXPECT_EQ(DeviceOutlets(), "000010");
    const auto states = client.MessagesOn(topics.State(2));
    EXPECT_EQ(states.size(), offMessages);
    EXPECT_EQ(client.Last(topics.State(2)), "OFF");
}

TEST_F(BridgeTest, ALostDeviceGoesOfflineAndGetsItsCommandedStatesWhenItIsBack) {
    ASSERT_NO_FATAL_FAILURE(StartDevice());
    ASSERT_NO_FATAL_FAILURE(StartBridge());
    ASSERT_NO_FATAL_FAILURE(StartClient());
    ASSERT_TRUE(WaitReady());
    ASSERT_TRUE(client.Publish(topics.Set(1), "ON"));
    ASSERT_TRUE(WaitForState(1, "ON"));

    ASSERT_TRUE(sim.Ok("fault silent"));
    ASSERT_TRUE(WaitForLast(topics.Availability(), "offline", 8000));
    EXPECT_TRUE(bridge.Running());
    // No device: a command is refused, not kept for later.
    ASSERT_TRUE(client.Publish(topics.Set(2), "ON"));
    ASSERT_TRUE(WaitForCount("rejected", 1));
    EXPECT_EQ(Status()["link"], "lost");

    const size_t sent = Wire("SC").size();
    ASSERT_TRUE(sim.Ok("fault none"));
    ASSERT_TRUE(WaitForLast(topics.Availability(), "online", 8000));
    ASSERT_GT(Wire("SC").size(), sent);
    EXPECT_EQ(Wire("SC").back().line, "SC01") << "the commanded states, re-sent";
    EXPECT_EQ(DeviceOutlets(), "100000");
    EXPECT_EQ(client.Last(topics.State(1)), "ON");
    EXPECT_EQ(client.Last(topics.State(2)), "OFF");
    // Readings again: the power topic is published anew.
    client.Clear();
    ASSERT_TRUE(sim.Ok("load 1 51"));
    EXPECT_TRUE(WaitForLast(topics.Power(1), "200", 5000));
}

// Off always wins over MQTT too: an OFF for a lost device is kept and sent
// first when it answers; the old ON state does not come back.
TEST_F(BridgeTest, AnOffForALostDeviceIsKeptAndSentFirstWhenItIsBack) {
    ASSERT_NO_FATAL_FAILURE(StartDevice());
    ASSERT_NO_FATAL_FAILURE(StartBridge());
    ASSERT_NO_FATAL_FAILURE(StartClient());
    ASSERT_TRUE(WaitReady());
    ASSERT_TRUE(client.Publish(topics.Set(1), "ON"));
    ASSERT_TRUE(client.Publish(topics.Set(2), "ON"));
    ASSERT_TRUE(WaitForState(2, "ON"));
    ASSERT_TRUE(sim.Ok("fault silent"));
    ASSERT_TRUE(WaitForLast(topics.Availability(), "offline", 8000));
    const size_t sent = Wire("SC").size();
    ASSERT_TRUE(client.Publish(topics.Set(1), "OFF"));
    ASSERT_TRUE(
        rig::TestClient::WaitFor([&] { return Status()["commands"]["received"] == 3; }, 5000));
    EXPECT_EQ(client.Last(topics.State(1)), "ON") << "not confirmed yet";
    ASSERT_TRUE(sim.Ok("fault none"));
    ASSERT_TRUE(WaitForLast(topics.Availability(), "online", 8000));
    const auto lines = Wire("SC");
    ASSERT_GT(lines.size(), sent);
    EXPECT_EQ(lines[sent].line, "SC02") << "the kept switch-off first";
    EXPECT_TRUE(WaitForState(1, "OFF"));
    EXPECT_EQ(DeviceOutlets(), "010000");
    ASSERT_TRUE(WaitForCount("applied", 3));
}

// SIGTERM while a set-outlets command waits for its slow answer: that one
// is finished, then every outlet is switched off and confirmed, within a
// bounded time.
TEST_F(BridgeTest, SigtermInTheMiddleOfAnExchangeEndsWithEveryOutletConfirmedOff) {
    ASSERT_NO_FATAL_FAILURE(StartDevice());
    ASSERT_NO_FATAL_FAILURE(StartBridge());
    ASSERT_NO_FATAL_FAILURE(StartClient());
    ASSERT_TRUE(WaitReady());
    ASSERT_TRUE(client.Publish(topics.Set(3), "ON"));
    ASSERT_TRUE(WaitForState(3, "ON"));
    // Slow, but within every time-out (a read waits 500 ms).
    ASSERT_TRUE(sim.Ok("delay 400"));
    ASSERT_TRUE(sim.Ok("fault slow"));
    const size_t sent = Wire("SC").size();
    ASSERT_TRUE(client.Publish(topics.Set(4), "ON"));
    ASSERT_TRUE(WaitForWire("SC", sent + 1, 5000));
    const double took = bridge.Terminate(30000);
    ASSERT_GE(took, 0) << "did not end";
    EXPECT_LT(took, 10000) << "the stop is bounded";
    EXPECT_EQ(bridge.ExitCode(), 0) << bridge.Output();
    const auto lines = Wire("SC");
    ASSERT_EQ(lines.size(), sent + 2);
    EXPECT_EQ(lines[sent].line, "SC0C");
    EXPECT_EQ(lines.back().line, "SC00");
    EXPECT_EQ(DeviceOutlets(), "000000");
    EXPECT_TRUE(WaitForLast(topics.Availability(), "offline", 2000));
    for (int n = 1; n <= 6; ++n) {
        EXPECT_EQ(client.Last(topics.State(n)), "OFF") << n;
    }
}

// Every signal sent to end a process goes through the same switch-off: a
// terminal closed (SIGHUP) or Ctrl+\\ (SIGQUIT) leaves no outlet on.
TEST_F(BridgeTest, EachStopSignalSwitchesEveryOutletOffFirst) {
    ASSERT_NO_FATAL_FAILURE(StartDevice());
    ASSERT_NO_FATAL_FAILURE(StartClient());
    for (const int signal : {SIGHUP, SIGQUIT, SIGINT}) {
        SCOPED_TRACE(strsignal(signal));
        client.Clear();
        ASSERT_NO_FATAL_FAILURE(StartBridge());
        ASSERT_TRUE(WaitReady());
        ASSERT_TRUE(client.Publish(topics.Set(2), "ON"));
        ASSERT_TRUE(WaitForState(2, "ON"));
        ASSERT_EQ(DeviceOutlets(), "010000");
        const double took = bridge.Terminate(30000, signal);
        ASSERT_GE(took, 0) << "did not end";
        EXPECT_EQ(bridge.ExitCode(), 0) << "not killed by the signal: " << bridge.Output();
        EXPECT_EQ(Wire("SC").back().line, "SC00");
        EXPECT_EQ(DeviceOutlets(), "000000");
        EXPECT_TRUE(WaitForState(2, "OFF", 2000));
    }
}

// SIGTERM while the start still waits for the device to say who it is: the
// start is finished, then everything is switched off, nothing left on.
TEST_F(BridgeTest, SigtermDuringTheStartsIdentificationStillEndsWithEveryOutletOff) {
    BridgeState saved;
    saved.outlets = {1, 1, 1, 1, 1, 1};
    ASSERT_TRUE(SaveBridgeState(state.File("mxt52-mqtt.state"), saved));
    ASSERT_NO_FATAL_FAILURE(
        StartDevice({"--outlets", "111111", "--fault", "slow", "--delay", "700"}));
    ASSERT_NO_FATAL_FAILURE(StartBridge({"--restore-outlets"}));
    ASSERT_TRUE(WaitForWire("WHO?", 1, 5000));
    const double took = bridge.Terminate(30000);
    ASSERT_GE(took, 0);
    EXPECT_LT(took, 10000);
    EXPECT_EQ(bridge.ExitCode(), 0) << bridge.Output();
    ASSERT_FALSE(Wire("SC").empty());
    EXPECT_EQ(Wire("SC").back().line, "SC00");
    EXPECT_EQ(DeviceOutlets(), "000000");
}

TEST_F(BridgeTest, ADeviceThatIsNotThereAtStartIsLookedForUntilItComes) {
    const std::string link = state.File("strip");
    ASSERT_NO_FATAL_FAILURE(StartClient());
    ASSERT_TRUE(bridge.Start([&] {
        auto all = BridgeArgs();
        all[1] = link;  // the port: nothing there yet
        return all;
    }()));
    ASSERT_TRUE(WaitForLast(topics.Availability(), "offline", 5000));
    ASSERT_TRUE(client.Publish(topics.Set(1), "ON"));
    ASSERT_TRUE(WaitForCount("rejected", 1));
    ASSERT_NO_FATAL_FAILURE(StartDevice({"--link", link, "--outlets", "111111"}));
    ASSERT_TRUE(WaitReady(15000));
    EXPECT_EQ(Wire("SC").front().line, "SC00") << "a rejected command is not kept for later";
    EXPECT_EQ(DeviceOutlets(), "000000");
    const std::string output = bridge.Output();
    EXPECT_EQ(output.find("cannot open"), output.rfind("cannot open"))
        << "said once, not at every retry";
}

TEST_F(BridgeTest, AStopWhoseSwitchOffIsNeverConfirmedGivesUpInBoundedTimeAndSaysSo) {
    ASSERT_NO_FATAL_FAILURE(StartDevice());
    ASSERT_NO_FATAL_FAILURE(StartBridge());
    ASSERT_NO_FATAL_FAILURE(StartClient());
    ASSERT_TRUE(WaitReady());
    ASSERT_TRUE(client.Publish(topics.Set(6), "ON"));
    ASSERT_TRUE(WaitForState(6, "ON"));
    ASSERT_TRUE(sim.Ok("fault wrong-echo"));
    const double took = bridge.Terminate(40000);
    ASSERT_GE(took, 0);
    EXPECT_LT(took, 15000);
    EXPECT_EQ(bridge.ExitCode(), 1) << "a failure is not reported as success";
    EXPECT_NE(bridge.Output().find("did not confirm that every outlet is off"), std::string::npos);
    EXPECT_EQ(Wire("SC").back().line, "SC00") << "it did try";
    EXPECT_EQ(client.Last(topics.State(6)), "ON") << "not shown off without a confirmation";
}

TEST_F(BridgeTest, EnergyTotalsNeverGoDownAcrossAKillAndLostFiles) {
    ASSERT_NO_FATAL_FAILURE(StartDevice());
    ASSERT_NO_FATAL_FAILURE(StartBridge({"--restore-outlets"}));
    ASSERT_NO_FATAL_FAILURE(StartClient());
    ASSERT_TRUE(WaitReady());
    ASSERT_TRUE(client.Publish(topics.Set(6), "ON"));  // 1000 W: a watt-hour every 3.6 s
    ASSERT_TRUE(WaitForState(6, "ON"));
    ASSERT_TRUE(rig::TestClient::WaitFor(
        [&] { return Kwh(client.Last(topics.Energy(6))) >= 0.002; }, 30000));
    bridge.Kill();  // no switch-off, no last flush
    const double before = Kwh(client.Last(topics.Energy(6)));
    // What a power cut can do to the ledger's files: the hour in progress gone.
    std::remove(state.File("mxt52-mqtt-energy.pending").c_str());
    std::remove(state.File("mxt52-mqtt-energy.csv").c_str());

    ASSERT_NO_FATAL_FAILURE(StartBridge({"--restore-outlets"}));
    ASSERT_TRUE(rig::TestClient::WaitFor(
        [&] { return Kwh(client.Last(topics.Energy(6))) > before + 0.0005; }, 30000));
    double last = 0;
    for (const rig::Received& r : client.MessagesOn(topics.Energy(6))) {
        EXPECT_GE(Kwh(r.payload), last) << "a total went down";
        last = Kwh(r.payload);
    }
}

TEST_F(BridgeTest, RestoringAtStartSendsTheStatesConfirmedBeforeTheLastStop) {
    ASSERT_NO_FATAL_FAILURE(StartDevice());
    ASSERT_NO_FATAL_FAILURE(StartBridge({"--restore-outlets"}));
    ASSERT_NO_FATAL_FAILURE(StartClient());
    ASSERT_TRUE(WaitReady());
    ASSERT_TRUE(client.Publish(topics.Set(2), "ON"));
    ASSERT_TRUE(client.Publish(topics.Set(5), "ON"));
    ASSERT_TRUE(WaitForState(5, "ON"));
    ASSERT_TRUE(WaitForState(2, "ON"));
    ASSERT_GE(bridge.Terminate(20000), 0);
    ASSERT_EQ(Wire("SC").back().line, "SC00");

    const struct {
        bool restore;
        const char* first;
    } starts[] = {{true, "SC12"}, {false, "SC00"}};
    for (const auto& s : starts) {
        SCOPED_TRACE(s.restore ? "restore" : "all off");
        const size_t sent = Wire("SC").size();
        ASSERT_NO_FATAL_FAILURE(StartBridge(s.restore
                                                ? std::vector<std::string>{"--restore-outlets"}
                                                : std::vector<std::string>{}));
        ASSERT_TRUE(WaitForWire("SC", sent + 1));
        EXPECT_EQ(Wire("SC").at(sent).line, s.first);
        ASSERT_GE(bridge.Terminate(20000), 0);
    }
    BridgeState saved;
    ASSERT_EQ(LoadBridgeState(state.File("mxt52-mqtt.state"), saved), StateLoad::Loaded);
    EXPECT_EQ(saved.outlets, (std::array<int32_t, 6>{0, 0, 0, 0, 0, 0}))
        << "the start without restoring switched them off, and that is what was confirmed";
}

}  // namespace
}  // namespace mxt::mqtt::test

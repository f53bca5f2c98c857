// The outlets' own rules in mxt52-mqtt, as a process against the simulator:
// a trip switches that outlet only, is logged with its cause, and stays off
// through a reconnection and a restart until a person switches it on.
#include <gtest/gtest.h>

#include <fstream>
#include <sstream>
#include <string>

#include "bridge_fixture.h"
#include "bridge_state.h"

namespace mxt::mqtt::test {
namespace {

std::string ReadAll(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

class BridgeRulesTest : public BridgeTest {
protected:
    // Every outlet restored on; outlet 3 trips above 500 W held 1 s.
    void StartWithTripOn3(const std::array<int32_t, kOutletCount>& tripped) {
        BridgeState saved;
        saved.outlets = {1, 1, 1, 1, 1, 1};
        saved.tripped = tripped;
        ASSERT_TRUE(SaveBridgeState(state.File("mxt52-mqtt.state"), saved));
        std::ofstream(state.File("rules.conf"))
            << "[outlet3]\ntrip-watts = 500\ntrip-seconds = 1\n";
        ASSERT_NO_FATAL_FAILURE(StartDevice());
        ASSERT_NO_FATAL_FAILURE(StartClient());
        ASSERT_NO_FATAL_FAILURE(
            StartBridge({"--restore-outlets", "--config", state.File("rules.conf")}));
        ASSERT_TRUE(WaitReady());
    }
    bool WaitForFile(const std::string& name, const std::string& part, int timeoutMs = 5000) {
        return rig::TestClient::WaitFor(
            [&] { return ReadAll(state.File(name)).find(part) != std::string::npos; }, timeoutMs);
    }
};

TEST_F(BridgeRulesTest, ATripSwitchesOneOutletOffIsLoggedAndHoldsThroughAReconnection) {
    ASSERT_NO_FATAL_FAILURE(StartWithTripOn3({}));
    ASSERT_EQ(DeviceOutlets(), "111111");

    ASSERT_TRUE(sim.Ok("load 3 200"));  // about 780 W
    ASSERT_TRUE(WaitForState(3, "OFF", 8000));
    EXPECT_EQ(DeviceOutlets(), "110111") << "the other five stay as they were";
    EXPECT_TRUE(WaitForFile("mxt52-mqtt-events.csv", ",3,trip,off,off\r\n"));
    EXPECT_TRUE(WaitForFile("mxt52-mqtt.state", "\"tripped\":[0,0,1,0,0,0]"))
        << "the latch outlives the bridge";

    ASSERT_TRUE(sim.Ok("load 3 0"));
    ASSERT_TRUE(sim.Ok("fault silent"));
    ASSERT_TRUE(WaitForLast(topics.Availability(), "offline", 10000));
    ASSERT_TRUE(sim.Ok("fault none"));
    ASSERT_TRUE(WaitForLast(topics.Availability(), "online", 10000));
    EXPECT_EQ(DeviceOutlets(), "110111");
}

TEST_F(BridgeRulesTest, ASavedLatchKeepsTheOutletOffAtRestoreUntilAPersonSwitchesItOn) {
    ASSERT_NO_FATAL_FAILURE(StartWithTripOn3({0, 0, 1, 0, 0, 0}));
    EXPECT_EQ(Wire("SC").front().line, "SC3B") << "restored without the tripped outlet";
    EXPECT_EQ(DeviceOutlets(), "110111");
    EXPECT_TRUE(WaitForFile("mxt52-mqtt-events.csv", ",3,restore,off,off\r\n"));

    ASSERT_TRUE(client.Publish(topics.Set(3), "ON"));
    ASSERT_TRUE(WaitForState(3, "ON"));
    EXPECT_EQ(DeviceOutlets(), "111111");
    EXPECT_TRUE(WaitForFile("mxt52-mqtt-events.csv", ",3,mqtt,on,on\r\n"));
    EXPECT_TRUE(WaitForFile("mxt52-mqtt.state", "\"tripped\":[0,0,0,0,0,0]"));
}

}  // namespace
}  // namespace mxt::mqtt::test

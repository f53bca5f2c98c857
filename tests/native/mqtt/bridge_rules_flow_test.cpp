// The outlets' own rules in mxt52-mqtt, as a process against the simulator:
// a trip switches that outlet only, is logged with its cause, and stays off
// through a reconnection and a restart until a person switches it on; every
// row of the event log is a switch event on MQTT.
#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "bridge_fixture.h"
#include "automation/event_log.h"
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

    // The event log's rows, oldest first: "3 trip off off".
    std::vector<std::string> LogRows() const {
        std::vector<std::string> rows;
        for (const SwitchEvent& e :
             NewestEvents(ReadAll(state.File("mxt52-mqtt-events.csv")), 100000)) {
            rows.insert(rows.begin(), std::to_string(e.outlet) + " " +
                                          std::string(SwitchCauseName(e.cause)) + " " +
                                          (e.askedOn ? "on" : "off") + " " +
                                          std::string(ConfirmedName(e.confirmed)));
        }
        return rows;
    }
    // The switch events received, in the same form, in the order they came;
    // each checked for what Home Assistant needs.
    std::vector<std::string> EventRows() const {
        std::vector<std::string> rows;
        for (const rig::Received& r : client.Messages()) {
            const std::string head = topics.Base() + "/outlet/";
            if (r.topic.rfind(head, 0) != 0 || r.topic.size() != head.size() + 7 ||
                r.topic.compare(head.size() + 1, 6, "/event") != 0) {
                continue;
            }
            EXPECT_FALSE(r.retained) << r.topic;
            const nlohmann::json e = nlohmann::json::parse(r.payload, nullptr, false);
            if (e.is_discarded() || !e.contains("event_type") || !e.contains("time")) {
                ADD_FAILURE() << r.topic << ": " << r.payload;
                continue;
            }
            rows.push_back(r.topic.substr(head.size(), 1) + " " + e.value("event_type", "") + " " +
                           e.value("asked", "") + " " + e.value("confirmed", ""));
        }
        return rows;
    }
    static std::vector<std::string> From(const std::vector<std::string>& rows, size_t first) {
        return {rows.begin() + static_cast<long>(std::min(first, rows.size())), rows.end()};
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

// Every row the event log gets is a switch event on its outlet's topic, and
// nothing else is: a trip (that outlet only), a person's switch-on over
// MQTT, a command that switches nothing, and the switch-off at the stop.
TEST_F(BridgeRulesTest, EveryRowOfTheEventLogIsASwitchEventOfItsOutlet) {
    ASSERT_NO_FATAL_FAILURE(StartWithTripOn3({}));
    // The restore's rows went out before its states did (or before the
    // broker was there); from here on both are complete.
    const size_t rowsBefore = LogRows().size();
    const size_t eventsBefore = EventRows().size();

    ASSERT_TRUE(sim.Ok("load 3 200"));
    ASSERT_TRUE(WaitForState(3, "OFF", 8000));
    ASSERT_TRUE(sim.Ok("load 3 0"));
    ASSERT_TRUE(rig::TestClient::WaitFor([&] { return EventRows().size() > eventsBefore; }, 5000));
    EXPECT_EQ(From(EventRows(), eventsBefore), std::vector<std::string>{"3 trip off off"})
        << "one event, for the outlet that switched";

    ASSERT_TRUE(client.Publish(topics.Set(1), "ON"));  // on already: nothing switches
    ASSERT_TRUE(WaitForCount("applied", 1));
    ASSERT_TRUE(client.Publish(topics.Set(3), "ON"));
    ASSERT_TRUE(WaitForState(3, "ON"));
    ASSERT_TRUE(
        rig::TestClient::WaitFor([&] { return EventRows().size() == eventsBefore + 2; }, 5000));
    EXPECT_EQ(From(EventRows(), eventsBefore + 1), std::vector<std::string>{"3 mqtt on on"});

    // The stop switches every outlet off: each has its row and its event
    // before the bridge leaves the broker.
    ASSERT_GE(bridge.Terminate(20000), 0);
    const std::vector<std::string> rows = From(LogRows(), rowsBefore);
    EXPECT_EQ(rows.size(), 2u + 6u) << ::testing::PrintToString(rows);
    EXPECT_TRUE(
        rig::TestClient::WaitFor([&] { return From(EventRows(), eventsBefore) == rows; }, 5000))
        << ::testing::PrintToString(From(EventRows(), eventsBefore)) << " against the log's "
        << ::testing::PrintToString(rows);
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

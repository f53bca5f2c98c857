/*
 * Runs the shared rig of the bridge tests: a broker, a device simulator, an observing MQTT client
 * and the bridge process. SetUp starts just the broker, since the client and the bridge's
 * arguments both need its port; each test starts the rest in the order it wants to examine.
 * BridgeArgs reads the simulator's port path when it is called, so a test that starts the bridge
 * first replaces that argument. The waiting helpers poll what the client received or the simulator
 * logged and hand the result back for the test to assert.
 */
#include "bridge_fixture.h"

#include <sstream>

namespace mxt::mqtt::test {

void BridgeTest::SetUp() {
    ASSERT_TRUE(broker.Start()) << broker.Error();
}

void BridgeTest::TearDown() {
    // A test may already have stopped or killed the bridge, so only a running one is ended here.
    if (bridge.Running()) {
        EXPECT_GE(bridge.Terminate(20000), 0) << "the bridge did not end at SIGTERM";
    }
    // Printed after the stop, so the output includes what the bridge wrote while ending.
    if (HasFailure()) {
        std::cout << "---- mxt52-mqtt output\n" << bridge.Output() << "----\n";
    }
}

void BridgeTest::StartDevice(const std::vector<std::string>& args) {
    ASSERT_TRUE(sim.Start(args)) << sim.Error();
}

void BridgeTest::StartClient() {
    ASSERT_TRUE(client.Connect(broker.Port(), {topics.Base() + "/#", "homeassistant/#"}))
        << client.Error();
}

std::vector<std::string> BridgeTest::BridgeArgs(const std::vector<std::string>& extra) const {
    // The port's value must stay at index 1: a test overwrites it there.
    std::vector<std::string> args = {"--port",
                                     sim.PtyPath(),
                                     "--id",
                                     kId,
                                     "--mqtt-host",
                                     "127.0.0.1",
                                     "--mqtt-port",
                                     std::to_string(broker.Port()),
                                     "--state-dir",
                                     state.Path(),
                                     "--sensor-interval",
                                     "0.2",
                                     "--energy-interval",
                                     "1",
                                     "--mqtt-reconnect-max",
                                     "1",
                                     "--verbose"};
    args.insert(args.end(), extra.begin(), extra.end());
    return args;
}

void BridgeTest::StartBridge(const std::vector<std::string>& extra,
                             const std::vector<std::string>& env) {
    ASSERT_TRUE(bridge.Start(BridgeArgs(extra), env)) << "cannot start " << rig::BridgeBinary();
}

bool BridgeTest::WaitReady(int timeoutMs) {
    return rig::TestClient::WaitFor(
        [this] {
            if (client.Last(topics.Availability()) != "online") {
                return false;
            }
            // Online is not enough: each of the six outlets must also have a state message.
            for (int n = 1; n <= 6; ++n) {
                if (!client.Has(topics.State(n))) {
                    return false;
                }
            }
            return true;
        },
        timeoutMs);
}

bool BridgeTest::WaitForState(int outlet, const std::string& value, int timeoutMs) {
    return WaitForLast(topics.State(outlet), value, timeoutMs);
}

bool BridgeTest::WaitForLast(const std::string& topic, const std::string& payload, int timeoutMs) {
    return rig::TestClient::WaitFor([&] { return client.Last(topic) == payload; }, timeoutMs);
}

std::vector<sim::LogLine> BridgeTest::Wire(const std::string& prefix) const {
    std::vector<sim::LogLine> out;
    for (const sim::LogLine& l : sim.ReadLog()) {
        // An empty prefix matches every line.
        if (l.line.compare(0, prefix.size(), prefix) == 0) {
            out.push_back(l);
        }
    }
    return out;
}

bool BridgeTest::WaitForWire(const std::string& prefix, size_t count, int timeoutMs) const {
    // The count runs over the whole log, so callers add to a size taken earlier.
    return rig::TestClient::WaitFor([&] { return Wire(prefix).size() >= count; }, timeoutMs);
}

std::string BridgeTest::DeviceOutlets() {
    const std::string reply = sim.Command("state");
    const size_t at = reply.find("outlets=");
    // 8 is the length of "outlets="; "?" can equal no expected outlet string.
    return at == std::string::npos ? "?" : reply.substr(at + 8, 6);
}

nlohmann::json BridgeTest::Status() const {
    const nlohmann::json status =
        nlohmann::json::parse(client.Last(topics.Status()), nullptr, false);
    // No message or broken JSON becomes an empty object, which WaitForCount can query without an
    // exception.
    return status.is_discarded() ? nlohmann::json::object() : status;
}

bool BridgeTest::WaitForCount(const char* field, uint64_t value, int timeoutMs) {
    return rig::TestClient::WaitFor(
        [&] {
            const nlohmann::json s = Status();
            return s.contains("commands") && s["commands"].value(field, uint64_t{0}) >= value;
        },
        timeoutMs);
}

std::string BridgeTest::Bits(int32_t mask) {
    std::string bits;
    for (int i = 0; i < 6; ++i) {
        // Lowest bit first, like DeviceOutlets: mask 0x10, outlet 5, gives "000010".
        bits += ((mask >> i) & 1) != 0 ? '1' : '0';
    }
    return bits;
}

}  // namespace mxt::mqtt::test

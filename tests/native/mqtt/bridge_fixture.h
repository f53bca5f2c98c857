// mxt52-mqtt as a process between a private mosquitto and the device
// simulator, watched from an MQTT client that takes in everything under the
// bridge's topics and Home Assistant's.
#pragma once

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "mqtt/topics.h"
#include "broker_rig.h"
#include "sim_client.h"

namespace mxt::mqtt::test {

constexpr char kId[] = "t1";
constexpr char kPassword[] = "Br1dge-Secret";

class BridgeTest : public ::testing::Test {
protected:
    void SetUp() override;
    void TearDown() override;

    void StartDevice(const std::vector<std::string>& args = {});
    void StartClient();
    // The usual options with `extra` added; the state folder is the test's.
    std::vector<std::string> BridgeArgs(const std::vector<std::string>& extra = {}) const;
    void StartBridge(const std::vector<std::string>& extra = {},
                     const std::vector<std::string>& env = {});
    // Online, and the device has confirmed the outlet states it started with.
    bool WaitReady(int timeoutMs = 10000);
    bool WaitForState(int outlet, const std::string& state, int timeoutMs = 5000);
    bool WaitForLast(const std::string& topic, const std::string& payload, int timeoutMs = 5000);

    // Lines the device received, optionally only those starting with `prefix`.
    std::vector<sim::LogLine> Wire(const std::string& prefix = "") const;
    bool WaitForWire(const std::string& prefix, size_t count, int timeoutMs = 5000) const;
    // The device's outlets as six 0/1 characters.
    std::string DeviceOutlets();

    nlohmann::json Status() const;
    // Waits until the status counts `field` at `value` or more.
    bool WaitForCount(const char* field, uint64_t value, int timeoutMs = 10000);

    static std::string Bits(int32_t mask);

    Topics topics{std::string("mxt52/") + kId};
    rig::Broker broker;
    sim::SimProcess sim;
    rig::TestClient client;
    rig::TempFolder state;
    rig::BridgeProcess bridge;
};

}  // namespace mxt::mqtt::test

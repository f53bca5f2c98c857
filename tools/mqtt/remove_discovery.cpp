/*
 * Clears the device from the broker in one short session, working from the options alone.
 * RemoveDiscovery polls a flag that the connection callbacks set, then publishes the list
 * RemovalMessages builds. What is still unacknowledged once the client has stopped decides the
 * exit code.
 */
#include "remove_discovery.h"

#include <atomic>
#include <chrono>
#include <thread>

#include "bridge_log.h"
#include "common/product.h"

namespace mxt::mqtt {
namespace {

constexpr int kConnectWaitMs = 10000;
constexpr int kAcknowledgeWaitMs = 10000;

class ConnectionFlag final : public MqttClient::Handler {
public:
    void OnConnected() override { connected = true; }
    void OnDisconnected(bool) override { connected = false; }
    void OnMessage(std::string_view, std::string_view, size_t, bool) override {}
    std::atomic<bool> connected{false};
};

}  // namespace

std::vector<Message> RemovalMessages(const BridgeOptions& options) {
    const Topics topics(options.topicBase);
    const DeviceIdentity device{options.id, options.name, "", "", true};
    std::vector<Message> messages = DiscoveryRemovals(options.discoveryPrefix, device, topics);
    messages.push_back({topics.Availability(), ""});
    messages.push_back({topics.Status(), ""});
    // Outlet numbers start at 1, and each outlet adds five messages after the configs and the two
    // device-wide topics.
    for (int n = 1; n <= kOutletCount; ++n) {
        for (const std::string& topic : {topics.State(n), topics.Power(n), topics.Cost(n),
                                         topics.Alarm(n), topics.Energy(n)}) {
            messages.push_back({topic, ""});
        }
    }
    return messages;
}

int RemoveDiscovery(const BridgeOptions& options) {
    BrokerSettings broker = options.broker;
    // A client id of its own, so a running bridge is not pushed off the
    // broker, and no will.
    broker.clientId += "-remove";
    broker.willTopic.clear();
    // Declared before the client, so it is destroyed after it: the client is given this handler by
    // reference.
    ConnectionFlag flag;
    MqttClient client(broker, flag, 0);
    std::string error;
    if (!client.Start(error)) {
        Log(LogLevel::Error, "%s", error.c_str());
        return 1;
    }
    const auto deadline =
        std::chrono::steady_clock::now() + std::chrono::milliseconds(kConnectWaitMs);
    while (!flag.connected && std::chrono::steady_clock::now() < deadline) {
        client.RetryStart();
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    // The loop ends on a connection or on the deadline, so the flag is read again to tell which.
    if (!flag.connected) {
        Log(LogLevel::Error, "cannot reach the MQTT broker %s:%d", broker.host.c_str(),
            broker.port);
        client.Stop(0);
        return 1;
    }
    int count = 0;
    for (const Message& m : RemovalMessages(options)) {
        // QoS 1 makes the broker acknowledge each message, which the check after Stop relies on;
        // the retain flag makes an empty payload clear the stored message.
        count += client.Publish(m.topic, m.payload, 1, true) ? 1 : 0;
    }
    client.Stop(kAcknowledgeWaitMs);
    if (client.Unacknowledged() != 0) {
        Log(LogLevel::Error, "the broker did not take every removal");
        return 1;
    }
    Log(LogLevel::Info,
        "removed %s from Home Assistant and the broker (%d retained topics emptied)",
        options.id.c_str(), count);
    return 0;
}

}  // namespace mxt::mqtt

// The bridge's connection to the MQTT broker, over libmosquitto: one client
// with its own network thread, which connects, keeps the connection alive,
// and reconnects with back-off (1 s, doubling up to the maximum) whenever
// the broker goes away. The will (published by the broker when the bridge
// vanishes) is set before every connection.
//
// The handler's calls come on the network thread; the bridge posts them to
// its loop. Publish and Subscribe may be called from any thread.
#pragma once

#include <atomic>
#include <chrono>
#include <cstddef>
#include <mutex>
#include <string>
#include <string_view>

struct mosquitto;
struct mosquitto_message;

namespace mxt::mqtt {

struct BrokerSettings {
    std::string host = "localhost";
    int port = 1883;
    std::string user;      // empty: no user name
    std::string password;  // never logged
    std::string caFile;    // non-empty: TLS, the broker's certificate checked against it
    std::string clientId;
    int keepaliveSeconds = 30;
    int reconnectMaxSeconds = 30;
    std::string willTopic;
    std::string willPayload;
};

class MqttClient {
public:
    class Handler {
    public:
        virtual ~Handler() = default;
        virtual void OnConnected() = 0;
        // `expected` when the bridge asked for it; otherwise it reconnects.
        virtual void OnDisconnected(bool expected) = 0;
        // `payload` holds at most `payloadLimit` bytes of the message,
        // `fullLength` its real length.
        virtual void OnMessage(std::string_view topic, std::string_view payload, size_t fullLength,
                               bool retained) = 0;
    };

    MqttClient(const BrokerSettings& settings, Handler& handler, size_t payloadLimit);
    ~MqttClient();
    MqttClient(const MqttClient&) = delete;
    MqttClient& operator=(const MqttClient&) = delete;

    // Starts the network thread and the first connection attempt. False with
    // `error` when the settings cannot work (a CA file that cannot be read);
    // a broker that cannot be reached yet is not an error: it is retried.
    bool Start(std::string& error);
    // Call now and then: when the first attempt failed before the network
    // thread could take over (a host name that does not resolve yet, at
    // boot), it is made again, with the same back-off.
    void RetryStart();

    bool Publish(const std::string& topic, std::string_view payload, int qos, bool retain);
    bool Subscribe(const std::string& filter, int qos);

    // Waits (at most `waitMs`) until every QoS 1 message published so far is
    // acknowledged, then disconnects cleanly (the will is not published) and
    // stops the network thread.
    void Stop(int waitMs);

    // Messages published and not acknowledged yet.
    int Unacknowledged() const { return m_unacknowledged.load(); }

private:
    static void OnConnect(mosquitto* client, void* self, int rc);
    static void OnDisconnect(mosquitto* client, void* self, int rc);
    static void OnPublish(mosquitto* client, void* self, int mid);
    static void OnMessageIn(mosquitto* client, void* self, const mosquitto_message* message);
    static void OnLibraryLog(mosquitto* client, void* self, int level, const char* text);

    BrokerSettings m_settings;
    Handler& m_handler;
    size_t m_payloadLimit;
    mosquitto* m_client = nullptr;
    bool Connect();

    bool m_started = false;
    bool m_startPending = false;  // the first attempt failed: RetryStart makes it again
    int m_retryDelayS = 1;
    std::chrono::steady_clock::time_point m_retryAt;
    std::atomic<bool> m_stopping{false};
    std::atomic<int> m_unacknowledged{0};
    std::mutex m_logLock;
    std::string m_lastLibraryError;  // logged once, not at every reconnection
};

}  // namespace mxt::mqtt

/*
 * Keeps one broker connection on libmosquitto's network thread and passes its events to a Handler.
 * Start sets callbacks, login, TLS and will before Connect launches that thread, which may use
 * them at once. Once the thread has taken the connection over, it also reconnects; a start that
 * failed before that is repeated only when RetryStart is called. Publish counts messages up,
 * OnPublish counts them down, and Stop waits on that count before it disconnects.
 */
#include "mqtt_client.h"

#include <mosquitto.h>

#include <algorithm>
#include <chrono>
#include <cstring>
#include <mutex>
#include <thread>

#include "bridge_log.h"

namespace mxt::mqtt {
namespace {

// libmosquitto's global set-up, once per process.
void InitLibrary() {
    static std::once_flag once;
    std::call_once(once, [] { mosquitto_lib_init(); });
}

}  // namespace

MqttClient::MqttClient(const BrokerSettings& settings, Handler& handler, size_t payloadLimit)
    : m_settings(settings), m_handler(handler), m_payloadLimit(payloadLimit) {
    InitLibrary();
    // Without a client id the library makes up a random one, which it allows only with a clean
    // session (true). `this` comes back as `self` in the callbacks, so the object must stay at its
    // address. A null result is reported by Start.
    m_client = mosquitto_new(m_settings.clientId.empty() ? nullptr : m_settings.clientId.c_str(),
                             true, this);
}

MqttClient::~MqttClient() {
    if (m_started) {
        Stop(0);
    }
    if (m_client != nullptr) {
        // Only after Stop, since the network thread uses this client until it has ended.
        mosquitto_destroy(m_client);
    }
}

bool MqttClient::Start(std::string& error) {
    if (m_client == nullptr) {
        error = "cannot create an MQTT client";
        return false;
    }
    mosquitto_connect_callback_set(m_client, &MqttClient::OnConnect);
    mosquitto_disconnect_callback_set(m_client, &MqttClient::OnDisconnect);
    mosquitto_publish_callback_set(m_client, &MqttClient::OnPublish);
    mosquitto_message_callback_set(m_client, &MqttClient::OnMessageIn);
    mosquitto_log_callback_set(m_client, &MqttClient::OnLibraryLog);
    // Commands go out at once, not after Nagle's delay.
    mosquitto_int_option(m_client, MOSQ_OPT_TCP_NODELAY, 1);
    // Waits between reconnections grow from 1 second up to the maximum, which is raised to 1 if
    // set lower.
    mosquitto_reconnect_delay_set(
        m_client, 1, static_cast<unsigned>(std::max(1, m_settings.reconnectMaxSeconds)), true);
    if (!m_settings.user.empty() &&
        mosquitto_username_pw_set(
            m_client, m_settings.user.c_str(),
            m_settings.password.empty() ? nullptr : m_settings.password.c_str()) !=
            MOSQ_ERR_SUCCESS) {
        error = "cannot set the MQTT user";
        return false;
    }
    if (!m_settings.caFile.empty()) {
        const int rc = mosquitto_tls_set(m_client, m_settings.caFile.c_str(), nullptr, nullptr,
                                         nullptr, nullptr);
        if (rc != MOSQ_ERR_SUCCESS) {
            error = "TLS with CA file " + m_settings.caFile + ": " + mosquitto_strerror(rc);
            return false;
        }
    }
    // The will travels in the connect request, so it must be set before Connect. It is retained,
    // so later subscribers see it too. The broker drops it on a clean disconnect such as Stop
    // makes.
    if (!m_settings.willTopic.empty() &&
        mosquitto_will_set(m_client, m_settings.willTopic.c_str(),
                           static_cast<int>(m_settings.willPayload.size()),
                           m_settings.willPayload.data(), 1, true) != MOSQ_ERR_SUCCESS) {
        error = "cannot set the will";
        return false;
    }
    // Set even if the first attempt fails: Start still returns true, and RetryStart carries on
    // from there.
    m_started = true;
    Connect();
    return true;
}

bool MqttClient::Connect() {
    // The network thread first: a connection started while it runs is made
    // by it, and so is every reconnection after.
    if (mosquitto_loop_start(m_client) != MOSQ_ERR_SUCCESS) {
        m_startPending = true;
        return false;
    }
    const int rc = mosquitto_connect_async(m_client, m_settings.host.c_str(), m_settings.port,
                                           m_settings.keepaliveSeconds);
    if (rc == MOSQ_ERR_SUCCESS) {
        m_startPending = false;
        return true;
    }
    // Failed before the thread took over (the host name did not resolve):
    // the thread gives up on it, so the attempt is made again from here.
    Log(LogLevel::Warning, "MQTT broker %s:%d: %s; retrying", m_settings.host.c_str(),
        m_settings.port, rc == MOSQ_ERR_ERRNO ? std::strerror(errno) : mosquitto_strerror(rc));
    // Forced, because without a prior disconnect the thread would not end by itself.
    mosquitto_loop_stop(m_client, true);
    m_startPending = true;
    m_retryAt = std::chrono::steady_clock::now() + std::chrono::seconds(m_retryDelayS);
    // With a maximum of 30, a delay of 8 is followed by 16 and then 30.
    m_retryDelayS = std::min(m_retryDelayS * 2, std::max(1, m_settings.reconnectMaxSeconds));
    return false;
}

void MqttClient::RetryStart() {
    if (m_started && m_startPending && !m_stopping &&
        std::chrono::steady_clock::now() >= m_retryAt) {
        Connect();
    }
}

bool MqttClient::Publish(const std::string& topic, std::string_view payload, int qos, bool retain) {
    int mid = 0;
    // Counted before the call, because the network thread may run OnPublish before
    // mosquitto_publish returns.
    ++m_unacknowledged;
    const int rc = mosquitto_publish(m_client, &mid, topic.c_str(),
                                     static_cast<int>(payload.size()), payload.data(), qos, retain);
    if (rc != MOSQ_ERR_SUCCESS) {
        --m_unacknowledged;
        return false;
    }
    return true;
}

bool MqttClient::Subscribe(const std::string& filter, int qos) {
    // True means the request was handed over, not that the broker granted it.
    return mosquitto_subscribe(m_client, nullptr, filter.c_str(), qos) == MOSQ_ERR_SUCCESS;
}

void MqttClient::Stop(int waitMs) {
    if (!m_started) {
        return;
    }
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(waitMs);
    // With waitMs 0 the loop is skipped; with no broker to acknowledge, it lasts the full time.
    while (m_unacknowledged.load() > 0 && std::chrono::steady_clock::now() < deadline) {
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    // Before the disconnect, so that OnDisconnect tells the handler this one was intended.
    m_stopping = true;
    // While a start is pending no network thread is running, so there is nothing to disconnect or
    // join.
    if (!m_startPending) {
        mosquitto_disconnect(m_client);
        mosquitto_loop_stop(m_client, false);
    }
    m_started = false;
}

void MqttClient::OnConnect(mosquitto*, void* self, int rc) {
    auto* me = static_cast<MqttClient*>(self);
    if (rc != 0) {
        // Refused (bad user or password, not authorised ...): the network
        // thread tries again after its back-off.
        Log(LogLevel::Warning, "MQTT broker refused the connection: %s",
            mosquitto_connack_string(rc));
        return;
    }
    {
        std::lock_guard<std::mutex> hold(me->m_logLock);
        // Forgotten on success, so that the same error is logged again if it returns later.
        me->m_lastLibraryError.clear();
    }
    // Runs on the network thread, after each reconnection too. The clean session has lost its
    // subscriptions by then, so they have to be made again.
    me->m_handler.OnConnected();
}

void MqttClient::OnDisconnect(mosquitto*, void* self, int) {
    auto* me = static_cast<MqttClient*>(self);
    me->m_handler.OnDisconnected(me->m_stopping.load());
}

void MqttClient::OnLibraryLog(mosquitto*, void* self, int level, const char* text) {
    // The library's own errors say why a connection fails (a certificate
    // that does not verify, a refused socket).
    if ((level & MOSQ_LOG_ERR) == 0 || text == nullptr) {
        return;
    }
    auto* me = static_cast<MqttClient*>(self);
    std::lock_guard<std::mutex> hold(me->m_logLock);
    // Retries tend to repeat the same error; only a changed text is logged.
    if (me->m_lastLibraryError != text) {
        me->m_lastLibraryError = text;
        Log(LogLevel::Warning, "MQTT: %s", text);
    }
}

// Called once a QoS 0 message is sent or a QoS 1 message is acknowledged.
void MqttClient::OnPublish(mosquitto*, void* self, int) {
    auto* me = static_cast<MqttClient*>(self);
    if (me->m_unacknowledged.load() > 0) {
        --me->m_unacknowledged;
    }
}

void MqttClient::OnMessageIn(mosquitto*, void* self, const mosquitto_message* message) {
    auto* me = static_cast<MqttClient*>(self);
    const size_t length = message->payloadlen > 0 ? static_cast<size_t>(message->payloadlen) : 0;
    // One byte past the limit shows that a message is too long: with a limit of 256, a 1000-byte
    // message arrives as 257 bytes and length 1000. The view is valid only during this callback,
    // as the library frees the message afterwards.
    const std::string_view payload(static_cast<const char*>(message->payload),
                                   std::min(length, me->m_payloadLimit + 1));
    me->m_handler.OnMessage(message->topic != nullptr ? message->topic : "", payload, length,
                            message->retain);
}

}  // namespace mxt::mqtt

#include "mqtt/mqtt_client.h"

#include <mosquitto.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <deque>
#include <mutex>
#include <utility>

#include "mqtt/socket_wait.h"

namespace mxt::mqtt {
namespace {

using Clock = std::chrono::steady_clock;

// The longest the network thread sleeps with nothing to do. It is woken for
// every message to send (Wake), for the stop, and by the socket; a sleep
// ends by itself only where something falls due: the next attempt, the
// stop's deadline, or the keep-alive (KeepAliveLookMs).
constexpr int kLongestSleepMs = 60000;
// libmosquitto sends its keep-alive ping only when it is called, once the
// keep-alive has passed since the last packet. Looked at a quarter of the
// keep-alive after the last turn, the ping is at most that late, well
// within the one and a half keep-alives the broker allows; an idle
// connection then wakes the thread every few seconds, not every second.
// At most every few seconds all the same, so that a connection whose end
// the socket never reported is found by the keep-alive soon after it falls
// due.
constexpr int kConnectedLookMs = 5000;
int KeepAliveLookMs(int keepaliveSeconds) {
    return keepaliveSeconds > 0 ? std::min(keepaliveSeconds * 250, kConnectedLookMs)
                                : kConnectedLookMs;
}
// While a connection is being made (the TCP connect, the CONNACK) the thread
// looks every second: a look moves the library's own steps and time-outs on.
constexpr int kConnectingLookMs = 1000;
// What Stop allows beyond its own wait for a thread held by the system.
constexpr int kStopGraceMs = 1000;
// How long the thread tries to hand a clean DISCONNECT to the socket.
constexpr int kDisconnectFlushMs = 200;
// Packets read or written per turn of the loop before the others get a look.
constexpr int kPacketsPerTurn = 64;

// libmosquitto's global set-up, once per process.
void InitLibrary() {
    static std::once_flag once;
    std::call_once(once, [] { mosquitto_lib_init(); });
}

int MsUntil(Clock::time_point when) {
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(when - Clock::now());
    return static_cast<int>(std::clamp<long long>(left.count(), 0, kLongestSleepMs));
}

struct Operation {
    bool subscribe = false;
    std::string topic;
    std::string payload;
    int qos = 0;
    bool retain = false;
};

}  // namespace

struct Client::Shared {
    Shared(const BrokerSettings& s, Handler& h, size_t limit, LogSink sink)
        : settings(s), payloadLimit(limit), log(std::move(sink)), handler(&h) {}
    ~Shared() {
        if (mosq != nullptr) {
            mosquitto_destroy(mosq);
        }
    }

    const BrokerSettings settings;
    const size_t payloadLimit;
    const LogSink log;
    mosquitto* mosq = nullptr;  // the network thread's alone once it runs
    SocketWaiter waiter;

    mutable std::mutex lock;  // guards the fields up to `finishedChanged`
    std::deque<Operation> operations;
    ClientStatus status;
    bool stopping = false;
    Clock::time_point stopDeadline;
    bool finished = false;
    std::condition_variable finishedChanged;

    // Held while the handler is called: Stop takes it to let go of a handler
    // whose owner is about to end.
    std::mutex handlerLock;
    Handler* handler;

    std::atomic<int> unacknowledged{0};
    std::atomic<bool> connected{false};

    // The network thread's own.
    bool disconnecting = false;
    bool toldDisconnected = false;  // the owner was told of the disconnection it asked for
    std::string lastLogged;
    int retryDelayS = 1;

    template <class Call>
    void CallHandler(Call&& call) {
        std::lock_guard<std::mutex> hold(handlerLock);
        if (handler != nullptr) {
            call(*handler);
        }
    }

    void SetState(ClientState state) {
        std::lock_guard<std::mutex> hold(lock);
        status.state = state;
    }

    // Once per text until the next connection: a broker that stays away
    // does not fill the log.
    void Tell(const std::string& line) {
        if (line != lastLogged) {
            lastLogged = line;
            // Under the handler's lock: a client let go of by Stop tells nobody.
            std::lock_guard<std::mutex> hold(handlerLock);
            if (handler != nullptr && log) {
                log(line);
            }
        }
    }

    void NoteError(const std::string& text) {
        {
            std::lock_guard<std::mutex> hold(lock);
            status.lastError = text;
        }
        Tell("MQTT broker " + settings.host + ":" + std::to_string(settings.port) + ": " + text);
    }

    void Run();
    void Attempt(bool first);
    void RunOperations();
    void Disconnect();
    void ScheduleRetry(Clock::time_point& nextAttempt);

    static void OnConnect(mosquitto*, void* self, int rc);
    static void OnDisconnect(mosquitto*, void* self, int rc);
    static void OnPublish(mosquitto*, void* self, int mid);
    static void OnMessage(mosquitto*, void* self, const mosquitto_message* message);
    static void OnLibraryLog(mosquitto*, void* self, int level, const char* text);
};

void Client::Shared::Attempt(bool first) {
    SetState(ClientState::Connecting);
    // Non-blocking: the TCP connection and the CONNECT packet complete in the
    // loop. The host name is looked up here, on this thread.
    const int rc = first ? mosquitto_connect_async(mosq, settings.host.c_str(), settings.port,
                                                   settings.keepaliveSeconds)
                         : mosquitto_reconnect_async(mosq);
    if (rc != MOSQ_ERR_SUCCESS) {
        NoteError(rc == MOSQ_ERR_ERRNO ? LastSocketErrorText() : mosquitto_strerror(rc));
    }
}

void Client::Shared::ScheduleRetry(Clock::time_point& nextAttempt) {
    SetState(ClientState::Waiting);
    nextAttempt = Clock::now() + std::chrono::seconds(retryDelayS);
    retryDelayS = std::min(retryDelayS * 2, std::max(1, settings.reconnectMaxSeconds));
}

void Client::Shared::RunOperations() {
    std::deque<Operation> batch;
    {
        std::lock_guard<std::mutex> hold(lock);
        batch.swap(operations);
    }
    for (const Operation& op : batch) {
        if (op.subscribe) {
            mosquitto_subscribe(mosq, nullptr, op.topic.c_str(), op.qos);
            continue;
        }
        const int rc =
            mosquitto_publish(mosq, nullptr, op.topic.c_str(), static_cast<int>(op.payload.size()),
                              op.payload.data(), op.qos, op.retain);
        if (rc != MOSQ_ERR_SUCCESS) {
            --unacknowledged;  // never goes out: nothing will acknowledge it
        }
    }
}

void Client::Shared::Disconnect() {
    disconnecting = true;
    if (mosquitto_disconnect(mosq) != MOSQ_ERR_SUCCESS) {
        return;
    }
    // The DISCONNECT must reach the broker, or it publishes the will.
    const auto until = Clock::now() + std::chrono::milliseconds(kDisconnectFlushMs);
    while (mosquitto_socket(mosq) >= 0 && mosquitto_want_write(mosq) && Clock::now() < until) {
        const SocketEvents events = waiter.Wait(mosquitto_socket(mosq), true, MsUntil(until));
        if (events.writable) {
            mosquitto_loop_write(mosq, kPacketsPerTurn);
        }
    }
}

void Client::Shared::Run() {
    bool first = true;
    bool wasConnected = false;
    Clock::time_point nextAttempt = Clock::now();
    for (;;) {
        bool stop;
        Clock::time_point deadline;
        {
            std::lock_guard<std::mutex> hold(lock);
            stop = stopping;
            deadline = stopDeadline;
        }
        RunOperations();
        const int socket = mosquitto_socket(mosq);
        if (stop && (socket < 0 || unacknowledged.load() <= 0 || Clock::now() >= deadline)) {
            if (socket >= 0) {
                wasConnected = connected.load();
                Disconnect();
            }
            break;
        }
        if (socket < 0) {
            if (!stop && Clock::now() >= nextAttempt) {
                Attempt(first);
                first = false;
                if (mosquitto_socket(mosq) < 0) {
                    ScheduleRetry(nextAttempt);
                }
                continue;
            }
            waiter.Wait(-1, false, MsUntil(stop ? deadline : nextAttempt));
            continue;
        }
        const SocketEvents events =
            waiter.Wait(socket, mosquitto_want_write(mosq),
                        stop               ? MsUntil(deadline)
                        : connected.load() ? KeepAliveLookMs(settings.keepaliveSeconds)
                                           : kConnectingLookMs);
        if (!events.socketError.empty()) {
            NoteError(events.socketError);
        }
        // Each step may end the connection (the library then closes the
        // socket and reports the disconnection).
        if (events.readable) {
            mosquitto_loop_read(mosq, kPacketsPerTurn);
            if (mosquitto_socket(mosq) >= 0) {
                AcknowledgeAtOnce(mosquitto_socket(mosq));
            }
        }
        if (events.writable && mosquitto_socket(mosq) >= 0) {
            mosquitto_loop_write(mosq, kPacketsPerTurn);
        }
        if (mosquitto_socket(mosq) >= 0) {
            mosquitto_loop_misc(mosq);
        }
        if (mosquitto_socket(mosq) < 0) {
            ScheduleRetry(nextAttempt);
        }
    }
    connected = false;
    // The library tells of the end itself once the DISCONNECT is out.
    if (wasConnected && !toldDisconnected) {
        CallHandler([](Handler& h) { h.OnDisconnected(true); });
    }
    {
        std::lock_guard<std::mutex> hold(lock);
        status.state = ClientState::Stopped;
        finished = true;
    }
    finishedChanged.notify_all();
}

void Client::Shared::OnConnect(mosquitto*, void* self, int rc) {
    auto* me = static_cast<Shared*>(self);
    if (rc != 0) {
        // Refused (a wrong user or password, not authorised ...): the library
        // closes the connection next, and the loop tries again later.
        me->NoteError(std::string("refused the connection: ") + mosquitto_connack_string(rc));
        return;
    }
    me->connected = true;
    me->retryDelayS = 1;
    me->lastLogged.clear();
    {
        std::lock_guard<std::mutex> hold(me->lock);
        me->status.state = ClientState::Connected;
        me->status.lastError.clear();
    }
    me->CallHandler([](Handler& h) { h.OnConnected(); });
}

void Client::Shared::OnDisconnect(mosquitto*, void* self, int rc) {
    auto* me = static_cast<Shared*>(self);
    const bool wasConnected = me->connected.exchange(false);
    if (wasConnected && !me->disconnecting && rc != MOSQ_ERR_SUCCESS) {
        me->NoteError(rc == MOSQ_ERR_ERRNO ? LastSocketErrorText() : mosquitto_strerror(rc));
    }
    const bool expected = me->disconnecting;
    me->toldDisconnected = expected;
    me->CallHandler([expected](Handler& h) { h.OnDisconnected(expected); });
}

void Client::Shared::OnPublish(mosquitto*, void* self, int) {
    auto* me = static_cast<Shared*>(self);
    if (me->unacknowledged.load() > 0) {
        --me->unacknowledged;
    }
}

void Client::Shared::OnMessage(mosquitto*, void* self, const mosquitto_message* message) {
    auto* me = static_cast<Shared*>(self);
    const size_t length = message->payloadlen > 0 ? static_cast<size_t>(message->payloadlen) : 0;
    const std::string_view payload(static_cast<const char*>(message->payload),
                                   std::min(length, me->payloadLimit + 1));
    const std::string_view topic = message->topic != nullptr ? message->topic : "";
    const bool retained = message->retain;
    me->CallHandler([&](Handler& h) { h.OnMessage(topic, payload, length, retained); });
}

void Client::Shared::OnLibraryLog(mosquitto*, void* self, int level, const char* text) {
    // The library's own errors say why a connection fails (a certificate
    // that does not verify).
    if ((level & MOSQ_LOG_ERR) != 0 && text != nullptr) {
        static_cast<Shared*>(self)->Tell(std::string("MQTT: ") + text);
    }
}

Client::Client(const BrokerSettings& settings, Handler& handler, size_t payloadLimit, LogSink log)
    : m_shared(std::make_shared<Shared>(settings, handler, payloadLimit, std::move(log))) {
    InitLibrary();
}

Client::~Client() {
    Stop(0);
}

bool Client::Start(std::string& error) {
    Shared& s = *m_shared;
    if (m_thread.joinable() || s.mosq != nullptr) {
        error = "the MQTT client was started already";
        return false;
    }
    if (!s.waiter.Ready()) {
        error = s.waiter.Error();
        return false;
    }
    const BrokerSettings& b = s.settings;
    s.mosq = mosquitto_new(b.clientId.empty() ? nullptr : b.clientId.c_str(), true, &s);
    if (s.mosq == nullptr) {
        error = "cannot create an MQTT client";
        return false;
    }
    mosquitto_connect_callback_set(s.mosq, &Shared::OnConnect);
    mosquitto_disconnect_callback_set(s.mosq, &Shared::OnDisconnect);
    mosquitto_publish_callback_set(s.mosq, &Shared::OnPublish);
    mosquitto_message_callback_set(s.mosq, &Shared::OnMessage);
    mosquitto_log_callback_set(s.mosq, &Shared::OnLibraryLog);
    // Commands go out at once, not after Nagle's delay.
    mosquitto_int_option(s.mosq, MOSQ_OPT_TCP_NODELAY, 1);
    if (!b.user.empty() &&
        mosquitto_username_pw_set(s.mosq, b.user.c_str(),
                                  b.password.empty() ? nullptr : b.password.c_str()) !=
            MOSQ_ERR_SUCCESS) {
        error = "cannot set the MQTT user";
        return false;
    }
    if (!b.caFile.empty()) {
        const int rc =
            mosquitto_tls_set(s.mosq, b.caFile.c_str(), nullptr, nullptr, nullptr, nullptr);
        if (rc != MOSQ_ERR_SUCCESS) {
            error = "TLS with CA file " + b.caFile + ": " + mosquitto_strerror(rc);
            return false;
        }
    }
    if (!b.willTopic.empty() &&
        mosquitto_will_set(s.mosq, b.willTopic.c_str(), static_cast<int>(b.willPayload.size()),
                           b.willPayload.data(), 1, true) != MOSQ_ERR_SUCCESS) {
        error = "cannot set the will";
        return false;
    }
    s.SetState(ClientState::Connecting);
    m_thread = std::thread([shared = m_shared] { shared->Run(); });
    return true;
}

bool Client::Publish(const std::string& topic, std::string_view payload, int qos, bool retain) {
    Shared& s = *m_shared;
    if (qos == 0 && !s.connected.load()) {
        return false;
    }
    {
        std::lock_guard<std::mutex> hold(s.lock);
        if (!m_thread.joinable() || s.stopping) {
            return false;
        }
        ++s.unacknowledged;
        s.operations.push_back({false, topic, std::string(payload), qos, retain});
    }
    s.waiter.Wake();
    return true;
}

bool Client::Subscribe(const std::string& filter, int qos) {
    Shared& s = *m_shared;
    if (!s.connected.load()) {
        return false;
    }
    {
        std::lock_guard<std::mutex> hold(s.lock);
        if (!m_thread.joinable() || s.stopping) {
            return false;
        }
        s.operations.push_back({true, filter, {}, qos, false});
    }
    s.waiter.Wake();
    return true;
}

void Client::Stop(int waitMs) {
    if (!m_thread.joinable()) {
        return;
    }
    Shared& s = *m_shared;
    const auto deadline = Clock::now() + std::chrono::milliseconds(std::max(0, waitMs));
    bool finished;
    {
        std::unique_lock<std::mutex> hold(s.lock);
        s.stopping = true;
        s.stopDeadline = deadline;
        s.waiter.Wake();
        finished = s.finishedChanged.wait_until(
            hold, deadline + std::chrono::milliseconds(kStopGraceMs), [&] { return s.finished; });
    }
    if (finished) {
        m_thread.join();
        return;
    }
    // Held by the system (a name look-up that does not return): the thread
    // keeps what it uses alive and ends by itself, without the handler.
    {
        std::lock_guard<std::mutex> hold(s.handlerLock);
        s.handler = nullptr;
    }
    m_thread.detach();
}

int Client::Unacknowledged() const {
    return m_shared->unacknowledged.load();
}

ClientStatus Client::Status() const {
    std::lock_guard<std::mutex> hold(m_shared->lock);
    return m_shared->status;
}

}  // namespace mxt::mqtt

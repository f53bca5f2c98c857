// A connection to an MQTT broker over libmosquitto, with a network thread of
// its own making (the library is used without threads of its own): it
// connects, keeps the connection alive and, whenever the broker goes away or
// refuses, tries again after a back-off of 1 s doubling up to the maximum.
// The will (published by the broker when this client vanishes) is set before
// every connection.
//
// Threads: every libmosquitto call is made on the network thread. Publish and
// Subscribe may be called from any thread: they hand the work over and wake
// the network thread, never waiting for the network. The handler's calls
// come on the network thread; keep them short (post them on), and never
// call Stop or destroy the client from one. No call here blocks for longer
// than Stop's bound, whatever the broker or the network do.
//
//   mxt::mqtt::Client client(settings, handler, 4096, [](const std::string& line) { ... });
//   std::string error;
//   if (!client.Start(error)) { ... }          // the settings cannot work
//   client.Publish("a/b", "ON", 1, true);
//   client.Stop(1000);                         // at most 1 s for what is unacknowledged
#pragma once

#include <cstddef>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <thread>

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

enum class ClientState {
    Stopped,     // not started, or stopped
    Connecting,  // an attempt is under way
    Connected,   // the broker accepted the connection
    Waiting,     // the last attempt or the connection failed: the next one is due later
};

struct ClientStatus {
    ClientState state = ClientState::Stopped;
    // Why the last attempt or connection failed, in words ("refused the
    // connection: Connection Refused: not authorised."); empty while none
    // has. Never holds the password.
    std::string lastError;
};

class Client {
public:
    class Handler {
    public:
        virtual ~Handler() = default;
        virtual void OnConnected() = 0;
        // `expected` when the owner asked for it (Stop); otherwise the client
        // tries again by itself.
        virtual void OnDisconnected(bool expected) = 0;
        // `payload` holds at most `payloadLimit` + 1 bytes of the message
        // (so that an over-long one can be told), `fullLength` its real length.
        virtual void OnMessage(std::string_view topic, std::string_view payload, size_t fullLength,
                               bool retained) = 0;
    };
    // Where the client tells what went wrong (a refusal, an unreachable
    // broker), one line each, each told once until the next connection.
    // Called on the network thread.
    using LogSink = std::function<void(const std::string& line)>;

    Client(const BrokerSettings& settings, Handler& handler, size_t payloadLimit, LogSink log = {});
    ~Client();
    Client(const Client&) = delete;
    Client& operator=(const Client&) = delete;

    // Starts the network thread and the first attempt. False with `error` when
    // the settings cannot work (a CA file that cannot be read, TLS asked of a
    // build without it); a broker that cannot be reached yet is not an error:
    // it is tried again.
    bool Start(std::string& error);

    // False when the message cannot go out: stopped, or (QoS 0) not
    // connected. QoS 1 and 2 messages published while the broker is away go
    // out when it is back.
    bool Publish(const std::string& topic, std::string_view payload, int qos, bool retain);
    // False when stopped or not connected (subscribe on OnConnected).
    bool Subscribe(const std::string& filter, int qos);

    // Waits (at most `waitMs`) until every message published so far is sent
    // and acknowledged, then disconnects cleanly (the will is not published)
    // and ends the network thread. Returns within about `waitMs` + 1 s even
    // when the thread is held by the system (a name look-up that hangs):
    // such a thread is left to end by itself and never calls the handler
    // again.
    void Stop(int waitMs);

    // Messages published and not acknowledged yet.
    int Unacknowledged() const;
    ClientStatus Status() const;

    struct Shared;  // what the network thread holds, and keeps alive, once started

private:
    std::shared_ptr<Shared> m_shared;
    std::thread m_thread;
};

}  // namespace mxt::mqtt

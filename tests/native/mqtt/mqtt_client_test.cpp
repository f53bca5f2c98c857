// The portable MQTT client on its own network thread, against a private
// mosquitto and against loopback listeners that misbehave on purpose (close
// every connection, never answer).
#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "broker_rig.h"
#include "common/unique_fd_posix.h"
#include "mqtt/mqtt_client.h"
#include "process_wakeups.h"

namespace mxt::mqtt {
namespace {

using Clock = std::chrono::steady_clock;

// ThreadSanitizer's runtime runs a thread of its own that wakes many times a
// second: the wake-ups of the process's threads say nothing then.
#if defined(__SANITIZE_THREAD__)
constexpr bool kSanitizerThread = true;
#else
constexpr bool kSanitizerThread = false;
#endif

double SecondsSince(Clock::time_point start) {
    return std::chrono::duration<double>(Clock::now() - start).count();
}

// Records what the client reports, for the test thread to wait on.
class Recorder final : public Client::Handler {
public:
    void OnConnected() override {
        Note([&] { ++connects; });
    }
    // A refused login is counted as a lost connection too, although OnConnected never came before
    // it.
    void OnDisconnected(bool expected) override {
        Note([&] { expected ? ++expectedDisconnects : ++lostConnections; });
    }
    // The views own nothing, so both are copied into strings that can outlive the callback.
    void OnMessage(std::string_view topic, std::string_view payload, size_t, bool) override {
        Note([&] { messages.emplace_back(std::string(topic), std::string(payload)); });
    }
    void Log(const std::string& line) {
        Note([&] { logLines.push_back(line); });
    }

    // The condition runs with the lock held, so it may read the fields directly but must not take
    // the lock itself: the mutex is not recursive and the test would hang. On a timeout the result
    // is the condition's last value.
    template <class Condition>
    bool WaitFor(Condition condition, int timeoutMs = 10000) {
        std::unique_lock<std::mutex> hold(lock);
        return changed.wait_for(hold, std::chrono::milliseconds(timeoutMs),
                                [&] { return condition(); });
    }

    // Public so that a test can hold it while it reads several fields outside WaitFor.
    std::mutex lock;
    std::condition_variable changed;
    int connects = 0;
    int expectedDisconnects = 0;
    int lostConnections = 0;
    std::vector<std::pair<std::string, std::string>> messages;
    std::vector<std::string> logLines;

private:
    // The change is made under the lock, so a waiter cannot miss it between testing its condition
    // and going to sleep. The notification follows once the lock is released, so the woken thread
    // need not block on it again.
    template <class Change>
    void Note(Change change) {
        {
            std::lock_guard<std::mutex> hold(lock);
            change();
        }
        changed.notify_all();
    }
};

BrokerSettings On(int port) {
    BrokerSettings s;
    s.host = "127.0.0.1";
    s.port = port;
    s.clientId = "client-test";
    s.keepaliveSeconds = 30;
    s.reconnectMaxSeconds = 60;
    return s;
}

// A TCP listener on a free loopback port that either closes each connection
// at once or holds it open without a byte in answer; it records when each
// connection came.
class RudeListener {
public:
    // The address is zeroed, so bind gets port 0 and the kernel picks a free one, which
    // getsockname reads back.
    explicit RudeListener(bool closeAtOnce) : m_closeAtOnce(closeAtOnce) {
        m_socket.Reset(::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0));
        sockaddr_in address = {};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t length = sizeof address;
        if (!m_socket.Valid() ||
            ::bind(m_socket.Get(), reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
            ::getsockname(m_socket.Get(), reinterpret_cast<sockaddr*>(&address), &length) != 0 ||
            ::listen(m_socket.Get(), 8) != 0) {
            // Leaves the port at 0 and the thread unstarted; a test must check Port() before it
            // points a client here.
            return;
        }
        m_port = ntohs(address.sin_port);
        m_thread = std::thread([this] { Serve(); });
    }
    // The thread uses the members, so it has to end before they go. It sees the flag after one
    // poll timeout at the latest, about 20 ms. After a failed setup there is no thread to join.
    ~RudeListener() {
        m_stop = true;
        if (m_thread.joinable()) {
            m_thread.join();
        }
    }
    int Port() const { return m_port; }
    // Returns a copy, since the serving thread may append at any moment.
    std::vector<Clock::time_point> Accepted() {
        std::lock_guard<std::mutex> hold(m_lock);
        return m_accepted;
    }

private:
    void Serve() {
        // Keeps the silent connections open for as long as the thread runs; without it each would
        // close at the end of its pass and the client would see a disconnection.
        std::vector<unique_fd> held;
        while (!m_stop) {
            pollfd fd = {m_socket.Get(), POLLIN, 0};
            // The short timeout is what lets the loop notice m_stop while no one connects.
            if (::poll(&fd, 1, 20) <= 0) {
                continue;
            }
            unique_fd connection(::accept4(m_socket.Get(), nullptr, nullptr, SOCK_CLOEXEC));
            if (!connection.Valid()) {
                continue;
            }
            {
                std::lock_guard<std::mutex> hold(m_lock);
                m_accepted.push_back(Clock::now());
            }
            // When closing at once, the connection is left to its local owner, which goes out of
            // scope at the end of this pass.
            if (!m_closeAtOnce) {
                held.push_back(std::move(connection));
            }
        }
    }

    bool m_closeAtOnce;
    unique_fd m_socket;
    int m_port = 0;
    std::atomic<bool> m_stop{false};
    std::mutex m_lock;
    std::vector<Clock::time_point> m_accepted;
    std::thread m_thread;
};

TEST(MqttClientTest, SubscribesPublishesAndReceivesThroughARealBroker) {
    rig::Broker broker;
    ASSERT_TRUE(broker.Start()) << broker.Error();
    rig::TestClient watcher;
    ASSERT_TRUE(watcher.Connect(broker.Port(), {"out/#"})) << watcher.Error();

    // Declared before the client, which reports to it by reference, and therefore destroyed after
    // it.
    Recorder recorder;
    Client client(On(broker.Port()), recorder, 64);
    EXPECT_FALSE(client.Subscribe("in/#", 1)) << "not connected yet";
    std::string error;
    ASSERT_TRUE(client.Start(error)) << error;
    ASSERT_TRUE(recorder.WaitFor([&] { return recorder.connects == 1; }));
    EXPECT_EQ(client.Status().state, ClientState::Connected);
    EXPECT_EQ(client.Status().lastError, "");

    ASSERT_TRUE(client.Subscribe("in/#", 1));
    // The subscription is in place once a message on it comes back.
    ASSERT_TRUE(rig::TestClient::WaitFor(
        [&] {
            // Repeated until one arrives, because a ping sent before the broker has handled the
            // subscription is lost. Several may get through in the end, so only the first message
            // is compared.
            watcher.Publish("in/probe", "ping");
            return recorder.WaitFor([&] { return !recorder.messages.empty(); }, 200);
        },
        10000));
    EXPECT_EQ(recorder.messages.front(),
              std::make_pair(std::string("in/probe"), std::string("ping")));

    ASSERT_TRUE(client.Publish("out/a", "one", 1, true));
    ASSERT_TRUE(client.Publish("out/b", "two", 0, false));
    ASSERT_TRUE(rig::TestClient::WaitFor(
        [&] { return watcher.Last("out/a") == "one" && watcher.Last("out/b") == "two"; }, 10000));
    // Only the QoS 1 message is acknowledged by the broker. Waiting for that here leaves Stop
    // nothing to wait for.
    ASSERT_TRUE(rig::TestClient::WaitFor([&] { return client.Unacknowledged() == 0; }, 10000));

    client.Stop(1000);
    EXPECT_EQ(client.Status().state, ClientState::Stopped);
    EXPECT_EQ(recorder.expectedDisconnects, 1);
    EXPECT_EQ(recorder.lostConnections, 0);
    EXPECT_FALSE(client.Publish("out/a", "after", 1, true)) << "stopped";
    EXPECT_FALSE(client.Subscribe("in/#", 1)) << "stopped";
}

// Connected and idle, the network thread sleeps until the keep-alive needs
// a look (a quarter of it), not in one-second steps.
TEST(MqttClientTest, AnIdleConnectionLeavesTheNetworkThreadAsleep) {
    rig::Broker broker;
    ASSERT_TRUE(broker.Start()) << broker.Error();
    Recorder recorder;
    BrokerSettings settings = On(broker.Port());
    // A quarter of 60 s is 15 s, well beyond the 3 s measured below, so a keep-alive check is
    // unlikely to fall into the window.
    settings.keepaliveSeconds = 60;
    Client client(settings, recorder, 64);
    std::string error;
    ASSERT_TRUE(client.Start(error)) << error;
    ASSERT_TRUE(recorder.WaitFor([&] { return recorder.connects == 1; }));
    std::this_thread::sleep_for(std::chrono::milliseconds(300));  // the CONNACK's turn is over
    // gettid() is this test thread, whose own sleep between the two readings is a voluntary switch
    // as well.
    const long before = sim::ProcessWakeups(::getpid(), ::gettid());
    std::this_thread::sleep_for(std::chrono::milliseconds(3000));
    const long after = sim::ProcessWakeups(::getpid(), ::gettid());
    ASSERT_GE(before, 0) << "no voluntary_ctxt_switches in /proc";
    if (!kSanitizerThread) {
        // Waking in one-second steps would give about three; one is allowed for a keep-alive check
        // or a stray event.
        EXPECT_LE(after - before, 1) << "wake-ups of the network thread in 3 s of idling";
    }
    // Asleep, not stuck: a message to send still goes out at once.
    ASSERT_TRUE(client.Publish("out/a", "one", 1, false));
    ASSERT_TRUE(rig::TestClient::WaitFor([&] { return client.Unacknowledged() == 0; }, 5000));
    client.Stop(1000);
    EXPECT_EQ(recorder.lostConnections, 0);
}

// A message for us right after the broker acknowledged one of ours: with
// Nagle's algorithm on (mosquitto's default) the broker holds it until its
// acknowledgement is acknowledged, which Linux delays up to 40 ms unless the
// client acknowledges what it read at once.
TEST(MqttClientTest, AMessageRightAfterTheBrokersAcknowledgementIsNotHeldBack) {
    rig::Broker broker;
    ASSERT_TRUE(broker.Start()) << broker.Error();
    rig::TestClient sender;
    ASSERT_TRUE(sender.Connect(broker.Port(), {"none/#"})) << sender.Error();
    Recorder recorder;
    Client client(On(broker.Port()), recorder, 64);
    std::string error;
    ASSERT_TRUE(client.Start(error)) << error;
    ASSERT_TRUE(recorder.WaitFor([&] { return recorder.connects == 1; }));
    ASSERT_TRUE(client.Subscribe("in/#", 1));
    ASSERT_TRUE(rig::TestClient::WaitFor(
        [&] {
            sender.Publish("in/probe", "ping");
            return recorder.WaitFor([&] { return !recorder.messages.empty(); }, 200);
        },
        10000));
    // Ten round trips are judged by their median, so a few slow ones on a loaded machine do not
    // fail the test.
    std::vector<double> waits;
    for (int i = 0; i < 10; ++i) {
        ASSERT_TRUE(client.Publish("out/status", std::to_string(i), 1, false));
        ASSERT_TRUE(rig::TestClient::WaitFor([&] { return client.Unacknowledged() == 0; }, 5000));
        std::this_thread::sleep_for(std::chrono::milliseconds(3));  // its PUBACK is in
        // The number of pings that got through is unknown, so the wait below is for growth beyond
        // this count, not for a fixed total.
        size_t before = 0;
        {
            std::lock_guard<std::mutex> hold(recorder.lock);
            before = recorder.messages.size();
        }
        const auto sent = Clock::now();
        ASSERT_TRUE(sender.Publish("in/command", "ON"));
        ASSERT_TRUE(recorder.WaitFor([&] { return recorder.messages.size() > before; }, 5000));
        waits.push_back(SecondsSince(sent) * 1000.0);
    }
    std::sort(waits.begin(), waits.end());
    // Index 5 of the ten sorted values: six must be below 15 ms, and up to four may be slower. A
    // delay of about 40 ms on each message would fail clearly.
    EXPECT_LT(waits[waits.size() / 2], 15.0) << "median ms; the longest " << waits.back();
    client.Stop(1000);
}

// Each thread has a topic of its own, so its order can be checked alone; how the threads
// interleave is left open.
TEST(MqttClientTest, MessagesFromManyThreadsAllArriveEachInItsOrder) {
    rig::Broker broker;
    ASSERT_TRUE(broker.Start()) << broker.Error();
    rig::TestClient watcher;
    ASSERT_TRUE(watcher.Connect(broker.Port(), {"burst/#"})) << watcher.Error();
    Recorder recorder;
    Client client(On(broker.Port()), recorder, 64);
    std::string error;
    ASSERT_TRUE(client.Start(error)) << error;
    ASSERT_TRUE(recorder.WaitFor([&] { return recorder.connects == 1; }));

    constexpr int kThreads = 4;
    constexpr int kEach = 250;
    std::vector<std::thread> senders;
    for (int t = 0; t < kThreads; ++t) {
        senders.emplace_back([&client, t] {
            for (int i = 0; i < kEach; ++i) {
                EXPECT_TRUE(
                    client.Publish("burst/" + std::to_string(t), std::to_string(i), 1, false));
            }
        });
    }
    // The threads use the client and the test's locals by reference, so they are joined before
    // anything can leave the test.
    for (std::thread& s : senders) {
        s.join();
    }
    ASSERT_TRUE(rig::TestClient::WaitFor(
        [&] { return watcher.Messages().size() == kThreads * kEach; }, 30000))
        << watcher.Messages().size();
    for (int t = 0; t < kThreads; ++t) {
        const auto got = watcher.MessagesOn("burst/" + std::to_string(t));
        ASSERT_EQ(got.size(), static_cast<size_t>(kEach));
        for (int i = 0; i < kEach; ++i) {
            // Payload i at index i, together with the count of 250, rules out loss, duplicates and
            // reordering at once. The assertion stops at the first mismatch instead of reporting
            // up to 250.
            ASSERT_EQ(got[static_cast<size_t>(i)].payload, std::to_string(i)) << "thread " << t;
        }
    }
    EXPECT_TRUE(rig::TestClient::WaitFor([&] { return client.Unacknowledged() == 0; }, 10000));
}

TEST(MqttClientTest, ARefusedLoginIsToldOnceInWordsWithoutThePassword) {
    rig::Broker broker;
    rig::Broker::Options options;
    options.user = "strip";
    options.password = "Right-Secret";
    ASSERT_TRUE(broker.Start(options)) << broker.Error();

    Recorder recorder;
    BrokerSettings settings = On(broker.Port());
    settings.user = "strip";
    // Both passwords contain "Secret", so one search of the status and the log finds either of
    // them.
    settings.password = "Wrong-Secret";
    Client client(settings, recorder, 64, [&](const std::string& line) { recorder.Log(line); });
    std::string error;
    ASSERT_TRUE(client.Start(error)) << error;
    // Refused, then (1 s later) refused again: the second is not told again.
    ASSERT_TRUE(recorder.WaitFor([&] { return recorder.lostConnections >= 2; }, 15000));
    const ClientStatus status = client.Status();
    EXPECT_NE(status.lastError.find("refused"), std::string::npos) << status.lastError;
    EXPECT_NE(status.lastError.find("not authorised"), std::string::npos) << status.lastError;
    EXPECT_EQ(status.lastError.find("Secret"), std::string::npos);
    EXPECT_EQ(recorder.connects, 0);
    // Taken after the client was created, so it is released before the client is destroyed and a
    // callback arriving at that time can still get the lock.
    std::lock_guard<std::mutex> hold(recorder.lock);
    ASSERT_EQ(recorder.logLines.size(), 1u);
    EXPECT_NE(recorder.logLines[0].find("refused"), std::string::npos) << recorder.logLines[0];
    EXPECT_EQ(recorder.logLines[0].find("Secret"), std::string::npos) << recorder.logLines[0];
}

TEST(MqttClientTest, ReconnectionBacksOffFromOneSecondDoublingToTheMaximum) {
    RudeListener listener(true);
    ASSERT_NE(listener.Port(), 0);
    Recorder recorder;
    BrokerSettings settings = On(listener.Port());
    // A low maximum reaches the cap by the second gap and keeps the whole run near 5 s.
    settings.reconnectMaxSeconds = 2;
    Client client(settings, recorder, 64);
    std::string error;
    ASSERT_TRUE(client.Start(error)) << error;
    // Four connections give the three gaps that are measured.
    ASSERT_TRUE(rig::TestClient::WaitFor([&] { return listener.Accepted().size() >= 4; }, 20000));
    const auto at = listener.Accepted();
    // 1 s, 2 s, then 2 s again (the maximum). Early is a fault; late is the
    // machine's load, given a wide margin.
    const double expected[] = {1.0, 2.0, 2.0};
    // The first gap must lie within 0.95 to 2.5 s, the other two within 1.95 to 3.5 s. A delay
    // that did not double would fail the second gap at 1 s, and one without the maximum would fail
    // the third at 4 s.
    for (size_t i = 0; i < 3; ++i) {
        const double gap = std::chrono::duration<double>(at[i + 1] - at[i]).count();
        SCOPED_TRACE("gap " + std::to_string(i + 1));
        EXPECT_GE(gap, expected[i] - 0.05);
        EXPECT_LE(gap, expected[i] + 1.5);
    }
    // The TCP connection was accepted each time, but only the broker's CONNACK makes the client
    // connected, and none was sent.
    EXPECT_NE(client.Status().state, ClientState::Connected);
    EXPECT_EQ(recorder.connects, 0);
}

// The listener accepts the connection and then stays silent, so neither the login nor the message
// is ever answered. Stop must use up the wait it was given and still end soon after it.
TEST(MqttClientTest, StopIsBoundedWhenTheBrokerNeverAnswers) {
    struct Case {
        const char* name;
        int waitMs;
    };
    for (const Case& c : {Case{"no wait", 0}, Case{"a 300 ms wait", 300}}) {
        SCOPED_TRACE(c.name);
        RudeListener listener(false);
        ASSERT_NE(listener.Port(), 0);
        Recorder recorder;
        Client client(On(listener.Port()), recorder, 64);
        std::string error;
        ASSERT_TRUE(client.Start(error)) << error;
        // Makes sure Stop meets an open connection that is waiting for an answer, not one still
        // being set up.
        ASSERT_TRUE(rig::TestClient::WaitFor([&] { return !listener.Accepted().empty(); }, 10000));
        // Accepted although the login is unfinished; the message is held and counts as
        // unacknowledged, which gives Stop something to wait for.
        ASSERT_TRUE(client.Publish("out/a", "never acknowledged", 1, true));
        EXPECT_EQ(client.Unacknowledged(), 1);

        const auto start = Clock::now();
        client.Stop(c.waitMs);
        const double took = SecondsSince(start);
        // With 300 ms the stop must take between 0.25 and 1.3 s. With 0 the lower bound is
        // negative and only the upper one, 1 s, decides.
        EXPECT_GE(took, c.waitMs / 1000.0 - 0.05) << "the wait for the acknowledgement was cut";
        EXPECT_LE(took, c.waitMs / 1000.0 + 1.0);
        EXPECT_EQ(client.Status().state, ClientState::Stopped);
    }
}

}  // namespace
}  // namespace mxt::mqtt

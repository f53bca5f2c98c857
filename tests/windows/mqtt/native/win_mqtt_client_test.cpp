// The MQTT client built for Windows (mqtt_probe.exe under Wine) against a
// real mosquitto on the loopback, watched from a native client: subscribe,
// publish and receive, the will when the process dies, a clean stop within
// its bound, a broker restarted, a refused login in words, TLS refused.
#include <sys/wait.h>

#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

#include "broker_rig.h"

namespace mxt::mqtt::rig {
namespace {

// A cold Wine start can take several seconds on a loaded machine.
constexpr int kStartMs = 60000;
constexpr int kReplyMs = 10000;

std::string Env(const char* name) {
    const char* value = std::getenv(name);
    return value != nullptr ? value : "";
}

std::string ReadAll(const std::string& path) {
    std::ifstream in(path);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

std::vector<std::string> Payloads(const TestClient& watcher, const std::string& topic) {
    std::vector<std::string> out;
    for (const Received& r : watcher.MessagesOn(topic)) {
        out.push_back(r.payload);
    }
    return out;
}

class WinMqttClientTest : public ::testing::Test {
protected:
    void StartBroker(const Broker::Options& options = {}) {
        ASSERT_TRUE(broker.Start(options)) << broker.Error();
        ASSERT_TRUE(watcher.Connect(broker.Port(), {"probe/#"}, options.user, options.password))
            << watcher.Error();
    }

    void StartProbe(const std::vector<std::string>& extra = {}) {
        const std::string wineRun = Env("MXT52_WINE_RUN");
        const std::string exe = Env("MXT52_MQTT_PROBE");
        ASSERT_FALSE(wineRun.empty() || exe.empty())
            << "MXT52_WINE_RUN and MXT52_MQTT_PROBE must name the launcher and mqtt_probe.exe";
        std::vector<std::string> argv = {wineRun, exe, "port=" + std::to_string(broker.Port())};
        argv.insert(argv.end(), extra.begin(), extra.end());
        ASSERT_TRUE(probe.Start(argv, output.File("probe.out")));
    }

    void WaitOnline(size_t times = 1) {
        ASSERT_TRUE(TestClient::WaitFor(
            [&] {
                size_t online = 0;
                for (const std::string& p : Payloads(watcher, "probe/status")) {
                    online += p == "online" ? 1 : 0;
                }
                return online >= times;
            },
            kStartMs))
            << ProbeOutput();
    }

    void EchoRoundTrip(const std::string& text) {
        ASSERT_TRUE(TestClient::WaitFor(
            [&] {
                watcher.Publish("probe/in", "echo:" + text);
                return TestClient::WaitFor([&] { return watcher.Last("probe/out") == text; }, 500);
            },
            kReplyMs))
            << ProbeOutput();
    }

    // The probe's exit code; -1 when it did not end in time or ended by a signal.
    int WaitExit(int timeoutMs) {
        if (!probe.Wait(timeoutMs) || !WIFEXITED(probe.Status())) {
            return -1;
        }
        return WEXITSTATUS(probe.Status());
    }

    std::string ProbeOutput() const { return "probe said:\n" + ReadAll(output.File("probe.out")); }

    Broker broker;
    TestClient watcher;
    TempFolder output;
    ChildProcess probe;
};

TEST_F(WinMqttClientTest, SubscribesPublishesReceivesAndLeavesItsWillWhenItDies) {
    ASSERT_NO_FATAL_FAILURE(StartBroker());
    ASSERT_NO_FATAL_FAILURE(StartProbe());
    ASSERT_NO_FATAL_FAILURE(WaitOnline());
    ASSERT_NO_FATAL_FAILURE(EchoRoundTrip("hello"));
    ASSERT_NO_FATAL_FAILURE(EchoRoundTrip("こんにちは"));

    watcher.Publish("probe/in", "crash");
    EXPECT_EQ(WaitExit(kReplyMs), 3) << ProbeOutput();
    EXPECT_TRUE(
        TestClient::WaitFor([&] { return watcher.Last("probe/status") == "lost"; }, kReplyMs))
        << "the broker published no will";
}

TEST_F(WinMqttClientTest, AStopPublishesItsLastWordWithinTheBoundAndNoWill) {
    ASSERT_NO_FATAL_FAILURE(StartBroker());
    ASSERT_NO_FATAL_FAILURE(StartProbe());
    ASSERT_NO_FATAL_FAILURE(WaitOnline());

    watcher.Publish("probe/in", "stop");
    ASSERT_EQ(WaitExit(kReplyMs), 0) << ProbeOutput();
    ASSERT_TRUE(
        TestClient::WaitFor([&] { return watcher.Last("probe/status") == "offline"; }, kReplyMs));
    const std::string said = ReadAll(output.File("probe.out"));
    std::smatch took;
    ASSERT_TRUE(std::regex_search(said, took, std::regex("stopped in ([0-9]+) ms"))) << said;
    // Acknowledged by a broker next door long before the 1 s bound.
    EXPECT_LT(std::stoi(took[1]), 1000) << said;
    // A clean disconnection: the broker keeps the will to itself. Had the
    // probe's end looked like a crash, the will would follow at once.
    EXPECT_FALSE(TestClient::WaitFor([&] { return watcher.Last("probe/status") == "lost"; }, 1000));
    EXPECT_EQ(Payloads(watcher, "probe/status"), (std::vector<std::string>{"online", "offline"}));
}

TEST_F(WinMqttClientTest, ABrokerStoppedAndStartedAgainIsReconnected) {
    ASSERT_NO_FATAL_FAILURE(StartBroker());
    ASSERT_NO_FATAL_FAILURE(StartProbe());
    ASSERT_NO_FATAL_FAILURE(WaitOnline());
    broker.Stop();
    ASSERT_TRUE(broker.Start()) << broker.Error();  // the same port
    // The probe tries again after 1 s, then 2 s (its maximum): online again
    // well within the margin, and serving its subscription.
    ASSERT_NO_FATAL_FAILURE(WaitOnline(2));
    ASSERT_NO_FATAL_FAILURE(EchoRoundTrip("again"));
    watcher.Publish("probe/in", "stop");
    EXPECT_EQ(WaitExit(kReplyMs), 0) << ProbeOutput();
}

TEST_F(WinMqttClientTest, ARefusedLoginIsToldInTheBrokersWords) {
    Broker::Options options;
    options.user = "strip";
    options.password = "Right-Secret";
    ASSERT_NO_FATAL_FAILURE(StartBroker(options));
    ASSERT_NO_FATAL_FAILURE(StartProbe({"user=strip", "password=Wrong-Secret", "exit-after=3000"}));
    ASSERT_EQ(WaitExit(kStartMs), 0) << ProbeOutput();
    const std::string said = ReadAll(output.File("probe.out"));
    EXPECT_NE(said.find("error: refused the connection: Connection Refused: not authorised."),
              std::string::npos)
        << said;
    EXPECT_EQ(said.find("Secret"), std::string::npos) << said;
    EXPECT_TRUE(Payloads(watcher, "probe/status").empty());
}

TEST_F(WinMqttClientTest, TlsAskedOfTheWindowsBuildIsRefusedNotIgnored) {
    ASSERT_NO_FATAL_FAILURE(StartBroker());
    ASSERT_NO_FATAL_FAILURE(StartProbe({"ca=C:\\ca.crt"}));
    EXPECT_EQ(WaitExit(kStartMs), 2) << ProbeOutput();
    EXPECT_NE(
        ReadAll(output.File("probe.out"))
            .find("start failed: TLS with CA file C:\\ca.crt: This feature is not supported."),
        std::string::npos)
        << ProbeOutput();
    EXPECT_TRUE(Payloads(watcher, "probe/status").empty()) << "it connected without TLS";
}

}  // namespace
}  // namespace mxt::mqtt::rig

// The portable MQTT client, built for Windows, as a program the native test
// driver (native/win_mqtt_client_test.cpp) runs under Wine against a real
// mosquitto. It is told what to do over MQTT itself:
//   probe/in "echo:TEXT"  publishes TEXT on probe/out
//   probe/in "crash"      ends the process at once, no DISCONNECT (the broker
//                         then publishes the will: probe/status "lost")
//   probe/in "stop"       publishes probe/status "offline", stops the client
//                         with a 1 s bound and ends
// On each connection it subscribes to probe/in and publishes probe/status
// "online". Its lines on stdout: "error: TEXT" whenever the client's last
// error changes, "stopped in N ms" at the end.
//
//   mqtt_probe.exe port=N [user=U password=P] [ca=FILE] [exit-after=MS]
// A start that fails prints "start failed: TEXT" and ends with exit code 2.
#include <windows.h>

#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <mutex>
#include <string>

#include "mqtt/mqtt_client.h"

namespace {

using mxt::mqtt::Client;

class Probe final : public Client::Handler {
public:
    void Attach(Client& client) { m_client = &client; }

    void OnConnected() override {
        m_client->Subscribe("probe/in", 1);
        m_client->Publish("probe/status", "online", 1, true);
    }
    void OnDisconnected(bool) override {}
    void OnMessage(std::string_view, std::string_view payload, size_t, bool) override {
        if (payload.substr(0, 5) == "echo:") {
            m_client->Publish("probe/out", payload.substr(5), 1, false);
        } else if (payload == "crash") {
            std::fflush(stdout);
            TerminateProcess(GetCurrentProcess(), 3);
        } else if (payload == "stop") {
            {
                std::lock_guard<std::mutex> hold(m_lock);
                m_stop = true;
            }
            m_changed.notify_all();
        }
    }

    // True when told to stop, false when `ms` passed first.
    bool WaitForStop(int ms) {
        std::unique_lock<std::mutex> hold(m_lock);
        return m_changed.wait_for(hold, std::chrono::milliseconds(ms), [this] { return m_stop; });
    }

private:
    Client* m_client = nullptr;
    std::mutex m_lock;
    std::condition_variable m_changed;
    bool m_stop = false;
};

}  // namespace

int main(int argc, char** argv) {
    std::map<std::string, std::string> args;
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        const size_t equals = arg.find('=');
        if (equals != std::string::npos) {
            args[arg.substr(0, equals)] = arg.substr(equals + 1);
        }
    }
    mxt::mqtt::BrokerSettings settings;
    settings.host = "127.0.0.1";
    settings.port = std::atoi(args["port"].c_str());
    settings.user = args["user"];
    settings.password = args["password"];
    settings.caFile = args["ca"];
    settings.clientId = "probe";
    settings.reconnectMaxSeconds = 2;
    settings.willTopic = "probe/status";
    settings.willPayload = "lost";
    const int exitAfterMs =
        args.count("exit-after") != 0 ? std::atoi(args["exit-after"].c_str()) : 120000;

    Probe probe;
    Client client(settings, probe, 1024);
    probe.Attach(client);
    std::string error;
    if (!client.Start(error)) {
        std::printf("start failed: %s\n", error.c_str());
        return 2;
    }
    const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(exitAfterMs);
    std::string lastError;
    bool stop = false;
    while (!stop && std::chrono::steady_clock::now() < end) {
        stop = probe.WaitForStop(50);
        const std::string now = client.Status().lastError;
        if (now != lastError && !now.empty()) {
            std::printf("error: %s\n", now.c_str());
            std::fflush(stdout);
        }
        lastError = now;
    }
    if (stop) {
        client.Publish("probe/status", "offline", 1, true);
    }
    const auto start = std::chrono::steady_clock::now();
    client.Stop(1000);
    const auto took = std::chrono::duration_cast<std::chrono::milliseconds>(
        std::chrono::steady_clock::now() - start);
    std::printf("stopped in %lld ms\n", static_cast<long long>(took.count()));
    return 0;
}

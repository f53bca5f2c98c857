// What the bridge's tests and its benchmark stand on: a private mosquitto
// broker on a free loopback port, an MQTT client for the test's side, and
// mxt52-mqtt itself as a process.
//
//   mxt::mqtt::rig::Broker broker;
//   ASSERT_TRUE(broker.Start()) << broker.Error();
//   mxt::mqtt::rig::TestClient client;
//   ASSERT_TRUE(client.Connect(broker.Port())) << client.Error();
//   mxt::mqtt::rig::BridgeProcess bridge;
//   ASSERT_TRUE(bridge.Start({"--port", sim.PtyPath(), "--mqtt-port",
//                             std::to_string(broker.Port()), ...}));
//   client.Publish("mxt52/t/outlet/3/set", "ON");
//   client.WaitFor([&] { return client.Last("mxt52/t/outlet/3/state") == "ON"; }, 5000);
//
// Each piece cleans up on destruction: processes terminated and reaped,
// temporary folders removed.
#pragma once

#include <signal.h>
#include <sys/types.h>

#include <functional>
#include <map>
#include <mutex>
#include <string>
#include <vector>

struct mosquitto;
struct mosquitto_message;

namespace mxt::mqtt::rig {

// CLOCK_MONOTONIC milliseconds: the clock of the simulator's log too.
double NowMs();

// A temporary folder, removed with its files on destruction.
class TempFolder {
public:
    TempFolder();
    ~TempFolder();
    TempFolder(const TempFolder&) = delete;
    TempFolder& operator=(const TempFolder&) = delete;
    const std::string& Path() const { return m_path; }
    std::string File(const std::string& name) const { return m_path + "/" + name; }

private:
    std::string m_path;
};

// A child process whose stdout and stderr go to a file.
class ChildProcess {
public:
    ChildProcess() = default;
    ~ChildProcess();
    ChildProcess(const ChildProcess&) = delete;
    ChildProcess& operator=(const ChildProcess&) = delete;

    bool Start(const std::vector<std::string>& argv, const std::string& outputFile,
               const std::vector<std::string>& extraEnvironment = {});
    bool Running();
    pid_t Pid() const { return m_pid; }
    void Signal(int signal);
    // Waits for the end; false when it did not end within `timeoutMs`.
    bool Wait(int timeoutMs);
    // The exit status as waitpid gives it (valid after Wait).
    int Status() const { return m_status; }
    // SIGTERM, then SIGKILL after `graceMs`; harmless when not running.
    void Stop(int graceMs = 5000);

private:
    pid_t m_pid = -1;
    int m_status = 0;
};

// mosquitto from Debian, listening on 127.0.0.1 only.
class Broker {
public:
    struct Options {
        std::string user;  // with a password: anonymous clients are refused
        std::string password;
        // A second listener with TLS (a certificate for 127.0.0.1 signed by
        // a CA made for the broker), beside the plain one.
        bool tls = false;
    };

    Broker() = default;
    ~Broker() { Stop(); }

    // Starts on a free port (or the port it had before: a restart).
    bool Start(const Options& options);
    bool Start();
    void Stop();
    int Port() const { return m_port; }
    int TlsPort() const { return m_tlsPort; }
    // The CA that signed the broker's certificate, and one that did not.
    std::string CaFile() const { return m_folder.File("ca.crt"); }
    std::string OtherCaFile() const { return m_folder.File("other-ca.crt"); }
    const std::string& Error() const { return m_error; }

private:
    TempFolder m_folder;
    ChildProcess m_process;
    bool MakeCertificates();

    int m_port = 0;
    int m_tlsPort = 0;
    std::string m_error;
};

struct Received {
    std::string topic;
    std::string payload;
    bool retained;
    double ms;  // NowMs() when it arrived
};

// An MQTT client on the test's side: subscribes to everything under the
// given filters and records every message.
class TestClient {
public:
    TestClient();
    ~TestClient();
    TestClient(const TestClient&) = delete;
    TestClient& operator=(const TestClient&) = delete;

    bool Connect(int port, const std::vector<std::string>& filters = {"#"},
                 const std::string& user = "", const std::string& password = "");
    void Disconnect();
    bool Publish(const std::string& topic, const std::string& payload, int qos = 1,
                 bool retain = false);
    const std::string& Error() const { return m_error; }

    std::vector<Received> Messages() const;
    std::vector<Received> MessagesOn(const std::string& topic) const;
    // The last payload on `topic`; empty when none came.
    std::string Last(const std::string& topic) const;
    bool Has(const std::string& topic) const;
    void Clear();

    // Checks `done` every few milliseconds until it holds or `timeoutMs` passed.
    static bool WaitFor(const std::function<bool()>& done, int timeoutMs);

private:
    static void OnConnect(mosquitto*, void* self, int rc);
    static void OnMessage(mosquitto*, void* self, const mosquitto_message* message);

    mosquitto* m_client = nullptr;
    bool m_looping = false;
    std::vector<std::string> m_filters;
    mutable std::mutex m_lock;
    std::vector<Received> m_messages;
    std::map<std::string, std::string> m_last;
    int m_connects = 0;
    std::string m_error;
};

// mxt52-mqtt ($MXT52_MQTT, else the one built with this tree) with its
// output in a file.
class BridgeProcess {
public:
    bool Start(const std::vector<std::string>& args, const std::vector<std::string>& env = {});
    // Waits for the process to end by itself; false when it did not within
    // `timeoutMs`.
    bool Wait(int timeoutMs) { return m_process.Wait(timeoutMs); }
    // `signal` (SIGTERM unless told) and wait; the milliseconds it took, -1
    // when it did not end in `timeoutMs` (it is then killed).
    double Terminate(int timeoutMs, int signal = SIGTERM);
    void Kill();
    bool Running() { return m_process.Running(); }
    pid_t Pid() const { return m_process.Pid(); }
    // The exit code after Terminate; -1 when it ended by a signal.
    int ExitCode() const;
    std::string Output() const;

private:
    TempFolder m_folder;
    ChildProcess m_process;
};

std::string BridgeBinary();
std::string BrokerBinary();

}  // namespace mxt::mqtt::rig

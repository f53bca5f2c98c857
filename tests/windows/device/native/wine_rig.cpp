// The rig of the Wine tests: CCommPort's Win32 backend in comm_probe.exe under
// Wine, its COM9 mapped (through the prefix's registry) to a link that the
// simulator points at its terminal. This program is native; it starts the
// simulator and the probe and talks to the probe over pipes.
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <sstream>
#include <thread>

#include "port_rig.h"

// Handed to posix_spawn, so that the launcher and the probe get this program's whole environment.
extern char** environ;

namespace mxt::testing {

namespace {

constexpr int kPort = 9;  // COM3..COM8 are left to the other Wine tests
constexpr int kStartTimeoutMs = 60000;
// A readline or pause is answered only once it is over, so the time a test asks for must stay well
// below this.
constexpr int kReplyTimeoutMs = 20000;

// An unset variable and an empty one both give "", so callers need a single check for a missing
// setting.
std::string Env(const char* name) {
    const char* value = std::getenv(name);
    return value != nullptr ? value : "";
}

std::string ToHex(const std::string& bytes) {
    static const char kDigits[] = "0123456789ABCDEF";
    std::string hex;
    for (const char c : bytes) {
        const auto b = static_cast<unsigned char>(c);
        hex += kDigits[b >> 4];
        hex += kDigits[b & 15];
    }
    return hex;
}

// Takes the digits in pairs: "524331" gives "RC1". A single digit left at the end is dropped, and
// a pair that starts with no hex digit makes std::stoi throw.
std::string FromHex(const std::string& hex) {
    std::string bytes;
    for (size_t i = 0; i + 1 < hex.size(); i += 2) {
        bytes += static_cast<char>(std::stoi(hex.substr(i, 2), nullptr, 16));
    }
    return bytes;
}

// The steady clock keeps the deadlines right when the system time is changed during a test.
int64_t NowMs() {
    using namespace std::chrono;
    return duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count();
}

// comm_probe.exe under the tree's Wine launcher, one command line in, one
// reply line out.
class Probe {
public:
    ~Probe() { Stop(); }

    // Returns true only once the probe has said "ready", so the first Ask finds it listening. On
    // failure `error` tells why, and nothing started here is left running or open.
    bool Start(std::string& error) {
        const std::string wineRun = Env("MXT52_WINE_RUN");
        const std::string probe = Env("MXT52_PROBE");
        if (wineRun.empty() || probe.empty()) {
            error = "MXT52_WINE_RUN and MXT52_PROBE must name the launcher and comm_probe.exe";
            return false;
        }
        int toChild[2];
        int fromChild[2];
        // Close-on-exec keeps the rig's own pipe ends out of the child. If the child held the
        // write end of its own stdin, closing m_in would never show it the end of input. The
        // copies adddup2 makes on stdin and stdout do not carry the flag.
        if (::pipe2(toChild, O_CLOEXEC) != 0) {
            error = std::strerror(errno);
            return false;
        }
        if (::pipe2(fromChild, O_CLOEXEC) != 0) {
            error = std::strerror(errno);
            ::close(toChild[0]);
            ::close(toChild[1]);
            return false;
        }
        posix_spawn_file_actions_t actions;
        ::posix_spawn_file_actions_init(&actions);
        ::posix_spawn_file_actions_adddup2(&actions, toChild[0], STDIN_FILENO);
        ::posix_spawn_file_actions_adddup2(&actions, fromChild[1], STDOUT_FILENO);
        // posix_spawn wants writable char pointers, so the arguments live in local strings that
        // last until the call is over.
        std::string arg0 = wineRun;
        std::string arg1 = probe;
        char* argv[] = {arg0.data(), arg1.data(), nullptr};
        const int spawned = ::posix_spawn(&m_pid, argv[0], &actions, nullptr, argv, environ);
        ::posix_spawn_file_actions_destroy(&actions);
        ::close(toChild[0]);
        ::close(fromChild[1]);
        // The child's ends are closed in the rig by now, so a read from m_out reports end of file
        // once the child's side is gone, instead of waiting for the time-out.
        m_in = toChild[1];
        m_out = fromChild[0];
        // posix_spawn returns the error number itself and does not report through errno. m_pid is
        // unspecified after a failure, so it is set back to -1 before Stop, which then only closes
        // the pipes.
        if (spawned != 0) {
            m_pid = -1;
            error = "cannot start " + wineRun + ": " + std::strerror(spawned);
            Stop();
            return false;
        }
        std::string ready;
        if (!ReadReply(kStartTimeoutMs, ready) || ready != "ready") {
            error = "comm_probe did not start: \"" + ready + "\"";
            Stop();
            return false;
        }
        return true;
    }

    // Asks first, then forces: quit and a closed stdin, up to 10 seconds for the process to end,
    // then SIGKILL. Each member goes back to -1 once dealt with, so a second call, such as the
    // destructor's after a failed Start, does nothing.
    void Stop() {
        if (m_in >= 0) {
            const char quit[] = "quit\n";
            [[maybe_unused]] const ssize_t ignored = ::write(m_in, quit, sizeof quit - 1);
            ::close(m_in);
            m_in = -1;
        }
        if (m_pid > 0) {
            const int64_t deadline = NowMs() + 10000;
            int status = 0;
            // 0 means the child still runs. Its pid means it has ended and been reaped; an error,
            // -1, ends the wait too.
            while (::waitpid(m_pid, &status, WNOHANG) == 0) {
                if (NowMs() > deadline) {
                    ::kill(m_pid, SIGKILL);
                    ::waitpid(m_pid, &status, 0);
                    break;
                }
                std::this_thread::sleep_for(std::chrono::milliseconds(5));
            }
            m_pid = -1;
        }
        // Closed last, so that the child can still write a pending reply while it shuts down.
        if (m_out >= 0) {
            ::close(m_out);
            m_out = -1;
        }
    }

    // The reply to `command`; a failure of the probe itself fails the test.
    std::string Ask(const std::string& command) {
        // The probe reads whole lines and acts only when the newline arrives.
        const std::string line = command + "\n";
        std::string reply;
        if (m_in < 0 ||
            ::write(m_in, line.data(), line.size()) != static_cast<ssize_t>(line.size()) ||
            !ReadReply(kReplyTimeoutMs, reply)) {
            ADD_FAILURE() << "comm_probe gave no reply to \"" << command << "\"";
            // ToInt turns the empty reply into -1000 and the drivers' comparisons with "1" turn it
            // into false, so the test goes on with a result that is plainly wrong.
            return "";
        }
        if (reply.rfind("error", 0) == 0) {
            ADD_FAILURE() << "comm_probe: " << reply << " (to \"" << command << "\")";
        }
        return reply;
    }

private:
    // Takes one line from m_buffer, reading more until it holds a newline. What follows the
    // newline stays there for the next call. The time-out covers the whole line, not each read;
    // false means the time ran out or the pipe ended or failed.
    bool ReadReply(int timeoutMs, std::string& reply) {
        reply.clear();
        const int64_t deadline = NowMs() + timeoutMs;
        for (;;) {
            // Looked for before the clock is checked, so a line that has already arrived is
            // returned even when the deadline has passed.
            const size_t newline = m_buffer.find('\n');
            if (newline != std::string::npos) {
                reply = m_buffer.substr(0, newline);
                m_buffer.erase(0, newline + 1);
                if (!reply.empty() && reply.back() == '\r') {
                    reply.pop_back();
                }
                return true;
            }
            const int64_t left = deadline - NowMs();
            if (left <= 0) {
                return false;
            }
            pollfd p{m_out, POLLIN, 0};
            // Covers a time-out and an interrupted poll alike; the next turn works out the time
            // left and gives up if there is none.
            if (::poll(&p, 1, static_cast<int>(left)) <= 0) {
                continue;
            }
            char chunk[4096];
            const ssize_t got = ::read(m_out, chunk, sizeof chunk);
            // 0 is the end of the pipe: no process holds its write end any more. Only an
            // interrupted read is tried again.
            if (got <= 0) {
                if (got < 0 && errno == EINTR) {
                    continue;
                }
                return false;
            }
            m_buffer.append(chunk, static_cast<size_t>(got));
        }
    }

    pid_t m_pid = -1;
    int m_in = -1;
    int m_out = -1;
    std::string m_buffer;
};

// -1000 stays apart from -1, which the probe sends for a level it could not read.
int ToInt(const std::string& text) {
    try {
        return std::stoi(text);
    } catch (...) {
        return -1000;  // shows as a wrong result in the test
    }
}

// Turns each call of the port interface into one command and waits for its reply, so calls run
// strictly one after another. It only refers to the probe, which must outlive it.
class ProbeDriver : public PortDriver {
public:
    explicit ProbeDriver(Probe& probe) : m_probe(probe) {}
    bool Open(int port) override { return m_probe.Ask("open " + std::to_string(port)) == "1"; }
    void Close() override { m_probe.Ask("close"); }
    int SetLines(int rts, int dtr) override {
        return ToInt(m_probe.Ask("setlines " + std::to_string(rts) + " " + std::to_string(dtr)));
    }
    int Write(const std::string& bytes) override {
        return ToInt(m_probe.Ask("write " + ToHex(bytes)));
    }
    LineResult ReadLine(int timeoutMs, int size) override {
        std::istringstream reply(
            m_probe.Ask("readline " + std::to_string(timeoutMs) + " " + std::to_string(size)));
        LineResult result;
        std::string hex;
        // "RC 3 12 524331" reads as length 3, 12 ms and the text "RC1", with RC the result code.
        // When the hex field is empty, `hex` stays empty and so does the text.
        reply >> result.rc >> result.length >> result.elapsedMs >> hex;
        result.text = FromHex(hex);
        return result;
    }
    int Identify() override { return ToInt(m_probe.Ask("identify")); }
    int Resync() override { return ToInt(m_probe.Ask("resync")); }
    int32_t LevelAfterLateSet(int channel) override {
        return ToInt(m_probe.Ask("level-after-set " + std::to_string(channel)));
    }
    bool AwaitsLateReply() override { return ToInt(m_probe.Ask("awaits-late-reply")) == 1; }
    int SetOutlets(const std::array<int32_t, 6>& states) override {
        // The states 1, 0, 0, 0, 0, 1 become "set 1 0 0 0 0 1".
        std::string command = "set";
        for (const int32_t s : states) {
            command += " " + std::to_string(s);
        }
        return ToInt(m_probe.Ask(command));
    }
    int32_t Level(int channel) override {
        return ToInt(m_probe.Ask("level " + std::to_string(channel)));
    }
    void Pause(int ms) override { m_probe.Ask("pause " + std::to_string(ms)); }
    bool Vanished() override { return m_probe.Ask("vanished") == "1"; }
    void SetWaitGranularity(uint32_t us) override {
        m_probe.Ask("granularity " + std::to_string(us));
    }

private:
    Probe& m_probe;
};

// Each Start passes new arguments to the simulator but keeps the one probe, which saves starting
// Wine again for every test.
class WineRig : public PortRig {
public:
    bool Start(const std::vector<std::string>& simArgs, std::string& error) override {
        const std::string ports = Env("MXT52_PORTS_DIR");
        if (ports.empty()) {
            error = "MXT52_PORTS_DIR must name the folder the prefix's COM ports point into";
            return false;
        }
        std::vector<std::string> args = simArgs;
        // The link is named com9 in the ports folder; it must be the one the prefix maps COM9 to.
        args.insert(args.end(), {"--link", ports + "/com" + std::to_string(kPort)});
        if (!m_sim.Start(args)) {
            error = m_sim.Error();
            return false;
        }
        if (!m_started) {
            if (!m_probe.Start(error)) {
                return false;
            }
            // Set only after success, so a Start that failed is tried in full the next time.
            m_started = true;
        } else {
            m_driver.Close();  // a fresh, closed port for the new simulator
        }
        return true;
    }
    sim::SimProcess& Sim() override { return m_sim; }
    PortDriver& Port() override { return m_driver; }
    int PortNumber() const override { return kPort; }
    bool Reopen(std::string& error) override {
        // The link follows the new terminal; COM9 reaches it on the next open.
        const std::string reply = m_sim.Command("reopen");
        // The space belongs to the check: a bare "ok" with nothing after it counts as a failure.
        if (reply.rfind("ok ", 0) != 0) {
            error = "reopen: " + reply + " " + m_sim.Error();
            return false;
        }
        return true;
    }

private:
    sim::SimProcess m_sim;
    Probe m_probe;
    // Declared after m_probe, which it refers to. Members are destroyed in reverse order, so the
    // probe ends, and lets go of its port, before the simulator object is destroyed.
    ProbeDriver m_driver{m_probe};
    bool m_started = false;
};

}  // namespace

std::unique_ptr<PortRig> MakePortRig() {
    return std::make_unique<WineRig>();
}

}  // namespace mxt::testing

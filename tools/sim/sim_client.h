// Starts and drives mxt52-sim from a native test or tool.
//
//   mxt::sim::SimProcess sim;
//   ASSERT_TRUE(sim.Start({"--load", "3=128"})) << sim.Error();
//   mxt::SetPosixPortPath(7, sim.PtyPath());          // COM7 is now the simulator
//   sim.Command("fault silent");                       // "ok silent"
//   auto lines = sim.ReceivedLines();                  // what the program sent
//
// Each SimProcess runs its own simulator in a private temporary folder (log
// and control socket live there) and stops it on destruction: terminated,
// reaped, folder removed. The simulator also ends by itself when the process
// that started it dies, since it watches its stdin pipe.
#pragma once

#include <sys/types.h>

#include <cstdint>
#include <string>
#include <vector>

namespace mxt::sim {

// The simulator binary: $MXT52_SIM when set, else the one built with this tree.
std::string SimulatorBinary();

struct LogLine {
    double ms;         // CLOCK_MONOTONIC milliseconds (steady_clock's clock)
    std::string line;  // the bytes received, without the "\n"
};

class SimProcess {
public:
    SimProcess() = default;
    ~SimProcess();
    SimProcess(const SimProcess&) = delete;
    SimProcess& operator=(const SimProcess&) = delete;

    // Starts the simulator with `args` added to the private --log, --control
    // and --quiet options, and waits until it has printed its terminal path.
    // False (with Error()) when it does not come up within `timeoutMs`.
    bool Start(const std::vector<std::string>& args = {}, int timeoutMs = 10000);
    // Terminates and reaps the simulator; harmless when it is not running.
    void Stop();
    bool Running() const { return m_pid > 0; }

    // The terminal path printed at start (after "reopen", Command's reply holds the new one).
    const std::string& PtyPath() const { return m_ptyPath; }
    const std::string& LogPath() const { return m_logPath; }
    const std::string& ControlPath() const { return m_controlPath; }
    const std::string& Folder() const { return m_folder; }
    const std::string& Error() const { return m_error; }

    // Sends one control command, returns the reply line ("ok ..." / "error ...");
    // empty when there was no reply within `timeoutMs` (Error() says why).
    std::string Command(const std::string& command, int timeoutMs = 5000);
    // Command() whose reply starts with "ok".
    bool Ok(const std::string& command);

    // The log so far, parsed; malformed records are skipped.
    std::vector<LogLine> ReadLog() const;
    std::vector<std::string> ReceivedLines() const;
    // Waits until at least `count` lines were received; false on time-out.
    bool WaitForLines(size_t count, int timeoutMs) const;

private:
    pid_t m_pid = -1;
    int m_stdinPipe = -1;  // our end; closing it ends the simulator
    std::string m_folder;
    std::string m_logPath;
    std::string m_controlPath;
    std::string m_ptyPath;
    std::string m_error;
};

}  // namespace mxt::sim

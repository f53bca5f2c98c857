// Child processes of the end-to-end tests: the program under Wine (left
// running) and short driver commands (run to the end, output captured).
#pragma once

#include <sys/types.h>

#include <string>
#include <vector>

namespace mxt::e2e {

// A process that runs until it ends or the object goes (then it is killed).
class ChildProcess {
public:
    ChildProcess() = default;
    ~ChildProcess();
    ChildProcess(const ChildProcess&) = delete;
    ChildProcess& operator=(const ChildProcess&) = delete;

    // Starts argv[0] with its output thrown away. False when it cannot start.
    bool Start(const std::vector<std::string>& argv);
    // Waits for the end, at most `timeoutMs`; true when it ended.
    bool WaitExit(int timeoutMs);
    bool Running();
    int ExitStatus() const { return m_status; }
    void Kill();

private:
    pid_t m_pid = -1;
    int m_status = -1;
};

struct RunResult {
    int exitCode = -1;  // -1 when it could not start or was killed at the time-out
    std::string out;    // stdout
};

// Runs argv to its end (killed after `timeoutMs`) and captures stdout.
RunResult RunToEnd(const std::vector<std::string>& argv, int timeoutMs);

}  // namespace mxt::e2e

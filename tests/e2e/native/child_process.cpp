/*
 * Starts child processes with posix_spawn and waits for them by polling. ChildProcess keeps one
 * child at a time, discards its output and reaps it in WaitExit or Kill; a positive m_pid means
 * there is a child still to be reaped. RunToEnd is the one-shot form: it collects standard output
 * through a pipe and kills the child at the deadline.
 */
#include "child_process.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <thread>

extern char** environ;

namespace mxt::e2e {
namespace {

using Clock = std::chrono::steady_clock;

// The pointers borrow from `args`, which must outlive the result. The closing null marks the end
// of the list for posix_spawn.
std::vector<char*> Argv(const std::vector<std::string>& args) {
    std::vector<char*> argv;
    for (const std::string& a : args) {
        argv.push_back(const_cast<char*>(a.c_str()));
    }
    argv.push_back(nullptr);
    return argv;
}

// Spawns with stdout going to `outFd` (or /dev/null when -1), stdin from /dev/null.
pid_t Spawn(const std::vector<std::string>& args, int outFd) {
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
    if (outFd >= 0) {
        posix_spawn_file_actions_adddup2(&actions, outFd, STDOUT_FILENO);
    } else {
        posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
    }
    posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, "/dev/null", O_WRONLY, 0);
    pid_t pid = -1;
    std::vector<char*> argv = Argv(args);
    // posix_spawn does not search PATH, so the first argument has to be a path to the program.
    const int rc = posix_spawn(&pid, argv[0], &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    return rc == 0 ? pid : -1;
}

}  // namespace

ChildProcess::~ChildProcess() {
    Kill();
}

bool ChildProcess::Start(const std::vector<std::string>& argv) {
    Kill();
    m_status = -1;
    m_pid = Spawn(argv, -1);
    return m_pid > 0;
}

bool ChildProcess::WaitExit(int timeoutMs) {
    const auto deadline = Clock::now() + std::chrono::milliseconds(timeoutMs);
    while (m_pid > 0) {
        int status = 0;
        const pid_t done = waitpid(m_pid, &status, WNOHANG);
        if (done == m_pid) {
            // A child ended by a signal has no exit code and is recorded as -1.
            m_status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
            m_pid = -1;
            return true;
        }
        if (done < 0 || Clock::now() >= deadline) {
            return done < 0;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    return true;
}

bool ChildProcess::Running() {
    // One look without waiting; it also reaps a child that has ended and stores its status.
    return !WaitExit(0);
}

void ChildProcess::Kill() {
    // The test matters: kill with pid -1 would signal every process it may reach.
    if (m_pid > 0) {
        kill(m_pid, SIGKILL);
        int status = 0;
        // Blocks until the killed child is reaped, so no zombie is left.
        waitpid(m_pid, &status, 0);
        m_pid = -1;
    }
}

RunResult RunToEnd(const std::vector<std::string>& argv, int timeoutMs) {
    RunResult result;
    int fds[2];
    // Close-on-exec keeps both pipe ends out of the child; the copy made by dup2 as its standard
    // output does not inherit the flag.
    if (pipe2(fds, O_CLOEXEC) != 0) {
        return result;
    }
    const pid_t pid = Spawn(argv, fds[1]);
    close(fds[1]);
    if (pid <= 0) {
        close(fds[0]);
        return result;
    }
    // Read until the child has ended; a Wine service started along the way
    // may hold the pipe open longer, so the end of the pipe is not awaited.
    const auto deadline = Clock::now() + std::chrono::milliseconds(timeoutMs);
    int status = 0;
    bool ended = false;
    bool timedOut = false;
    // Non-blocking, so the read loop stops when the pipe is empty instead of hanging.
    fcntl(fds[0], F_SETFL, O_NONBLOCK);
    for (;;) {
        pollfd p{fds[0], POLLIN, 0};
        poll(&p, 1, 20);
        char buffer[4096];
        ssize_t n;
        while ((n = read(fds[0], buffer, sizeof buffer)) > 0) {
            result.out.append(buffer, static_cast<size_t>(n));
        }
        if (ended) {
            break;  // drained once more after the end
        }
        if (waitpid(pid, &status, WNOHANG) == pid) {
            // Output written between the last read and the exit is still in the pipe; one more
            // pass collects it.
            ended = true;
            continue;
        }
        if (Clock::now() >= deadline) {
            timedOut = true;
            kill(pid, SIGKILL);
            waitpid(pid, &status, 0);
            break;
        }
    }
    close(fds[0]);
    // Timeout and death by signal both give -1; the output read so far is kept.
    result.exitCode = (!timedOut && WIFEXITED(status)) ? WEXITSTATUS(status) : -1;
    return result;
}

}  // namespace mxt::e2e

/*
 * Spawns the simulator with pipes on its stdin and stdout, takes the terminal path from its first
 * output line, and then talks to it through two files in a temporary folder: a control socket for
 * commands and a log for what it received. Start fills the process id, the stdin pipe and the
 * paths that the other methods use, and Stop releases them; Start's own failures also end in Stop,
 * so a half-made start leaves nothing running. Log reading needs no exchange with the process, as
 * it parses the file afresh on each call.
 */
#include "sim_client.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <stdlib.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <fstream>
#include <iterator>

#include "sim_log_format.h"

// POSIX leaves it to the program to declare this; it is passed on so the simulator gets our
// environment.
extern char** environ;

namespace mxt::sim {

namespace {

// Owns one descriptor.
class Fd {
public:
    explicit Fd(int fd = -1) : m_fd(fd) {}
    ~Fd() { Reset(); }
    Fd(const Fd&) = delete;
    Fd& operator=(const Fd&) = delete;
    int Get() const { return m_fd; }
    // Closes the old descriptor before taking the new one; a negative value means that none is
    // held.
    void Reset(int fd = -1) {
        if (m_fd >= 0) {
            ::close(m_fd);
        }
        m_fd = fd;
    }
    // Gives up ownership without closing, so the caller must close the descriptor from here on.
    int Release() {
        const int fd = m_fd;
        m_fd = -1;
        return fd;
    }

private:
    int m_fd;
};

double Now() {
    return MonotonicMs();
}

void Nap(int ms) {
    timespec pause{ms / 1000, static_cast<long>(ms % 1000) * 1000000L};
    // nanosleep stores the time still to go in its second argument, so after a signal the loop
    // sleeps only the rest.
    while (::nanosleep(&pause, &pause) != 0 && errno == EINTR) {
    }
}

// Reads one "\n"-terminated line from `fd` within `timeoutMs`.
bool ReadLineFrom(int fd, int timeoutMs, std::string& line, std::string& error) {
    line.clear();
    // A fixed deadline, so bytes trickling in or repeated signals cannot stretch the total wait.
    const double deadline = Now() + timeoutMs;
    for (;;) {
        const double left = deadline - Now();
        if (left <= 0) {
            error = "no reply in time";
            return false;
        }
        pollfd p{fd, POLLIN, 0};
        // The cast cuts off the fraction; adding one keeps the last part of a millisecond from
        // becoming a zero time-out and a busy loop. With 0.4 ms left, poll waits 1 ms.
        const int ready = ::poll(&p, 1, static_cast<int>(left) + 1);
        if (ready < 0 && errno == EINTR) {
            continue;
        }
        if (ready <= 0) {
            continue;  // the deadline check above ends it
        }
        char c;
        // One byte at a time, so nothing beyond the newline is taken from the descriptor.
        const ssize_t got = ::read(fd, &c, 1);
        if (got < 0 && (errno == EINTR || errno == EAGAIN)) {
            continue;
        }
        if (got <= 0) {
            error = "closed before a full line";
            return false;
        }
        if (c == '\n') {
            return true;
        }
        line += c;
    }
}

}  // namespace

std::string SimulatorBinary() {
    // A variable that is set but empty counts as unset.
    if (const char* path = std::getenv("MXT52_SIM"); path != nullptr && *path != '\0') {
        return path;
    }
    return MXT52_SIM_PATH;
}

SimProcess::~SimProcess() {
    Stop();
}

bool SimProcess::Start(const std::vector<std::string>& args, int timeoutMs) {
    Stop();
    m_error.clear();
    // A writable array, because mkdtemp replaces the X characters in place with the name it chose.
    char folder[] = "/tmp/mxt52-sim-XXXXXX";
    if (::mkdtemp(folder) == nullptr) {
        m_error = std::string("mkdtemp: ") + std::strerror(errno);
        return false;
    }
    m_folder = folder;
    m_logPath = m_folder + "/received.log";
    m_controlPath = m_folder + "/control.sock";

    int toChild[2];
    int fromChild[2];
    // Close-on-exec keeps the child from inheriting our end of its stdin pipe; holding that end
    // itself, it would never see end of file. The copies made by dup2 below do not carry the flag,
    // so stdin and stdout survive the exec.
    if (::pipe2(toChild, O_CLOEXEC) != 0) {
        m_error = std::string("pipe: ") + std::strerror(errno);
        Stop();
        return false;
    }
    Fd childIn(toChild[0]);
    Fd ourIn(toChild[1]);
    if (::pipe2(fromChild, O_CLOEXEC) != 0) {
        m_error = std::string("pipe: ") + std::strerror(errno);
        Stop();
        return false;
    }
    Fd ourOut(fromChild[0]);
    Fd childOut(fromChild[1]);

    std::vector<std::string> argv = {SimulatorBinary(), "--log",   m_logPath,       "--control",
                                     m_controlPath,     "--quiet", "--exit-on-eof", "--no-stdin"};
    argv.insert(argv.end(), args.begin(), args.end());
    // Pointers into the strings of argv, which must not change or grow until the spawn is done.
    // The closing null ends the list.
    std::vector<char*> cargv;
    for (std::string& a : argv) {
        cargv.push_back(a.data());
    }
    cargv.push_back(nullptr);

    posix_spawn_file_actions_t actions;
    ::posix_spawn_file_actions_init(&actions);
    ::posix_spawn_file_actions_adddup2(&actions, childIn.Get(), STDIN_FILENO);
    ::posix_spawn_file_actions_adddup2(&actions, childOut.Get(), STDOUT_FILENO);
    pid_t pid = -1;
    const int spawned = ::posix_spawn(&pid, cargv[0], &actions, nullptr, cargv.data(), environ);
    ::posix_spawn_file_actions_destroy(&actions);
    // posix_spawn returns the error number itself rather than setting errno.
    if (spawned != 0) {
        m_error = "cannot start " + argv[0] + ": " + std::strerror(spawned);
        Stop();
        return false;
    }
    m_pid = pid;
    // From here the member owns the pipe; left with the local, it would be closed on return and
    // the simulator would see end of file.
    m_stdinPipe = ourIn.Release();
    childIn.Reset();
    childOut.Reset();  // so that a dying child gives us end of file

    std::string first;
    std::string error;
    if (!ReadLineFrom(ourOut.Get(), timeoutMs, first, error) || first.empty()) {
        m_error = "simulator did not come up: " + error;
        Stop();
        return false;
    }
    m_ptyPath = first;
    return true;
}

void SimProcess::Stop() {
    // Each part is checked and then reset on its own, so this works after a partial start and when
    // called twice.
    if (m_stdinPipe >= 0) {
        ::close(m_stdinPipe);
        m_stdinPipe = -1;
    }
    if (m_pid > 0) {
        ::kill(m_pid, SIGTERM);
        // A clean end removes its socket and link; give it a moment, then insist.
        const double deadline = Now() + 3000;
        int status = 0;
        // Zero means the child is still running; any other result ends the wait, including the one
        // that reaps it.
        while (::waitpid(m_pid, &status, WNOHANG) == 0) {
            if (Now() > deadline) {
                ::kill(m_pid, SIGKILL);
                ::waitpid(m_pid, &status, 0);
                break;
            }
            Nap(2);
        }
        m_pid = -1;
    }
    // The files go first, since rmdir removes only an empty folder.
    if (!m_folder.empty()) {
        ::unlink(m_logPath.c_str());
        ::unlink(m_controlPath.c_str());
        ::rmdir(m_folder.c_str());
        m_folder.clear();
    }
    m_ptyPath.clear();
}

// Opens a new connection for each command, so no state is carried from one command to the next on
// our side.
std::string SimProcess::Command(const std::string& command, int timeoutMs) {
    if (m_pid <= 0) {
        m_error = "simulator not running";
        return {};
    }
    Fd sock(::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0));
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    // The address was zeroed and the last byte is left out of the copy, so the path always ends in
    // a zero.
    std::strncpy(address.sun_path, m_controlPath.c_str(), sizeof address.sun_path - 1);
    if (sock.Get() < 0 ||
        ::connect(sock.Get(), reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) {
        m_error = std::string("control connect: ") + std::strerror(errno);
        return {};
    }
    const std::string line = command + "\n";
    // With MSG_NOSIGNAL a simulator that has closed the socket gives an error here instead of a
    // SIGPIPE that would end the caller.
    if (::send(sock.Get(), line.data(), line.size(), MSG_NOSIGNAL) !=
        static_cast<ssize_t>(line.size())) {
        m_error = std::string("control send: ") + std::strerror(errno);
        return {};
    }
    std::string reply;
    if (!ReadLineFrom(sock.Get(), timeoutMs, reply, m_error)) {
        return {};
    }
    return reply;
}

bool SimProcess::Ok(const std::string& command) {
    const std::string reply = Command(command);
    // Searching backwards from position 0 can match only at the start, which makes this a prefix
    // test.
    if (reply.rfind("ok", 0) != 0) {
        m_error = "\"" + command + "\" -> \"" + reply + "\" " + m_error;
        return false;
    }
    return true;
}

std::vector<LogLine> SimProcess::ReadLog() const {
    std::vector<LogLine> lines;
    std::ifstream in(m_logPath, std::ios::binary);
    const std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    size_t begin = 0;
    size_t end;
    // A record still being written has no newline yet: it is left for later.
    while ((end = text.find('\n', begin)) != std::string::npos) {
        LogLine parsed{};
        if (ParseLogRecord(text.substr(begin, end - begin), parsed.ms, parsed.line)) {
            lines.push_back(parsed);
        }
        begin = end + 1;
    }
    return lines;
}

std::vector<std::string> SimProcess::ReceivedLines() const {
    std::vector<std::string> lines;
    for (const LogLine& l : ReadLog()) {
        lines.push_back(l.line);
    }
    return lines;
}

bool SimProcess::WaitForLines(size_t count, int timeoutMs) const {
    const double deadline = Now() + timeoutMs;
    for (;;) {
        // The log is looked at before the clock, so even a time-out of 0 gets one check.
        if (ReadLog().size() >= count) {
            return true;
        }
        if (Now() > deadline) {
            return false;
        }
        Nap(2);
    }
}

}  // namespace mxt::sim

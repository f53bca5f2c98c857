/*
 * Runs the simulator as a single-threaded poll loop over the pseudo-terminal, stdin, the control
 * socket with its clients, and a pipe that signals write to. A line from the terminal goes through
 * HandleLine to the device, and its reply waits in m_later until due, then moves to m_output and
 * out through FlushToLine. Control lines go through Command, which answers those about the
 * terminal or the process and passes the others to the device. InstallSignalHandlers and then
 * Start must succeed before Run.
 */
#include "sim_server.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstring>

#include "sim_log_format.h"

namespace mxt::sim {

namespace {

// A line longer than this without a newline is handled as if it had one,
// so a runaway sender cannot grow the simulator without bound.
constexpr size_t kMaxLine = 4096;
// Connections beyond this number get an error line and are closed at once.
constexpr size_t kMaxClients = 16;
// Limits the unfinished text left after complete lines are taken: a socket client over it is
// dropped, while for stdin the text is discarded.
constexpr size_t kMaxCommand = 4096;
// Output the terminal does not take (nobody reads the port) is capped.
constexpr size_t kMaxOutput = 1 << 20;
// The babble fault: this many bytes every this many ms, faster than a reader
// that takes one byte per millisecond.
constexpr size_t kBabbleBurst = 32;
// Also the poll timeout while the fault is on. 32 bytes every 2 ms come to at most 16 bytes per
// millisecond.
constexpr int kBabbleEveryMs = 2;

// The handler writes to end 1 and Run polls end 0, which turns a signal into an ordinary event of
// the loop. It is global because a signal handler gets no pointer to the server.
int g_signalPipe[2] = {-1, -1};

// Does only what a signal handler may do: write is async-signal-safe, stdio is not. errno is
// restored because the signal can land between a failed call and the check of its errno. A failed
// write on a full pipe loses nothing, as a byte is already waiting there.
void OnSignal(int) {
    const int saved = errno;
    const char byte = 's';
    [[maybe_unused]] const ssize_t ignored = ::write(g_signalPipe[1], &byte, 1);
    errno = saved;
}

// The client sockets are non-blocking, so a client that does not read its replies ends in EAGAIN
// and false, and one slow client cannot stall the loop. Part of the text may have been sent by
// then. MSG_NOSIGNAL turns a closed peer into an error return instead of SIGPIPE.
bool SendAll(int fd, const std::string& text) {
    size_t sent = 0;
    while (sent < text.size()) {
        const ssize_t done = ::send(fd, text.data() + sent, text.size() - sent, MSG_NOSIGNAL);
        if (done < 0 && errno == EINTR) {
            continue;
        }
        if (done <= 0) {
            return false;
        }
        sent += static_cast<size_t>(done);
    }
    return true;
}

// Splits complete lines off `buffer`; returns them without "\n".
std::vector<std::string> TakeLines(std::string& buffer) {
    std::vector<std::string> lines;
    size_t newline;
    // Text after the last newline stays in the buffer for the next read: "ping\nsta" yields "ping"
    // and keeps "sta".
    while ((newline = buffer.find('\n')) != std::string::npos) {
        lines.push_back(buffer.substr(0, newline));
        buffer.erase(0, newline + 1);
    }
    return lines;
}

}  // namespace

bool InstallSignalHandlers(std::string& error) {
    // The pipe has to exist before the handlers are installed, since a signal may arrive right
    // after. Non-blocking keeps the handler from hanging on a full pipe.
    if (::pipe2(g_signalPipe, O_CLOEXEC | O_NONBLOCK) != 0) {
        error = std::string("pipe: ") + std::strerror(errno);
        return false;
    }
    struct sigaction action {};
    action.sa_handler = OnSignal;
    sigemptyset(&action.sa_mask);
    for (const int sig : {SIGINT, SIGTERM, SIGHUP}) {
        ::sigaction(sig, &action, nullptr);
    }
    ::signal(SIGPIPE, SIG_IGN);
    return true;
}

// The device is taken by value, so the server works on its own copy with the settings from the
// command line, and later changes to the caller's object have no effect here.
SimServer::SimServer(Options options, SimDevice device)
    : m_options(std::move(options)), m_device(std::move(device)) {}

SimServer::~SimServer() {
    for (const Client& c : m_clients) {
        ::close(c.fd);
    }
    if (m_listen >= 0) {
        ::close(m_listen);
        ::unlink(m_options.control.c_str());
    }
    // The link has to go while the terminal is still open, because it is removed only if it points
    // at the current slave path.
    if (!m_options.link.empty() && m_pty.IsOpen()) {
        RemoveSymlinkTo(m_options.link, m_pty.SlavePath());
    }
    if (m_log != nullptr) {
        std::fclose(m_log);
    }
}

bool SimServer::OpenLine(std::string& error) {
    if (!m_pty.Create(error)) {
        return false;
    }
    if (!m_options.link.empty() && !ReplaceSymlink(m_options.link, m_pty.SlavePath(), error)) {
        // The terminal is given up when the link fails, so the caller gets both or neither.
        m_pty.Close();
        return false;
    }
    return true;
}

void SimServer::HangUp() {
    if (!m_options.link.empty() && m_pty.IsOpen()) {
        // A dangling link could come to name somebody else's terminal.
        RemoveSymlinkTo(m_options.link, m_pty.SlavePath());
    }
    m_pty.Close();
    // Half a line and unsent replies belong to the old terminal; kept, they would turn up on the
    // one "reopen" creates. The device itself is not reset: outlets, faults and queued replies
    // survive.
    m_lineInput.clear();
    m_later.clear();
    m_output.clear();
}

// The log and the control socket come before the terminal, and the path is printed last, so
// whoever reads it finds everything in place. After a failure the destructor releases what was
// already opened.
bool SimServer::Start(std::string& error) {
    if (!m_options.logPath.empty()) {
        m_log = std::fopen(m_options.logPath.c_str(), "ae");
        if (m_log == nullptr) {
            error = "cannot open log " + m_options.logPath + ": " + std::strerror(errno);
            return false;
        }
    }
    if (!m_options.control.empty()) {
        sockaddr_un address{};
        address.sun_family = AF_UNIX;
        // The copy includes the terminating zero, so a path exactly as long as sun_path does not
        // fit either.
        if (m_options.control.size() >= sizeof address.sun_path) {
            error = "control socket path too long: " + m_options.control;
            return false;
        }
        std::memcpy(address.sun_path, m_options.control.c_str(), m_options.control.size() + 1);
        struct stat info {};
        // Only a socket is removed. lstat does not follow a symlink, so a link or a regular file
        // at this path stays, and bind then fails with an error.
        if (::lstat(m_options.control.c_str(), &info) == 0 && S_ISSOCK(info.st_mode)) {
            ::unlink(m_options.control.c_str());  // left by an earlier run
        }
        m_listen = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
        if (m_listen < 0 ||
            ::bind(m_listen, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
            ::listen(m_listen, 8) != 0) {
            // The message is built before the close below, which could overwrite errno.
            error = "control socket " + m_options.control + ": " + std::strerror(errno);
            if (m_listen >= 0) {
                ::close(m_listen);
                // Keeps the destructor from closing the same descriptor number again.
                m_listen = -1;
            }
            return false;
        }
    }
    if (!OpenLine(error)) {
        return false;
    }
    // Stdin is watched for either reason; with --no-stdin and --exit-on-eof its text is read and
    // thrown away.
    m_stdinOpen = m_options.stdinCommands || m_options.exitOnEof;
    // The first stdout line is the contract with whoever started us: ready.
    std::printf("%s\n", m_pty.SlavePath().c_str());
    // Stdout is fully buffered when it is a pipe, so without the flush the starter could wait for
    // the path for good.
    std::fflush(stdout);
    if (!m_options.quiet) {
        std::fprintf(stderr, "mxt52-sim: MXT-52 on %s%s%s\n", m_pty.SlavePath().c_str(),
                     m_options.link.empty() ? "" : ", link ", m_options.link.c_str());
    }
    return true;
}

void SimServer::HandleLine(const std::string& line) {
    const double now = MonotonicMs();
    ++m_received;
    if (m_log != nullptr) {
        // Logged before the device sees the line, so commands met by silence or a hang-up are
        // recorded too. The flush lets a test read the record while the simulator runs.
        std::fprintf(m_log, "%s\n", FormatLogRecord(now, line).c_str());
        std::fflush(m_log);
    }
    // Noise only ever falls between commands: a new command cancels it.
    m_later.erase(
        std::remove_if(m_later.begin(), m_later.end(), [](const Scheduled& s) { return s.noise; }),
        m_later.end());
    const Response response = m_device.Respond(line);
    if (response.hangup) {
        if (!m_options.quiet) {
            std::fprintf(stderr, "mxt52-sim: hanging up\n");
        }
        HangUp();
        return;
    }
    if (response.bytes.empty()) {
        return;
    }
    // Replies leave in the order the commands came, whatever the delays.
    double due = now + response.delayMs;
    // The noise is gone, so the last entry is the latest reply. Say a slow reply is due at 2500
    // and the fault is then cleared: a command at 1100 is also answered at 2500, not before it.
    // Due times therefore never decrease, and FlushToLine need only look at the front.
    if (!m_later.empty()) {
        due = std::max(due, m_later.back().due);
    }
    m_later.push_back({due, response.bytes, false});
    // Reached only when there is a reply, so a command without one brings no noise. With the
    // default 20 ms, a reply due at 1000 is followed by noise at 1020.
    if ((m_device.Faults() & kFaultNoise) != 0) {
        m_later.push_back({due + m_device.NoiseDelayMs(), m_device.NoiseBytes(), true});
    }
}

void SimServer::ReadFromLine() {
    char buffer[4096];
    for (;;) {
        const ssize_t got = ::read(m_pty.Master(), buffer, sizeof buffer);
        if (got > 0) {
            // HandleLine may hang up in the middle of the buffer, so the terminal is checked for
            // each byte; what follows the command that hung up is dropped.
            for (ssize_t i = 0; i < got && m_pty.IsOpen(); ++i) {
                if (buffer[i] == '\n') {
                    const std::string line = m_lineInput;
                    m_lineInput.clear();
                    HandleLine(line);
                } else {
                    m_lineInput += buffer[i];
                    // A 5000-byte line is thus handled as two, one of 4096 bytes and one of 904.
                    if (m_lineInput.size() >= kMaxLine) {
                        const std::string line = m_lineInput;
                        m_lineInput.clear();
                        HandleLine(line);
                    }
                }
            }
            if (!m_pty.IsOpen()) {
                return;
            }
            continue;
        }
        if (got < 0 && errno == EINTR) {
            continue;
        }
        if (got < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) {
            return;
        }
        // We hold the slave ourselves, so this should not happen; rather than
        // spin on a broken terminal, drop it.
        std::fprintf(stderr, "mxt52-sim: terminal read failed (%s); line closed\n",
                     got < 0 ? std::strerror(errno) : "end of file");
        HangUp();
        return;
    }
}

void SimServer::FlushToLine() {
    const double now = MonotonicMs();
    // One burst per call at most: time missed while the loop was busy is not made up. The burst is
    // queued before the replies that are due, so these arrive in the middle of the stream.
    if ((m_device.Faults() & kFaultBabble) != 0 && m_pty.IsOpen() && now >= m_nextBabble) {
        m_output.append(kBabbleBurst, 'Z');
        m_nextBabble = now + kBabbleEveryMs;
    }
    while (!m_later.empty() && m_later.front().due <= now) {
        m_output += m_later.front().bytes;
        m_later.pop_front();
    }
    // The oldest bytes go first, so a reader that comes late finds the most recent output.
    if (m_output.size() > kMaxOutput) {
        m_output.erase(0, m_output.size() - kMaxOutput);
    }
    while (!m_output.empty() && m_pty.IsOpen()) {
        const ssize_t done = ::write(m_pty.Master(), m_output.data(), m_output.size());
        if (done > 0) {
            m_output.erase(0, static_cast<size_t>(done));
            continue;
        }
        if (done < 0 && errno == EINTR) {
            continue;
        }
        // After a real error the output is discarded, otherwise Run would keep asking for POLLOUT
        // and retry the same write. When the terminal is merely full, the rest stays for the next
        // round.
        if (done < 0 && errno != EAGAIN && errno != EWOULDBLOCK) {
            m_output.clear();
        }
        return;
    }
}

// A negative timeout lets poll sleep until a descriptor is ready. Rounding up matters: a wait of
// 0.3 ms cut to 0 would spin until the reply is due, while 1 wakes just after.
int SimServer::PollTimeoutMs() const {
    if ((m_device.Faults() & kFaultBabble) != 0 && m_pty.IsOpen()) {
        return kBabbleEveryMs;
    }
    if (m_later.empty()) {
        return -1;
    }
    const double wait = m_later.front().due - MonotonicMs();
    return wait <= 0 ? 0 : static_cast<int>(std::ceil(wait));
}

// Returns one reply without its newline, which the callers add. Leading blanks go, but those
// behind the verb stay, since Control and "send" treat them as part of the text.
std::string SimServer::Command(const std::string& raw) {
    std::string line = raw;
    if (!line.empty() && line.back() == '\r') {
        line.pop_back();
    }
    const size_t start = line.find_first_not_of(" \t");
    if (start == std::string::npos) {
        return "error empty command";
    }
    line.erase(0, start);
    const std::string verb = line.substr(0, line.find_first_of(" \t"));
    if (verb == "ping") {
        return "ok";
    }
    if (verb == "quit") {
        // Only sets the flag; the loop tests it at the next round, so the "ok" still reaches the
        // one who asked.
        m_quit = true;
        return "ok";
    }
    if (verb == "help") {
        return "ok load N V | outlet N on|off | fault LIST|none | delay MS | identity TEXT | "
               "noise TEXT | noise-delay MS | long-length N | next BYTES | late MS | send BYTES | "
               "state | "
               "path | hangup | reopen | ping | quit";
    }
    if (verb == "path") {
        return m_pty.IsOpen() ? "ok " + m_pty.SlavePath() : "error hung up";
    }
    if (verb == "hangup") {
        HangUp();
        return "ok";
    }
    if (verb == "reopen") {
        // The old terminal goes first, so a failure leaves the line closed, and "reopen" can be
        // tried again.
        HangUp();
        std::string error;
        if (!OpenLine(error)) {
            return "error " + error;
        }
        return "ok " + m_pty.SlavePath();
    }
    if (verb == "send") {
        // Unsolicited bytes, at once (log escapes: "send 7F\\n").
        std::string bytes;
        // The size test refuses a missing argument and keeps substr within the line. In "send 7F"
        // the verb has 4 characters and the bytes start at position 5.
        if (line.size() <= verb.size() + 1 || !UnescapeBytes(line.substr(verb.size() + 1), bytes)) {
            return "error usage: send ESCAPED-BYTES";
        }
        if (!m_pty.IsOpen()) {
            return "error hung up";
        }
        // Goes straight to the output, ahead of replies still waiting in m_later.
        m_output += bytes;
        return "ok";
    }
    if (verb == "state") {
        return "ok " + m_device.State() + " path=" + (m_pty.IsOpen() ? m_pty.SlavePath() : "-") +
               " received=" + std::to_string(m_received);
    }
    return m_device.Control(line);
}

void SimServer::AcceptClient() {
    // Takes all waiting connections; the listening socket is non-blocking, so accept4 fails when
    // none is left and the loop ends.
    for (;;) {
        const int fd = ::accept4(m_listen, nullptr, nullptr, SOCK_CLOEXEC | SOCK_NONBLOCK);
        if (fd < 0) {
            return;
        }
        if (m_clients.size() >= kMaxClients) {
            SendAll(fd, "error too many control connections\n");
            ::close(fd);
            continue;
        }
        m_clients.push_back({fd, {}});
    }
}

void SimServer::ReadClient(size_t index) {
    // The reference holds because nothing before the erase at the end, Command included, changes
    // m_clients.
    Client& client = m_clients[index];
    char buffer[1024];
    bool drop = false;
    for (;;) {
        const ssize_t got = ::recv(client.fd, buffer, sizeof buffer, 0);
        if (got > 0) {
            client.input.append(buffer, static_cast<size_t>(got));
            continue;
        }
        if (got < 0 && errno == EINTR) {
            continue;
        }
        // An end of file also drops the client, but only after the lines below are answered, so a
        // client may send its commands, shut its sending side and still read the replies.
        drop = !(got < 0 && (errno == EAGAIN || errno == EWOULDBLOCK));
        break;
    }
    for (const std::string& line : TakeLines(client.input)) {
        if (!SendAll(client.fd, Command(line) + "\n")) {
            drop = true;
            break;
        }
    }
    if (client.input.size() > kMaxCommand) {
        SendAll(client.fd, "error command too long\n");
        drop = true;
    }
    if (drop) {
        ::close(client.fd);
        m_clients.erase(m_clients.begin() + static_cast<std::ptrdiff_t>(index));
    }
}

void SimServer::ReadStdin() {
    char buffer[1024];
    // One read per call: stdin may be blocking, and a second read without a new poll could stop
    // the whole loop.
    const ssize_t got = ::read(STDIN_FILENO, buffer, sizeof buffer);
    if (got < 0 && (errno == EINTR || errno == EAGAIN)) {
        return;
    }
    if (got <= 0) {
        // An ended stdin stays ready for ever, so it must leave the poll set or the loop would
        // spin.
        m_stdinOpen = false;
        if (m_options.exitOnEof) {
            m_quit = true;
        }
        return;
    }
    if (!m_options.stdinCommands) {
        return;  // only watched for its end
    }
    m_stdinInput.append(buffer, static_cast<size_t>(got));
    for (const std::string& line : TakeLines(m_stdinInput)) {
        if (line.find_first_not_of(" \t\r") == std::string::npos) {
            continue;
        }
        std::printf("%s\n", Command(line).c_str());
        std::fflush(stdout);
    }
    if (m_stdinInput.size() > kMaxCommand) {
        m_stdinInput.clear();
    }
}

int SimServer::Run() {
    while (!m_quit) {
        // Comes before the poll set is built, so that POLLOUT is asked for only when output is
        // left over and the timeout counts from what is still queued.
        FlushToLine();
        std::vector<pollfd> fds;
        fds.push_back({g_signalPipe[0], POLLIN, 0});
        // Each index is noted before its optional entry is added. Without that entry it names the
        // next one's slot, so the checks after poll repeat the same condition.
        const size_t lineIndex = fds.size();
        if (m_pty.IsOpen()) {
            // A terminal is usually writable, so asking for POLLOUT with nothing to send would
            // make poll return at once every time.
            fds.push_back(
                {m_pty.Master(), static_cast<short>(POLLIN | (m_output.empty() ? 0 : POLLOUT)), 0});
        }
        const size_t stdinIndex = fds.size();
        if (m_stdinOpen) {
            fds.push_back({STDIN_FILENO, POLLIN, 0});
        }
        const size_t listenIndex = fds.size();
        if (m_listen >= 0) {
            fds.push_back({m_listen, POLLIN, 0});
        }
        const size_t clientIndex = fds.size();
        for (const Client& c : m_clients) {
            fds.push_back({c.fd, POLLIN, 0});
        }
        const int ready = ::poll(fds.data(), fds.size(), PollTimeoutMs());
        if (ready < 0 && errno != EINTR) {
            std::fprintf(stderr, "mxt52-sim: poll: %s\n", std::strerror(errno));
            return 1;
        }
        // A timeout means queued output has come due, and the next round sends it. After an
        // interrupting signal the next poll finds the byte in the pipe.
        if (ready <= 0) {
            continue;
        }
        if (fds[0].revents != 0) {
            break;  // a signal asked us to end
        }
        if (m_pty.IsOpen() && (fds[lineIndex].revents & (POLLIN | POLLERR | POLLHUP)) != 0) {
            ReadFromLine();
        }
        if (m_stdinOpen && fds[stdinIndex].revents != 0) {
            ReadStdin();
        }
        if (m_listen >= 0 && (fds[listenIndex].revents & POLLIN) != 0) {
            AcceptClient();
        }
        // Backwards, so that dropping a client does not shift the unvisited.
        const size_t polledClients = fds.size() - clientIndex;
        // The count comes from the poll set because AcceptClient may just have appended clients
        // that have no entry in it.
        for (size_t i = polledClients; i-- > 0;) {
            if (fds[clientIndex + i].revents != 0) {
                ReadClient(i);
            }
        }
    }
    // Sends what is due by now; replies scheduled for later are dropped.
    FlushToLine();
    return 0;
}

}  // namespace mxt::sim

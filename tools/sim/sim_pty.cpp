/*
 * Creates and tears down the pseudo-terminal and the symlink that names it. Create opens the
 * master, then the slave, makes the pair raw and the master non-blocking, and starts the keeper
 * last; a failure on the way goes through Close, which copes with a half-built state. The keeper
 * is a forked child tied to the simulator by a pipe, and it ends when the pipe's write end closes.
 */
#include "sim_pty.h"

#include <fcntl.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/ioctl.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <vector>

namespace mxt::sim {

namespace {

std::string Describe(const char* what) {
    return std::string(what) + ": " + std::strerror(errno);
}

}  // namespace

bool PseudoTerminal::Create(std::string& error) {
    Close();
    m_master = ::posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC);
    if (m_master < 0) {
        // The message is built before Close runs, because Close makes system calls that can
        // overwrite errno.
        error = Describe("posix_openpt");
        return false;
    }
    char name[128];
    if (::grantpt(m_master) != 0 || ::unlockpt(m_master) != 0 ||
        ::ptsname_r(m_master, name, sizeof name) != 0) {
        error = Describe("pseudo-terminal set-up");
        Close();
        return false;
    }
    m_slavePath = name;
    m_slave = ::open(name, O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
    if (m_slave < 0) {
        error = Describe("open slave");
        Close();
        return false;
    }
    // Raw from the start: with the default line discipline the slave would
    // echo every reply back to us and turn "\n" into "\r\n".
    termios tio{};
    if (::tcgetattr(m_slave, &tio) == 0) {
        ::cfmakeraw(&tio);
        tio.c_cflag |= CLOCAL | CREAD;
        tio.c_cc[VMIN] = 0;
        tio.c_cc[VTIME] = 0;
        ::cfsetispeed(&tio, B115200);
        ::cfsetospeed(&tio, B115200);
        ::tcsetattr(m_slave, TCSANOW, &tio);
    }
    // The server reads the master until it would block, all in one thread, so a blocking master
    // would stop its whole loop.
    const int flags = ::fcntl(m_master, F_GETFL);
    if (flags < 0 || ::fcntl(m_master, F_SETFL, flags | O_NONBLOCK) != 0) {
        error = Describe("non-blocking master");
        Close();
        return false;
    }
    if (!StartKeeper(error)) {
        Close();
        return false;
    }
    return true;
}

bool PseudoTerminal::StartKeeper(std::string& error) {
    int stopPipe[2];
    int readyPipe[2];
    if (::pipe2(stopPipe, O_CLOEXEC) != 0) {
        error = Describe("pipe");
        return false;
    }
    if (::pipe2(readyPipe, O_CLOEXEC) != 0) {
        error = Describe("pipe");
        ::close(stopPipe[0]);
        ::close(stopPipe[1]);
        return false;
    }
    const pid_t pid = ::fork();
    if (pid < 0) {
        error = Describe("fork");
        for (const int fd : {stopPipe[0], stopPipe[1], readyPipe[0], readyPipe[1]}) {
            ::close(fd);
        }
        return false;
    }
    if (pid == 0) {
        // The keeper: nothing of the simulator's stays open here (a copy of
        // the master would keep the line from ever hanging up).
        const int stop = ::dup2(stopPipe[0], 3);
        const int ready = ::dup2(readyPipe[1], 4);
        const int null = ::open("/dev/null", O_RDWR | O_CLOEXEC);
        ::dup2(null, STDIN_FILENO);
        ::dup2(null, STDOUT_FILENO);
        ::close_range(5, ~0u, 0);
        ::signal(SIGHUP, SIG_IGN);
        ::signal(SIGINT, SIG_IGN);
        ::setsid();
        // TIOCSCTTY needs a session leader without a terminal, which setsid has just made of this
        // process. SIGHUP is ignored because the hang-up of this very terminal would send it here.
        const int slave = ::open(m_slavePath.c_str(), O_RDWR | O_NOCTTY);
        if (slave < 0 || ::ioctl(slave, TIOCSCTTY, 0) != 0) {
            std::fprintf(stderr, "mxt52-sim: cannot hold %s as a controlling terminal: %s\n",
                         m_slavePath.c_str(), std::strerror(errno));
        }
        [[maybe_unused]] const ssize_t told = ::write(ready, "k", 1);
        ::close(ready);
        for (;;) {
            char byte;
            const ssize_t got = ::read(stop, &byte, 1);
            // A result of 0 means the simulator has closed its end or died. _exit skips the exit
            // handlers and stdio buffers copied from the parent.
            if (got == 0 || (got < 0 && errno != EINTR)) {
                ::_exit(0);
            }
        }
    }
    ::close(stopPipe[0]);
    ::close(readyPipe[1]);
    // Stored before the wait, so that Close can end and reap the keeper even if it never reports.
    m_keeperPipe = stopPipe[1];
    m_keeperPid = pid;
    // The terminal is offered to the program only once the keeper holds it.
    char byte;
    ssize_t got;
    // The parent has closed its own write end, so a keeper that dies early gives end of file here,
    // not an endless wait.
    while ((got = ::read(readyPipe[0], &byte, 1)) < 0 && errno == EINTR) {
    }
    ::close(readyPipe[0]);
    if (got != 1) {
        error = "terminal keeper did not start";
        return false;
    }
    return true;
}

// The pipe has to close before waitpid, or both processes would wait for each other. Each member
// is reset, so a second call does nothing. The path is cleared as well; callers that need it must
// use it first.
void PseudoTerminal::Close() {
    if (m_slave >= 0) {
        ::close(m_slave);
        m_slave = -1;
    }
    if (m_master >= 0) {
        ::close(m_master);
        m_master = -1;
    }
    if (m_keeperPipe >= 0) {
        ::close(m_keeperPipe);
        m_keeperPipe = -1;
    }
    if (m_keeperPid > 0) {
        int status = 0;
        while (::waitpid(m_keeperPid, &status, 0) < 0 && errno == EINTR) {
        }
        m_keeperPid = -1;
    }
    m_slavePath.clear();
}

bool ReplaceSymlink(const std::string& link, const std::string& target, std::string& error) {
    // symlink cannot overwrite, but rename can, in one step. The temporary name lies beside the
    // link, such as "port.new4711", so the rename stays within one directory.
    const std::string temporary = link + ".new" + std::to_string(::getpid());
    ::unlink(temporary.c_str());
    if (::symlink(target.c_str(), temporary.c_str()) != 0) {
        error = Describe(("symlink " + temporary).c_str());
        return false;
    }
    if (::rename(temporary.c_str(), link.c_str()) != 0) {
        error = Describe(("rename to " + link).c_str());
        ::unlink(temporary.c_str());
        return false;
    }
    return true;
}

void RemoveSymlinkTo(const std::string& link, const std::string& target) {
    std::vector<char> buffer(4096);
    // readlink adds no final NUL, so the length delimits the text. It fails on anything but a
    // symlink, which is then left in place.
    const ssize_t length = ::readlink(link.c_str(), buffer.data(), buffer.size());
    if (length > 0 && std::string(buffer.data(), static_cast<size_t>(length)) == target) {
        ::unlink(link.c_str());
    }
}

}  // namespace mxt::sim

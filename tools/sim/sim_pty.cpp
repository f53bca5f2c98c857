#include "sim_pty.h"

#include <fcntl.h>
#include <stdlib.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>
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
    const int flags = ::fcntl(m_master, F_GETFL);
    if (flags < 0 || ::fcntl(m_master, F_SETFL, flags | O_NONBLOCK) != 0) {
        error = Describe("non-blocking master");
        Close();
        return false;
    }
    return true;
}

void PseudoTerminal::Close() {
    if (m_slave >= 0) {
        ::close(m_slave);
        m_slave = -1;
    }
    if (m_master >= 0) {
        ::close(m_master);
        m_master = -1;
    }
    m_slavePath.clear();
}

bool ReplaceSymlink(const std::string& link, const std::string& target, std::string& error) {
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
    const ssize_t length = ::readlink(link.c_str(), buffer.data(), buffer.size());
    if (length > 0 && std::string(buffer.data(), static_cast<size_t>(length)) == target) {
        ::unlink(link.c_str());
    }
}

}  // namespace mxt::sim

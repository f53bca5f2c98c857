// CCommPort on POSIX: a terminal device in raw mode at the requested line
// settings, opened exclusively (flock plus TIOCEXCL), never blocking.
//
// Port numbers name devices through a mapping, first match wins:
//   1. SetPosixPortPath(n, path), set by tests and tools;
//   2. the environment variable MXT52_COM<n> (e.g. MXT52_COM3=/dev/pts/7);
//   3. /dev/ttyS<n-1>, the usual name of COM n on Linux.
#include "device/comm_port.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/file.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <map>
#include <mutex>

#include "common/tick_clock.h"
#include "common/unique_fd_posix.h"
#include "device/comm_port_platform.h"

namespace mxt {

namespace {

// A write waits at most this long for room in the output queue.
constexpr int kWriteLimitMs = 1000;

std::mutex& MappingLock() {
    static std::mutex lock;
    return lock;
}

std::map<int, std::string>& Mapping() {
    static std::map<int, std::string> mapping;
    return mapping;
}

int Descriptor(CCommPort::Handle handle) {
    return static_cast<int>(handle - 1);
}

speed_t SpeedFor(uint32_t baudRate, speed_t current) {
    static const struct {
        uint32_t rate;
        speed_t speed;
    } kSpeeds[] = {{1200, B1200},     {2400, B2400},     {4800, B4800},    {9600, B9600},
                   {19200, B19200},   {38400, B38400},   {57600, B57600},  {115200, B115200},
                   {230400, B230400}, {460800, B460800}, {921600, B921600}};
    for (const auto& entry : kSpeeds) {
        if (entry.rate == baudRate) {
            return entry.speed;
        }
    }
    return current;  // a rate termios cannot name keeps the device's own
}

tcflag_t SizeFor(int32_t dataBits) {
    switch (dataBits & 0xFF) {
        case 5:
            return CS5;
        case 6:
            return CS6;
        case 7:
            return CS7;
        default:
            return CS8;
    }
}

void ApplyLineSettings(int fd, const CommParams& params) {
    termios tio{};
    if (::tcgetattr(fd, &tio) != 0) {
        return;
    }
    ::cfmakeraw(&tio);
    tio.c_cflag &= ~(CSIZE | PARENB | PARODD | CSTOPB | CRTSCTS | HUPCL);
    tio.c_cflag |= SizeFor(params.dataBits) | CLOCAL | CREAD;
    if (params.parity == 1) {
        tio.c_cflag |= PARENB | PARODD;
    } else if (params.parity != 0) {
        tio.c_cflag |= PARENB;
    }
    if (params.stopBits != 1) {
        tio.c_cflag |= CSTOPB;
    }
    tio.c_iflag &= ~(IXON | IXOFF | IXANY);
    // Reads return at once with what is there.
    tio.c_cc[VMIN] = 0;
    tio.c_cc[VTIME] = 0;
    const speed_t speed = SpeedFor(params.baudRate, ::cfgetospeed(&tio));
    ::cfsetispeed(&tio, speed);
    ::cfsetospeed(&tio, speed);
    ::tcsetattr(fd, TCSANOW, &tio);  // as on Windows, a refused setting is not fatal
}

}  // namespace

void SetPosixPortPath(int port, const std::string& path) {
    std::lock_guard<std::mutex> guard(MappingLock());
    if (path.empty()) {
        Mapping().erase(port);
    } else {
        Mapping()[port] = path;
    }
}

std::string PosixPortPath(int port) {
    {
        std::lock_guard<std::mutex> guard(MappingLock());
        const auto it = Mapping().find(port);
        if (it != Mapping().end()) {
            return it->second;
        }
    }
    const std::string variable = "MXT52_COM" + std::to_string(port);
    if (const char* value = std::getenv(variable.c_str()); value != nullptr && *value != '\0') {
        return value;
    }
    return "/dev/ttyS" + std::to_string(port - 1);
}

namespace comm_platform {

Handle Open(const CommParams& params) {
    const std::string path = PosixPortPath(params.port);
    unique_fd fd(::open(path.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC));
    if (!fd.Valid() || !::isatty(fd.Get())) {
        return 0;
    }
    // Exclusive like a Windows COM port: the advisory lock keeps out other
    // programs that lock too (and is honoured for root); TIOCEXCL keeps out
    // every further open by non-root processes.
    if (::flock(fd.Get(), LOCK_EX | LOCK_NB) != 0) {
        return 0;
    }
    ::ioctl(fd.Get(), TIOCEXCL);
    ApplyLineSettings(fd.Get(), params);
    SetLines(static_cast<Handle>(fd.Get()) + 1, 0, 0);
    return static_cast<Handle>(fd.Release()) + 1;
}

void Close(Handle handle) {
    const int fd = Descriptor(handle);
    // Leave the device reopenable: the exclusive flag would outlive us on a
    // terminal that someone else keeps open (a pseudo-terminal's master).
    ::ioctl(fd, TIOCNXCL);
    ::close(fd);
}

void SetLines(Handle handle, int rts, int dtr) {
    const int fd = Descriptor(handle);
    // A pseudo-terminal has no modem lines and refuses these; that is fine.
    int raise = 0;
    int lower = 0;
    (rts != 0 ? raise : lower) |= TIOCM_RTS;
    (dtr != 0 ? raise : lower) |= TIOCM_DTR;
    if (raise != 0) {
        ::ioctl(fd, TIOCMBIS, &raise);
    }
    if (lower != 0) {
        ::ioctl(fd, TIOCMBIC, &lower);
    }
}

long BytesWaiting(Handle handle) {
    int waiting = 0;
    if (::ioctl(Descriptor(handle), FIONREAD, &waiting) != 0) {
        return 0;
    }
    return waiting;
}

bool Vanished(Handle handle) {
    pollfd watch{Descriptor(handle), POLLIN, 0};
    int ready;
    do {
        ready = ::poll(&watch, 1, 0);
    } while (ready < 0 && errno == EINTR);
    return ready > 0 && (watch.revents & (POLLHUP | POLLERR | POLLNVAL)) != 0;
}

long BytesQueuedOut(Handle handle) {
    int queued = 0;
    if (::ioctl(Descriptor(handle), TIOCOUTQ, &queued) != 0) {
        return 0;
    }
    return queued;
}

void ClearError(Handle) {
    // A terminal keeps no sticky error state; the next call simply retries.
}

void PurgeReceive(Handle handle) {
    ::tcflush(Descriptor(handle), TCIFLUSH);
}

int ReadWithin(Handle handle, char* byte, int32_t timeoutMs) {
    const int fd = Descriptor(handle);
    const uint32_t deadline = TickCount() + static_cast<uint32_t>(timeoutMs);
    pollfd watch{fd, POLLIN, 0};
    int ready;
    for (int waitMs = timeoutMs;; waitMs = WaitMsUntil(deadline)) {
        ready = ::poll(&watch, 1, waitMs);
        if (ready >= 0 || errno != EINTR) {
            break;
        }
    }
    if (ready < 0) {
        return -1;
    }
    if (ready == 0) {
        return 0;
    }
    const bool hungUp = (watch.revents & (POLLHUP | POLLERR | POLLNVAL)) != 0;
    if ((watch.revents & POLLIN) != 0) {
        const int got = Read(handle, byte, 1);
        if (got != 0) {
            return got < 0 ? -1 : 1;
        }
    }
    return hungUp ? -1 : 0;
}

int Read(Handle handle, char* buffer, int n) {
    for (;;) {
        const ssize_t got = ::read(Descriptor(handle), buffer, static_cast<size_t>(n));
        if (got >= 0) {
            return static_cast<int>(got);
        }
        if (errno == EINTR) {
            continue;
        }
        return errno == EAGAIN || errno == EWOULDBLOCK ? 0 : -1;
    }
}

bool Write(Handle handle, const char* data, int length) {
    const int fd = Descriptor(handle);
    const uint32_t start = TickCount();
    int sent = 0;
    while (sent < length) {
        const ssize_t done = ::write(fd, data + sent, static_cast<size_t>(length - sent));
        if (done > 0) {
            sent += static_cast<int>(done);
            continue;
        }
        if (done < 0 && errno == EINTR) {
            continue;
        }
        if (done < 0 && errno != EAGAIN && errno != EWOULDBLOCK) {
            return false;
        }
        // Output queue full: wait for room, within a bound. Running out of it
        // is not a failure, as with a Windows write time-out: the missing
        // reply will tell.
        const int32_t waitMs = WaitMsUntil(start + kWriteLimitMs);
        if (waitMs == 0) {
            return true;
        }
        pollfd watch{fd, POLLOUT, 0};
        if (::poll(&watch, 1, waitMs) < 0 && errno != EINTR) {
            return false;
        }
    }
    return true;
}

}  // namespace comm_platform

}  // namespace mxt

/*
 * Blocks in poll() on the read end of a pipe and, when there is one, the broker's socket, and
 * turns the result into SocketEvents. Wake writes a byte to the pipe and Wait drains it, so
 * several wakes before one wait count as one. The constructor makes the pipe; check Ready before
 * relying on the rest.
 */
#include <fcntl.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "common/unique_fd_posix.h"
#include "mqtt/socket_wait.h"

namespace mxt::mqtt {

struct SocketWaiter::Impl {
    unique_fd readEnd;
    unique_fd writeEnd;
    std::string error;
};

SocketWaiter::SocketWaiter() : m_impl(std::make_unique<Impl>()) {
    int ends[2];
    // Both ends are non-blocking: Wake must not hang on a full pipe, and the drain loop in Wait
    // has to end once the pipe is empty.
    if (pipe2(ends, O_NONBLOCK | O_CLOEXEC) != 0) {
        m_impl->error = std::string("cannot make the MQTT thread's wake: ") + std::strerror(errno);
        return;
    }
    m_impl->readEnd.Reset(ends[0]);
    m_impl->writeEnd.Reset(ends[1]);
}

SocketWaiter::~SocketWaiter() = default;

bool SocketWaiter::Ready() const {
    return m_impl->readEnd.Valid();
}

const std::string& SocketWaiter::Error() const {
    return m_impl->error;
}

void SocketWaiter::Wake() {
    const char byte = 1;
    // A full pipe already holds a wake: nothing is lost when this one fails.
    [[maybe_unused]] const ssize_t written = write(m_impl->writeEnd.Get(), &byte, 1);
}

SocketEvents SocketWaiter::Wait(int socket, bool wantWrite, int timeoutMs) {
    pollfd fds[2] = {{m_impl->readEnd.Get(), POLLIN, 0}, {socket, 0, 0}};
    nfds_t count = 1;
    if (socket >= 0) {
        fds[1].events = static_cast<short>(POLLIN | (wantWrite ? POLLOUT : 0));
        count = 2;
    }
    SocketEvents events;
    if (poll(fds, count, timeoutMs) <= 0) {
        return events;  // the time-out, or a signal: the caller's loop goes round
    }
    if ((fds[0].revents & POLLIN) != 0) {
        events.woken = true;
        char drain[64];
        while (read(m_impl->readEnd.Get(), drain, sizeof drain) > 0) {
        }
    }
    if (count == 2) {
        // poll() reports POLLERR and POLLHUP unasked, which is why they are tested here but not
        // requested in events above.
        events.readable = (fds[1].revents & (POLLIN | POLLERR | POLLHUP)) != 0;
        events.writable = (fds[1].revents & POLLOUT) != 0;
        if ((fds[1].revents & POLLERR) != 0) {
            int code = 0;
            socklen_t length = sizeof code;
            // Reading SO_ERROR also clears it, so the reason is kept as text in the events for the
            // caller.
            if (getsockopt(socket, SOL_SOCKET, SO_ERROR, &code, &length) == 0 && code != 0) {
                events.socketError = std::strerror(code);
            }
        }
    }
    return events;
}

std::string LastSocketErrorText() {
    return std::strerror(errno);
}

void AcknowledgeAtOnce(int socket) {
    // Linux leaves quick-ack mode by itself: it is asked again after each read.
    const int on = 1;
    ::setsockopt(socket, IPPROTO_TCP, TCP_QUICKACK, &on, sizeof on);
}

}  // namespace mxt::mqtt

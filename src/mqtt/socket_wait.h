// The MQTT network thread's one blocking call: wait until the broker's socket
// can be read or written, another thread wakes the wait, or a time-out
// passes. Wake() may be called from any thread, Wait() from one thread only.
//
// The wake is a pipe on POSIX and a loopback datagram socket connected to
// itself on Windows, where select() takes sockets only.
#pragma once

#include <memory>
#include <string>

namespace mxt::mqtt {

struct SocketEvents {
    bool readable = false;
    bool writable = false;
    bool woken = false;
    // The socket has failed (a refused or unreachable connection): why, in
    // words. The socket is reported readable too, so that libmosquitto's
    // read sees the failure, closes the socket and reports the disconnection.
    std::string socketError;
};

class SocketWaiter {
public:
    SocketWaiter();
    ~SocketWaiter();
    SocketWaiter(const SocketWaiter&) = delete;
    SocketWaiter& operator=(const SocketWaiter&) = delete;

    // False when the wake could not be made (no descriptors left): `Error`
    // says why.
    bool Ready() const;
    const std::string& Error() const;

    void Wake();
    // `socket` is libmosquitto's (mosquitto_socket), -1 for none: then only a
    // wake or the time-out ends the wait.
    SocketEvents Wait(int socket, bool wantWrite, int timeoutMs);

private:
    struct Impl;
    std::unique_ptr<Impl> m_impl;
};

// The last system error of a socket call on this thread, in words.
std::string LastSocketErrorText();

// After a read of the broker's socket: what came is acknowledged at once.
// A broker that sends with Nagle's algorithm on (mosquitto's default) holds
// a small message, a command, while its last one to us is unacknowledged,
// and Linux delays that acknowledgement up to 40 ms when nothing goes back
// (the broker's PUBACK for one of our publishes): the command would wait
// that long. Where the system offers no such switch, nothing is done.
void AcknowledgeAtOnce(int socket);

}  // namespace mxt::mqtt

#include <winsock2.h>
// winsock2.h before windows.h, which would bring the old winsock.h.
#include <windows.h>

#include <utility>

#include "common/utf.h"
#include "mqtt/socket_wait.h"

namespace mxt::mqtt {
namespace {

// A Winsock socket, closed when the owner goes.
class OwnedSocket {
public:
    OwnedSocket() = default;
    explicit OwnedSocket(SOCKET s) : m_socket(s) {}
    ~OwnedSocket() {
        if (m_socket != INVALID_SOCKET) {
            closesocket(m_socket);
        }
    }
    OwnedSocket(const OwnedSocket&) = delete;
    OwnedSocket& operator=(const OwnedSocket&) = delete;
    OwnedSocket& operator=(OwnedSocket&& other) noexcept {
        std::swap(m_socket, other.m_socket);
        return *this;
    }
    SOCKET Get() const { return m_socket; }
    bool Valid() const { return m_socket != INVALID_SOCKET; }

private:
    SOCKET m_socket = INVALID_SOCKET;
};

std::string ErrorText(int code) {
    wchar_t text[256] = {};
    const DWORD length =
        FormatMessageW(FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS, nullptr,
                       static_cast<DWORD>(code), 0, text, ARRAYSIZE(text), nullptr);
    std::wstring message(text, length);
    while (!message.empty() && (message.back() == L'\r' || message.back() == L'\n' ||
                                message.back() == L'.' || message.back() == L' ')) {
        message.pop_back();
    }
    if (message.empty()) {
        return "socket error " + std::to_string(code);
    }
    return Narrow(message);
}

}  // namespace

struct SocketWaiter::Impl {
    bool winsock = false;
    OwnedSocket wake;
    std::string error;
};

SocketWaiter::SocketWaiter() : m_impl(std::make_unique<Impl>()) {
    WSADATA data;
    if (WSAStartup(MAKEWORD(2, 2), &data) != 0) {
        m_impl->error = "cannot start Winsock";
        return;
    }
    m_impl->winsock = true;
    // A datagram socket on the loopback, connected to its own address: a
    // byte sent to it makes it readable, and select() sees that.
    OwnedSocket wake(socket(AF_INET, SOCK_DGRAM, IPPROTO_UDP));
    sockaddr_in address = {};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    int length = sizeof address;
    u_long nonBlocking = 1;
    if (!wake.Valid() ||
        bind(wake.Get(), reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
        getsockname(wake.Get(), reinterpret_cast<sockaddr*>(&address), &length) != 0 ||
        connect(wake.Get(), reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
        ioctlsocket(wake.Get(), FIONBIO, &nonBlocking) != 0) {
        m_impl->error = "cannot make the MQTT thread's wake: " + LastSocketErrorText();
        return;
    }
    m_impl->wake = std::move(wake);
}

SocketWaiter::~SocketWaiter() {
    if (m_impl->winsock) {
        m_impl->wake = OwnedSocket();
        WSACleanup();
    }
}

bool SocketWaiter::Ready() const {
    return m_impl->wake.Valid();
}

const std::string& SocketWaiter::Error() const {
    return m_impl->error;
}

void SocketWaiter::Wake() {
    const char byte = 1;
    // A full buffer already holds a wake: nothing is lost when this one fails.
    send(m_impl->wake.Get(), &byte, 1, 0);
}

SocketEvents SocketWaiter::Wait(int socket, bool wantWrite, int timeoutMs) {
    const SOCKET wake = m_impl->wake.Get();
    // libmosquitto hands its SOCKET out as an int.
    const SOCKET broker = socket >= 0 ? static_cast<SOCKET>(socket) : INVALID_SOCKET;
    fd_set readable, writable, failed;
    FD_ZERO(&readable);
    FD_ZERO(&writable);
    FD_ZERO(&failed);
    FD_SET(wake, &readable);
    if (broker != INVALID_SOCKET) {
        FD_SET(broker, &readable);
        // A connection that fails is reported here, never as writable.
        FD_SET(broker, &failed);
        if (wantWrite) {
            FD_SET(broker, &writable);
        }
    }
    timeval timeout = {timeoutMs / 1000, (timeoutMs % 1000) * 1000};
    SocketEvents events;
    if (select(0, &readable, &writable, &failed, &timeout) <= 0) {
        return events;
    }
    if (FD_ISSET(wake, &readable)) {
        events.woken = true;
        char drain[64];
        while (recv(wake, drain, sizeof drain, 0) > 0) {
        }
    }
    if (broker != INVALID_SOCKET) {
        events.readable = FD_ISSET(broker, &readable) || FD_ISSET(broker, &failed);
        events.writable = FD_ISSET(broker, &writable);
        if (FD_ISSET(broker, &failed)) {
            int code = 0;
            int length = sizeof code;
            if (getsockopt(broker, SOL_SOCKET, SO_ERROR, reinterpret_cast<char*>(&code), &length) ==
                    0 &&
                code != 0) {
                events.socketError = ErrorText(code);
            } else {
                events.socketError = "the connection failed";
            }
        }
    }
    return events;
}

std::string LastSocketErrorText() {
    return ErrorText(WSAGetLastError());
}

void AcknowledgeAtOnce(int) {
    // Winsock has no per-read switch for it (the acknowledgement frequency is
    // a per-socket ioctl of newer systems); nothing here.
}

}  // namespace mxt::mqtt

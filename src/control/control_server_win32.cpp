#include "control/control_server.h"

#include <windows.h>
#include <sddl.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <deque>
#include <list>
#include <mutex>
#include <system_error>
#include <thread>

#include "control/control_handler.h"
#include "control/control_protocol.h"
#include "control/request_queue.h"
#include "common/scoped_win32.h"

namespace mxt::control {
namespace {

constexpr DWORD kPipeBufferBytes = 4096;
constexpr DWORD kReadChunk = 512;
// After a failed CreateNamedPipeW (out of resources), the next try.
constexpr DWORD kRetryCreateMs = 200;

// The security descriptor of the pipe: full access for the present user,
// nobody else (no inherited entries, so not even administrators or SYSTEM
// through a default rule).
class CurrentUserOnly {
public:
    bool Make(DWORD& error) {
        HANDLE raw = nullptr;
        if (!::OpenProcessToken(::GetCurrentProcess(), TOKEN_QUERY, &raw)) {
            error = ::GetLastError();
            return false;
        }
        UniqueHandle token(raw);
        DWORD size = 0;
        ::GetTokenInformation(token.Get(), TokenUser, nullptr, 0, &size);
        std::string buffer(size, '\0');
        if (size == 0 ||
            !::GetTokenInformation(token.Get(), TokenUser, buffer.data(), size, &size)) {
            error = ::GetLastError();
            return false;
        }
        const auto* user = reinterpret_cast<const TOKEN_USER*>(buffer.data());
        LocalMemory<wchar_t> sid;
        if (!::ConvertSidToStringSidW(user->User.Sid, sid.Out())) {
            error = ::GetLastError();
            return false;
        }
        const std::wstring sddl = std::wstring(L"D:P(A;;GA;;;") + sid.Get() + L")";
        if (!::ConvertStringSecurityDescriptorToSecurityDescriptorW(
                sddl.c_str(), SDDL_REVISION_1,
                reinterpret_cast<PSECURITY_DESCRIPTOR*>(m_descriptor.Out()), nullptr)) {
            error = ::GetLastError();
            return false;
        }
        m_attributes.nLength = sizeof m_attributes;
        m_attributes.lpSecurityDescriptor = m_descriptor.Get();
        m_attributes.bInheritHandle = FALSE;
        return true;
    }
    SECURITY_ATTRIBUTES* Attributes() { return &m_attributes; }

private:
    LocalMemory<void> m_descriptor;
    SECURITY_ATTRIBUTES m_attributes{};
};

// One overlapped operation's event, made once per connection.
class IoEvent {
public:
    IoEvent() : m_event(::CreateEventW(nullptr, TRUE, FALSE, nullptr)) {}
    bool Valid() const { return m_event.Valid(); }
    HANDLE Get() const { return m_event.Get(); }

private:
    UniqueHandle m_event;
};

enum class IoResult { Done, Closed, TimedOut, Stopped, Failed };

// Waits for an overlapped operation on `pipe`, at most `timeoutMs`, or until
// `stop` is signalled; an operation not done by then is cancelled and its
// end awaited, so the buffer is free when this returns.
IoResult Finish(HANDLE pipe, OVERLAPPED& overlapped, HANDLE stop, DWORD timeoutMs,
                DWORD& transferred) {
    const HANDLE waits[2] = {overlapped.hEvent, stop};
    const DWORD woke = ::WaitForMultipleObjects(2, waits, FALSE, timeoutMs);
    if (woke != WAIT_OBJECT_0) {
        ::CancelIoEx(pipe, &overlapped);
        ::GetOverlappedResult(pipe, &overlapped, &transferred, TRUE);
        return woke == WAIT_OBJECT_0 + 1 ? IoResult::Stopped : IoResult::TimedOut;
    }
    if (!::GetOverlappedResult(pipe, &overlapped, &transferred, FALSE)) {
        const DWORD error = ::GetLastError();
        return error == ERROR_BROKEN_PIPE || error == ERROR_PIPE_NOT_CONNECTED ? IoResult::Closed
                                                                               : IoResult::Failed;
    }
    return IoResult::Done;
}

// A request handed to the user-interface thread, and its answer.
}  // namespace

class ControlServer::Impl {
public:
    Impl(Controller& controller, std::function<bool()> post, ProgramParts* parts)
        : m_controller(controller),
          m_parts(parts),
          m_post(std::move(post)),
          m_stop(::CreateEventW(nullptr, TRUE, FALSE, nullptr)) {}

    ~Impl() { Stop(); }

    bool Start(DWORD& error) {
        if (!m_stop.Valid()) {
            error = ::GetLastError();
            return false;
        }
        if (!m_security.Make(error)) {
            return false;
        }
        m_name = PipeName();
        // The first instance claims the name: if another program made a pipe
        // of that name first, clients must not be handed to it unknowingly.
        UniqueHandle first = NewInstance(FILE_FLAG_FIRST_PIPE_INSTANCE);
        if (!first.Valid()) {
            error = ::GetLastError();
            return false;
        }
        try {
            m_acceptor = std::thread(
                [this, pipe = first.Release()]() mutable { Accept(UniqueHandle(pipe)); });
        } catch (const std::system_error&) {
            error = ERROR_NOT_ENOUGH_MEMORY;
            return false;
        }
        std::lock_guard<std::mutex> hold(m_lock);
        StartServer();  // ready for the first client; Hand starts one later if this fails
        return true;
    }

    void Stop() {
        {
            std::lock_guard<std::mutex> hold(m_lock);
            m_stopping = true;
        }
        m_requests.Stop();
        m_tickets->WakeWaiters();  // clients awaiting the device see the stop now
        if (m_stop.Valid()) {
            ::SetEvent(m_stop.Get());
        }
        m_handedChanged.notify_all();
        if (m_acceptor.joinable()) {
            m_acceptor.join();
        }
        std::list<Server> servers;
        {
            std::lock_guard<std::mutex> hold(m_lock);
            servers.swap(m_servers);
            m_handed.clear();  // connected, never served: closed
        }
        for (Server& server : servers) {
            if (server.thread.joinable()) {
                server.thread.join();
            }
        }
    }

    void ServeQueued() {
        m_requests.Serve([this](const Request& request) {
            return HandleRequest(m_controller, request, m_parts);
        });
    }

private:
    // A thread that serves clients, one at a time.
    struct Server {
        std::thread thread;
        std::atomic<bool> finished{false};
    };

    UniqueHandle NewInstance(DWORD extraFlags) {
        return UniqueHandle(::CreateNamedPipeW(
            m_name.c_str(), PIPE_ACCESS_DUPLEX | FILE_FLAG_OVERLAPPED | extraFlags,
            PIPE_TYPE_BYTE | PIPE_READMODE_BYTE | PIPE_WAIT | PIPE_REJECT_REMOTE_CLIENTS,
            PIPE_UNLIMITED_INSTANCES, kPipeBufferBytes, kPipeBufferBytes, 0,
            m_security.Attributes()));
    }

    bool Stopping() {
        std::lock_guard<std::mutex> hold(m_lock);
        return m_stopping;
    }

    // The acceptor: waits for a client on the instance it holds, hands the
    // connected instance to a thread of its own and makes the next one.
    void Accept(UniqueHandle pipe) {
        IoEvent connected;
        if (!connected.Valid()) {
            return;
        }
        while (!Stopping()) {
            if (!pipe.Valid()) {
                pipe = NewInstance(0);
                if (!pipe.Valid()) {
                    if (::WaitForSingleObject(m_stop.Get(), kRetryCreateMs) == WAIT_OBJECT_0) {
                        return;
                    }
                    continue;
                }
            }
            OVERLAPPED overlapped{};
            overlapped.hEvent = connected.Get();
            ::ResetEvent(connected.Get());
            bool isConnected = ::ConnectNamedPipe(pipe.Get(), &overlapped) != FALSE;
            if (!isConnected) {
                const DWORD error = ::GetLastError();
                if (error == ERROR_PIPE_CONNECTED) {
                    isConnected = true;
                } else if (error == ERROR_IO_PENDING) {
                    DWORD unused = 0;
                    const IoResult result =
                        Finish(pipe.Get(), overlapped, m_stop.Get(), INFINITE, unused);
                    if (result == IoResult::Stopped) {
                        return;
                    }
                    isConnected = result == IoResult::Done;
                }
            }
            if (!isConnected) {
                pipe.Reset();  // a client that left at once: a fresh instance
                continue;
            }
            // The next instance first: were the connected one the only
            // instance, a quick client closing it would take the name away
            // and the next client would find no program at all.
            UniqueHandle next = NewInstance(0);
            Hand(std::move(pipe));
            pipe = std::move(next);  // if that failed, it is tried again above
        }
    }

    // A connected client goes to a server thread that waits for one. One
    // such thread is kept ready: starting a thread takes more than half a
    // millisecond under Wine, about what the rest of a request takes.
    void Hand(UniqueHandle pipe) {
        {
            std::lock_guard<std::mutex> hold(m_lock);
            // Threads that are done are joined here, so they never pile up.
            for (auto it = m_servers.begin(); it != m_servers.end();) {
                if (it->finished.load()) {
                    it->thread.join();
                    it = m_servers.erase(it);
                } else {
                    ++it;
                }
            }
            if (m_busy + m_handed.size() < static_cast<size_t>(kMaxClients)) {
                m_handed.push_back(std::move(pipe));
                if (static_cast<size_t>(m_idle) >= m_handed.size() || StartServer()) {
                    m_handedChanged.notify_one();
                    return;
                }
                pipe = std::move(m_handed.back());  // told below, like a client too many
                m_handed.pop_back();
            }
        }
        // Told on this thread, briefly; the pipe's buffer takes the line.
        IoEvent written;
        if (written.Valid()) {
            Write(pipe.Get(), written.Get(),
                  ErrorReply("", error::kServerBusy, "too many clients; try again"), 200);
        }
    }

    // Under m_lock. The new thread counts as waiting from here on. False
    // when no thread could be made.
    bool StartServer() {
        m_servers.emplace_back();
        Server& server = m_servers.back();
        try {
            server.thread = std::thread([this, &server] { ServeClients(server); });
        } catch (const std::system_error&) {
            m_servers.pop_back();
            return false;
        }
        ++m_idle;
        return true;
    }

    // A server thread: clients handed to it, one after the other, until the
    // stop; it ends after a client when another thread waits already.
    void ServeClients(Server& self) {
        std::unique_lock<std::mutex> hold(m_lock);
        for (;;) {
            m_handedChanged.wait(hold, [this] { return !m_handed.empty() || m_stopping; });
            --m_idle;
            if (m_stopping) {
                break;
            }
            UniqueHandle pipe = std::move(m_handed.front());
            m_handed.pop_front();
            ++m_busy;
            hold.unlock();
            Serve(pipe.Get());
            pipe.Reset();
            hold.lock();
            --m_busy;
            if (m_idle > 0) {
                break;  // one ready thread is enough
            }
            ++m_idle;
        }
        self.finished = true;
    }

    IoResult Write(HANDLE pipe, HANDLE event, const std::string& line, DWORD timeoutMs) {
        OVERLAPPED overlapped{};
        overlapped.hEvent = event;
        ::ResetEvent(event);
        DWORD written = 0;
        if (!::WriteFile(pipe, line.data(), static_cast<DWORD>(line.size()), nullptr,
                         &overlapped)) {
            const DWORD error = ::GetLastError();
            if (error != ERROR_IO_PENDING) {
                return IoResult::Closed;
            }
        }
        const IoResult result = Finish(pipe, overlapped, m_stop.Get(), timeoutMs, written);
        return result == IoResult::Done && written == line.size() ? IoResult::Done
                                                                  : IoResult::Failed;
    }

    // Reads up to the next newline into `line`, at most kMaxRequestBytes,
    // within kRequestWaitMs.
    IoResult ReadLine(HANDLE pipe, HANDLE event, std::string& pending, std::string& line,
                      bool& tooLong) {
        tooLong = false;
        const auto deadline =
            std::chrono::steady_clock::now() + std::chrono::milliseconds(kRequestWaitMs);
        for (;;) {
            const size_t newline = pending.find('\n');
            if (newline != std::string::npos) {
                line = pending.substr(0, newline);
                pending.erase(0, newline + 1);
                if (!line.empty() && line.back() == '\r') {
                    line.pop_back();
                }
                return IoResult::Done;
            }
            if (pending.size() > kMaxRequestBytes) {
                tooLong = true;
                return IoResult::Done;
            }
            const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
                                  deadline - std::chrono::steady_clock::now())
                                  .count();
            if (left <= 0) {
                return IoResult::TimedOut;
            }
            char chunk[kReadChunk];
            OVERLAPPED overlapped{};
            overlapped.hEvent = event;
            ::ResetEvent(event);
            DWORD got = 0;
            if (!::ReadFile(pipe, chunk, sizeof chunk, nullptr, &overlapped)) {
                const DWORD error = ::GetLastError();
                if (error != ERROR_IO_PENDING) {
                    return IoResult::Closed;
                }
            }
            const IoResult result =
                Finish(pipe, overlapped, m_stop.Get(), static_cast<DWORD>(left), got);
            if (result != IoResult::Done) {
                return result;
            }
            if (got == 0) {
                continue;  // a zero-length write from the client
            }
            pending.append(chunk, got);
        }
    }

    // One client: request lines in, reply lines out, until it closes, stays
    // silent too long, or the server stops.
    void Serve(HANDLE pipe) {
        IoEvent event;
        if (!event.Valid()) {
            return;
        }
        std::string pending;
        for (;;) {
            std::string line;
            bool tooLong = false;
            if (ReadLine(pipe, event.Get(), pending, line, tooLong) != IoResult::Done) {
                return;
            }
            if (tooLong) {
                Write(pipe, event.Get(),
                      ErrorReply(
                          "", error::kTooLong,
                          "a request is at most " + std::to_string(kMaxRequestBytes) + " bytes"),
                      kWriteWaitMs);
                return;  // the rest of that line cannot be told from a new one
            }
            Request request;
            Error error;
            std::string reply;
            if (!ParseRequest(line, request, error)) {
                reply = ErrorReply(error);
            } else {
                reply = Run(request);
            }
            if (Write(pipe, event.Get(), reply, kWriteWaitMs) != IoResult::Done) {
                return;
            }
        }
    }

    // Hands the request to the user-interface thread and waits for it; then,
    // for a switch, for the device.
    std::string Run(const Request& request) {
        const auto job = m_requests.Push(request);
        if (!job) {
            return ErrorReply(request.id, error::kExiting, "the program is exiting");
        }
        if (!m_post()) {
            m_requests.Abandon(job);
            return ErrorReply(request.id, error::kExiting, "the program is exiting");
        }
        const Handled handled = m_requests.Await(job, kWindowWaitMs);
        return AwaitDevice(*m_tickets, handled, kDeviceAnswerWaitMs, [this] { return Stopping(); });
    }

    Controller& m_controller;
    ProgramParts* const m_parts;
    const std::shared_ptr<const TicketBook> m_tickets = m_controller.Tickets();
    std::function<bool()> m_post;
    UniqueHandle m_stop;
    CurrentUserOnly m_security;
    std::wstring m_name;
    std::thread m_acceptor;

    RequestQueue m_requests;
    std::mutex m_lock;  // guards what follows
    bool m_stopping = false;
    std::list<Server> m_servers;
    std::deque<UniqueHandle> m_handed;  // connected clients no thread has taken yet
    std::condition_variable m_handedChanged;
    int m_idle = 0;     // server threads waiting for a client
    size_t m_busy = 0;  // server threads serving one
};

ControlServer::ControlServer(Controller& controller, std::function<bool()> post,
                             ProgramParts* parts)
    : m_impl(std::make_unique<Impl>(controller, std::move(post), parts)) {}

ControlServer::~ControlServer() = default;

bool ControlServer::Start(unsigned long& error) {
    DWORD code = 0;
    const bool started = m_impl->Start(code);
    error = code;
    return started;
}

void ControlServer::Stop() {
    m_impl->Stop();
}

void ControlServer::ServeQueued() {
    m_impl->ServeQueued();
}

}  // namespace mxt::control

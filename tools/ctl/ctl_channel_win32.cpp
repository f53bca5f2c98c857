/*
 * Talks to the program over a named pipe with overlapped reads and writes, so that a wait can end
 * at a time limit. Connect opens the pipe, retries while it is busy, and keeps the handle only if
 * the serving process passes the identity check. Exchange then writes the request and collects
 * bytes until a newline arrives. Reads and writes share one event and one pipe handle, so a
 * channel carries one exchange at a time, after a successful Connect.
 */
#include "ctl_channel.h"

#include <windows.h>

#include <sddl.h>

#include <chrono>
#include <vector>

#include "common/scoped_win32.h"
#include "common/utf.h"
#include "control/pipe_name.h"
#include "resources/program_dialog_win32.h"

namespace mxt::ctl {
namespace {

// Every instance busy (other clients): tried again for this long.
constexpr int kBusyWaitMs = 5000;
constexpr DWORD kWriteWaitMs = 2000;

using Clock = std::chrono::steady_clock;

// Stops at zero once the deadline has passed, because a negative value cast to DWORD would turn
// into a wait of weeks.
int MsLeft(Clock::time_point deadline) {
    const auto left =
        std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
    return left > 0 ? static_cast<int>(left) : 0;
}

}  // namespace

class ProgramChannel::Impl {
public:
    Impl(Identify identify, std::wstring name)
        : identify(std::move(identify)), name(std::move(name)) {}

    Identify identify;
    std::wstring name;
    UniqueHandle pipe;
    // Manual reset and initially unsignalled, so Exchange must reset it before each operation; a
    // signal left from the last one would end the next wait at once.
    UniqueHandle event{::CreateEventW(nullptr, TRUE, FALSE, nullptr)};
    std::string pending;

    // Waits for the overlapped operation; cancels it at the time-out.
    Io Finish(OVERLAPPED& overlapped, DWORD timeoutMs, DWORD& transferred) {
        // After the cancel, the TRUE makes GetOverlappedResult wait until the operation has really
        // ended. Otherwise Windows could still write into the OVERLAPPED and the read buffer after
        // Exchange has returned and its stack is gone.
        if (::WaitForSingleObject(overlapped.hEvent, timeoutMs) != WAIT_OBJECT_0) {
            ::CancelIoEx(pipe.Get(), &overlapped);
            ::GetOverlappedResult(pipe.Get(), &overlapped, &transferred, TRUE);
            return Io::TimedOut;
        }
        if (!::GetOverlappedResult(pipe.Get(), &overlapped, &transferred, FALSE)) {
            return Io::Closed;
        }
        return Io::Done;
    }
};

ProgramChannel::ProgramChannel(Identify identify, std::string pipeName)
    : m_impl(std::make_unique<Impl>(std::move(identify),
                                    pipeName.empty() ? control::PipeName() : Widen(pipeName))) {}
ProgramChannel::~ProgramChannel() = default;

ProgramChannel::Open ProgramChannel::Connect(std::string& error) {
    const std::wstring& name = m_impl->name;
    const auto deadline = Clock::now() + std::chrono::milliseconds(kBusyWaitMs);
    for (;;) {
        // Identification only: a program that is not ours, holding the name,
        // could not act as this user.
        m_impl->pipe.Reset(::CreateFileW(
            name.c_str(), GENERIC_READ | GENERIC_WRITE, 0, nullptr, OPEN_EXISTING,
            FILE_FLAG_OVERLAPPED | SECURITY_SQOS_PRESENT | SECURITY_IDENTIFICATION, nullptr));
        if (m_impl->pipe.Valid()) {
            // Leftovers of an earlier connection would be taken for the first reply on this one.
            m_impl->pending.clear();
            // Nothing is written to a server that is not this user's program
            // in this session (anyone may create a pipe of this name first).
            ULONG server = 0;
            const std::optional<ProcessIdentity> self = IdentifyProcess(::GetCurrentProcessId());
            const PeerVerdict verdict =
                JudgePipeServer(self ? *self : ProcessIdentity{},
                                ::GetNamedPipeServerProcessId(m_impl->pipe.Get(), &server)
                                    ? m_impl->identify(server)
                                    : std::nullopt);
            if (verdict != PeerVerdict::Trusted) {
                // With the handle gone, a later Exchange returns Closed before it writes anything.
                m_impl->pipe.Reset();
                error = RefusalText(verdict);
                return Open::Untrusted;
            }
            return m_impl->event.Valid() ? Open::Connected : Open::Failed;
        }
        const DWORD code = ::GetLastError();
        if (code == ERROR_FILE_NOT_FOUND) {
            return Open::NoProgram;
        }
        // A free instance can be taken by another client between the wait and the next open, so
        // the loop tries again; one deadline bounds all the tries together.
        if (code == ERROR_PIPE_BUSY && MsLeft(deadline) > 0) {
            ::WaitNamedPipeW(name.c_str(), static_cast<DWORD>(MsLeft(deadline)));
            continue;
        }
        error = code == ERROR_PIPE_BUSY
                    ? "MXT52.EXE is busy with other clients"
                    : "cannot reach MXT52.EXE (Windows error " + std::to_string(code) + ")";
        return Open::Failed;
    }
}

std::optional<ProcessIdentity> ProgramChannel::IdentifyProcess(unsigned long processId) {
    UniqueHandle process(::OpenProcess(PROCESS_QUERY_LIMITED_INFORMATION, FALSE, processId));
    HANDLE token = nullptr;
    if (!process || !::OpenProcessToken(process.Get(), TOKEN_QUERY, &token)) {
        return std::nullopt;
    }
    UniqueHandle tokenOwner(token);
    // This first query has no buffer and is expected to fail; it reports in size how many bytes
    // the user's SID, which varies in length, needs.
    DWORD size = 0;
    ::GetTokenInformation(token, TokenUser, nullptr, 0, &size);
    std::vector<unsigned char> buffer(size);
    DWORD session = 0;
    DWORD sessionSize = 0;
    if (size == 0 || !::GetTokenInformation(token, TokenUser, buffer.data(), size, &size) ||
        !::GetTokenInformation(token, TokenSessionId, &session, sizeof session, &sessionSize)) {
        return std::nullopt;
    }
    LocalMemory<wchar_t> text;
    // The SID pointer leads into buffer, which must therefore live until the conversion is done.
    if (!::ConvertSidToStringSidW(reinterpret_cast<TOKEN_USER*>(buffer.data())->User.Sid,
                                  text.Out())) {
        return std::nullopt;
    }
    return ProcessIdentity{Narrow(text.Get()), session};
}

namespace {

// Returning FALSE ends the enumeration at the first match.
BOOL CALLBACK FindProgramDialog(HWND hwnd, LPARAM found) {
    if (IsProgramDialog(hwnd)) {
        *reinterpret_cast<bool*>(found) = true;
        return FALSE;
    }
    return TRUE;
}

}  // namespace

bool ProgramChannel::ProgramPossible() {
    return true;
}

bool ProgramChannel::ProgramWindowExists() {
    // EnumWindows also returns FALSE when the callback stops it, so the answer travels in this
    // flag and not in its result.
    bool found = false;
    ::EnumWindows(FindProgramDialog, reinterpret_cast<LPARAM>(&found));
    return found;
}

ProgramChannel::Io ProgramChannel::Exchange(const std::string& request, std::string& reply,
                                            int timeoutMs) {
    Impl& c = *m_impl;
    if (!c.pipe.Valid()) {
        return Io::Closed;
    }
    const auto deadline = Clock::now() + std::chrono::milliseconds(timeoutMs);
    OVERLAPPED overlapped{};
    overlapped.hEvent = c.event.Get();
    ::ResetEvent(c.event.Get());
    DWORD done = 0;
    // ERROR_IO_PENDING means the write is under way, not that it failed. An immediate success
    // signals the event too, so both cases go through Finish.
    if (!::WriteFile(c.pipe.Get(), request.data(), static_cast<DWORD>(request.size()), nullptr,
                     &overlapped) &&
        ::GetLastError() != ERROR_IO_PENDING) {
        return Io::Closed;
    }
    if (const Io written = c.Finish(overlapped, kWriteWaitMs, done); written != Io::Done) {
        return written;
    }
    for (;;) {
        // Searched before any read, since the previous read may already have brought a whole line.
        const size_t newline = c.pending.find('\n');
        if (newline != std::string::npos) {
            // If pending holds "ok", a newline and "ne", newline is 2: the reply is "ok" and "ne"
            // stays as the start of the next line.
            reply = c.pending.substr(0, newline);
            c.pending.erase(0, newline + 1);
            return Io::Done;
        }
        // Each read gets only what remains, so a reply arriving in small pieces cannot stretch the
        // limit: 1200 ms into a 3000 ms time-out, the next read may wait 1800 ms.
        const int left = MsLeft(deadline);
        if (left == 0) {
            return Io::TimedOut;
        }
        char chunk[1024];
        overlapped = OVERLAPPED{};
        overlapped.hEvent = c.event.Get();
        ::ResetEvent(c.event.Get());
        if (!::ReadFile(c.pipe.Get(), chunk, sizeof chunk, nullptr, &overlapped) &&
            ::GetLastError() != ERROR_IO_PENDING) {
            return Io::Closed;
        }
        DWORD got = 0;
        if (const Io read = c.Finish(overlapped, static_cast<DWORD>(left), got); read != Io::Done) {
            return read;
        }
        c.pending.append(chunk, got);
    }
}

}  // namespace mxt::ctl

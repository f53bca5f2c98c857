// mxt52-bench-ctl.exe: the control channel of the running MXT52.EXE, measured
// from a client in the same session (run by bench/ctl_figures.sh).
//
//   handles: the program's handle count before and after N requests in a
//   row, each on a connection of its own, some malformed, some abandoned
//   mid-line or without a word;
//   round trip: M set requests, each line's send time and its reply's, in
//   QueryPerformanceCounter milliseconds (under Wine CLOCK_MONOTONIC_RAW),
//   for pairing with the simulator's log of the set-outlets lines.
//
// Usage: mxt52-bench-ctl.exe [--requests N] [--switches M] [--gap-ms G]
#include <windows.h>
#include <winternl.h>

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "control/pipe_name.h"
#include "common/scoped_win32.h"
#include "common/utf.h"
#include "resources/resource.h"
#include "ctl_channel.h"

namespace {

constexpr ULONG kSystemExtendedHandleInformation = 64;

struct HandleEntry {
    PVOID object;
    ULONG_PTR processId;
    ULONG_PTR handle;
    ULONG access;
    USHORT backTrace;
    USHORT typeIndex;
    ULONG attributes;
    ULONG reserved;
};

struct HandleTable {
    ULONG_PTR count;
    ULONG_PTR reserved;
    HandleEntry entries[1];
};

using QuerySystem = NTSTATUS(WINAPI*)(ULONG, PVOID, ULONG, PULONG);

// The handles `pid` holds, from the system's handle table; -1 when unknown.
long HandleCount(DWORD pid) {
    const auto query = reinterpret_cast<QuerySystem>(reinterpret_cast<void*>(
        ::GetProcAddress(::GetModuleHandleW(L"ntdll.dll"), "NtQuerySystemInformation")));
    if (query == nullptr) {
        return -1;
    }
    std::vector<char> buffer(1 << 20);
    for (int tries = 0; tries < 8; ++tries) {
        ULONG needed = 0;
        const NTSTATUS status = query(kSystemExtendedHandleInformation, buffer.data(),
                                      static_cast<ULONG>(buffer.size()), &needed);
        if (status == 0) {
            const auto* table = reinterpret_cast<const HandleTable*>(buffer.data());
            long count = 0;
            for (ULONG_PTR i = 0; i < table->count; ++i) {
                count += table->entries[i].processId == pid ? 1 : 0;
            }
            return count;
        }
        buffer.resize(buffer.size() * 2);
    }
    return -1;
}

double NowMs() {
    LARGE_INTEGER frequency;
    LARGE_INTEGER counter;
    ::QueryPerformanceFrequency(&frequency);
    ::QueryPerformanceCounter(&counter);
    return static_cast<double>(counter.QuadPart) * 1000.0 / static_cast<double>(frequency.QuadPart);
}

// A raw client: what mxt52ctl never does (half a line, nothing at all).
void RawClient(const std::string& bytes) {
    mxt::UniqueHandle pipe(::CreateFileW(mxt::control::PipeName().c_str(),
                                         GENERIC_READ | GENERIC_WRITE, 0, nullptr, OPEN_EXISTING, 0,
                                         nullptr));
    if (pipe.Valid() && !bytes.empty()) {
        DWORD written = 0;
        ::WriteFile(pipe.Get(), bytes.data(), static_cast<DWORD>(bytes.size()), &written, nullptr);
    }
}

bool Ask(const std::string& line, std::string& reply) {
    mxt::ctl::ProgramChannel channel;
    std::string error;
    if (channel.Connect(error) != mxt::ctl::ProgramChannel::Open::Connected) {
        return false;
    }
    return channel.Exchange(line, reply, 15000) == mxt::ctl::ProgramChannel::Io::Done;
}

}  // namespace

int main(int argc, char** argv) {
    int requests = 1000;
    int switches = 50;
    int gapMs = 300;
    for (int i = 1; i + 1 < argc; i += 2) {
        if (std::strcmp(argv[i], "--requests") == 0) {
            requests = std::atoi(argv[i + 1]);
        } else if (std::strcmp(argv[i], "--switches") == 0) {
            switches = std::atoi(argv[i + 1]);
        } else if (std::strcmp(argv[i], "--gap-ms") == 0) {
            gapMs = std::atoi(argv[i + 1]);
        }
    }
    const HWND dialog = ::FindWindowW(nullptr, mxt::Widen(MXT_DIALOG_TITLE).c_str());
    DWORD pid = 0;
    ::GetWindowThreadProcessId(dialog, &pid);
    if (dialog == nullptr || pid == 0) {
        std::fprintf(stderr, "MXT52.EXE is not running\n");
        return 1;
    }

    std::string reply;
    Ask("{\"v\":1,\"op\":\"status\"}\n", reply);  // the server's first thread is made
    ::Sleep(500);
    const long before = HandleCount(pid);
    int answered = 0;
    int failed = 0;
    const double start = NowMs();
    for (int i = 0; i < requests; ++i) {
        if (i % 50 == 13) {
            RawClient("");  // connects, says nothing, leaves
        } else if (i % 50 == 29) {
            RawClient("{\"v\":1,\"op\":\"sta");  // leaves mid-line
        }
        const char* line = i % 10 == 7 ? "{\"v\":1,\"op\":\n" : "{\"v\":1,\"op\":\"status\"}\n";
        if (Ask(line, reply) && !reply.empty()) {
            ++answered;
        } else {
            ++failed;
        }
    }
    const double elapsed = NowMs() - start;
    ::Sleep(1000);                                // threads of the last clients end
    Ask("{\"v\":1,\"op\":\"status\"}\n", reply);  // and are joined as this one comes
    ::Sleep(500);
    const long after = HandleCount(pid);
    // A line longer than any request: refused with "too-long", never read on
    // for ever.
    std::string oversized;
    Ask(std::string(6000, 'x'), oversized);
    std::printf("oversized: %s\n", oversized.find("\"error\":\"too-long\"") != std::string::npos
                                       ? "too-long"
                                       : oversized.c_str());
    std::printf("requests %d answered %d failed %d in %.0f ms (%.2f ms each)\n", requests, answered,
                failed, elapsed, elapsed / requests);
    std::printf("handles before %ld after %ld\n", before, after);

    for (int i = 0; i < switches; ++i) {
        const std::string line = std::string("{\"v\":1,\"op\":\"set\",\"pattern\":\"") +
                                 (i % 2 == 0 ? "000001" : "000000") + "\"}\n";
        mxt::ctl::ProgramChannel channel;
        std::string error;
        if (channel.Connect(error) != mxt::ctl::ProgramChannel::Open::Connected) {
            std::fprintf(stderr, "no connection: %s\n", error.c_str());
            return 1;
        }
        const double sent = NowMs();
        const bool ok = channel.Exchange(line, reply, 15000) == mxt::ctl::ProgramChannel::Io::Done;
        const double back = NowMs();
        std::printf("rt %.3f %.3f %s\n", sent, back,
                    ok && reply.find("\"ok\":true") != std::string::npos ? "ok" : "failed");
        ::Sleep(static_cast<DWORD>(gapMs));
    }
    return 0;
}

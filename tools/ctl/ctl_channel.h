// The client end of MXT52.EXE's control channel (Windows: its named pipe;
// elsewhere there is no program to talk to).
#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "ctl_trust.h"

namespace mxt::ctl {

class ProgramChannel {
public:
    enum class Open { Connected, NoProgram, Untrusted, Failed };
    enum class Io { Done, Closed, TimedOut };
    // The identity of a process by its id; empty when it cannot be read.
    using Identify = std::function<std::optional<ProcessIdentity>(unsigned long processId)>;

    // `identify` tells who the pipe's server is (tests stand in another
    // identity); by default the process's token says it. `pipeName` (UTF-8)
    // for tests; by default the program's pipe of this session.
    explicit ProgramChannel(Identify identify = IdentifyProcess, std::string pipeName = {});
    ~ProgramChannel();
    ProgramChannel(const ProgramChannel&) = delete;
    ProgramChannel& operator=(const ProgramChannel&) = delete;

    // Connects to the program of this session, and checks that its server
    // runs as this user in this session before anything is written.
    // NoProgram: none runs (or it has just ended). Untrusted: another
    // identity serves the pipe; the connection is closed again. Failed:
    // `error` says why (for Untrusted too).
    Open Connect(std::string& error);

    // The identity of a process (Windows: its token's user and its session);
    // elsewhere empty.
    static std::optional<ProcessIdentity> IdentifyProcess(unsigned long processId);
    // Whether this platform has a program to ask at all (Windows).
    static bool ProgramPossible();
    // Whether the program's window exists in this session (it runs, whether
    // or not its pipe does).
    static bool ProgramWindowExists();
    // Writes one request line and reads one reply line (without its
    // newline), within `timeoutMs`.
    Io Exchange(const std::string& request, std::string& reply, int timeoutMs);

private:
    class Impl;
    std::unique_ptr<Impl> m_impl;
};

}  // namespace mxt::ctl

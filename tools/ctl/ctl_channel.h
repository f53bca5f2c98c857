// The client end of MXT52.EXE's control channel (Windows: its named pipe;
// elsewhere there is no program to talk to).
#pragma once

#include <memory>
#include <string>

namespace mxt::ctl {

class ProgramChannel {
public:
    enum class Open { Connected, NoProgram, Failed };
    enum class Io { Done, Closed, TimedOut };

    ProgramChannel();
    ~ProgramChannel();
    ProgramChannel(const ProgramChannel&) = delete;
    ProgramChannel& operator=(const ProgramChannel&) = delete;

    // Connects to the program of this session. NoProgram: none runs (or it
    // has just ended). Failed: `error` says why.
    Open Connect(std::string& error);
    // Writes one request line and reads one reply line (without its
    // newline), within `timeoutMs`.
    Io Exchange(const std::string& request, std::string& reply, int timeoutMs);

private:
    class Impl;
    std::unique_ptr<Impl> m_impl;
};

}  // namespace mxt::ctl

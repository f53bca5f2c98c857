// mxt52ctl's exit codes, for scripts (docs/control.md lists them too).
#pragma once

#include <cstdio>
#include <string>

namespace mxt::ctl {

enum ExitCode : int {
    kExitOk = 0,
    kExitFailure = 1,    // anything else (the program misunderstood a request, ...)
    kExitUsage = 2,      // bad command line
    kExitNoDevice = 3,   // no MXT-52: no program and no port, a port without one, not connected
    kExitPortBusy = 4,   // the port is held by another program (MXT52.EXE included)
    kExitRefused = 5,    // the program or the rules refused (a change pending, exiting, ...)
    kExitLinkLost = 6,   // the device (or the program) stopped answering
    kExitUntrusted = 7,  // the pipe's server is not this user's program in this session
    kExitNotSaved = 8,   // rules in force in the program, but not stored in its settings file
};

// A result: the exit code and, when it is not kExitOk, what stderr says.
struct Outcome {
    int code = kExitOk;
    std::string message;
};

// Says what failed on stderr ("mxt52ctl: ..."); the exit code, for returning.
inline int Fail(const Outcome& outcome) {
    std::fprintf(stderr, "mxt52ctl: %s\n", outcome.message.c_str());
    return outcome.code;
}
inline int Fail(int code, const std::string& message) {
    return Fail(Outcome{code, message});
}

}  // namespace mxt::ctl

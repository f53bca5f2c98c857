/*
 * Stands in where there is no program to talk to: connecting reports that none runs and an
 * exchange reports a closed channel, so callers get ordinary results, and the error and reply
 * strings stay untouched.
 */
#include "ctl_channel.h"

namespace mxt::ctl {

// No MXT52.EXE runs natively: mxt52ctl always opens the port itself.
class ProgramChannel::Impl {};

ProgramChannel::ProgramChannel(Identify, std::string) {}
ProgramChannel::~ProgramChannel() = default;

ProgramChannel::Open ProgramChannel::Connect(std::string&) {
    return Open::NoProgram;
}

std::optional<ProcessIdentity> ProgramChannel::IdentifyProcess(unsigned long) {
    return std::nullopt;
}

bool ProgramChannel::ProgramPossible() {
    return false;
}

bool ProgramChannel::ProgramWindowExists() {
    return false;
}

ProgramChannel::Io ProgramChannel::Exchange(const std::string&, std::string&, int) {
    return Io::Closed;
}

}  // namespace mxt::ctl

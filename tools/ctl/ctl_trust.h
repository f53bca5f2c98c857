// Whether mxt52ctl may talk to whoever serves the control pipe. The pipe's
// name is known to every local account, so another one could make it first:
// before a request is written, the server's process must run as the same
// user in the same Windows session as mxt52ctl. Anything else, a server
// whose identity cannot be read included, is refused.
#pragma once

#include <optional>
#include <string>

namespace mxt::ctl {

struct ProcessIdentity {
    std::string user;           // the token user's SID, as text ("S-1-5-21-...")
    unsigned long session = 0;  // the Windows session
};

enum class PeerVerdict { Trusted, OtherUser, OtherSession, Unknown };

// `server` is empty when its identity could not be read.
PeerVerdict JudgePipeServer(const ProcessIdentity& self,
                            const std::optional<ProcessIdentity>& server);

// What stderr says about a refused server.
std::string RefusalText(PeerVerdict verdict);

}  // namespace mxt::ctl

/*
 * Compares two process identities, the user before the session, and words the reason for a
 * refusal.
 */
#include "ctl_trust.h"

namespace mxt::ctl {

PeerVerdict JudgePipeServer(const ProcessIdentity& self,
                            const std::optional<ProcessIdentity>& server) {
    // An empty user on either side gives Unknown; without this, two unreadable identities would
    // compare equal and pass.
    if (!server || server->user.empty() || self.user.empty()) {
        return PeerVerdict::Unknown;
    }
    if (server->user != self.user) {
        return PeerVerdict::OtherUser;
    }
    if (server->session != self.session) {
        return PeerVerdict::OtherSession;
    }
    return PeerVerdict::Trusted;
}

// Call it only for a refusal: Trusted has no wording and would read "cannot be identified".
std::string RefusalText(PeerVerdict verdict) {
    const std::string why = verdict == PeerVerdict::OtherUser ? "runs as another user"
                            : verdict == PeerVerdict::OtherSession
                                ? "runs in another Windows session"
                                : "cannot be identified";
    return "refused: the program serving MXT52.EXE's control pipe " + why +
           ", so it is not this user's MXT52.EXE; nothing was sent to it";
}

}  // namespace mxt::ctl

// The control channel's requests, run on the strip. HandleRequest runs on
// the user-interface thread, where the strip lives, and returns at once (as
// a menu click does). A switch the strip took still waits for the device's
// answer: AwaitDevice waits on the change's ticket on the calling thread
// (the pipe server's), so the window never waits for a client.
#pragma once

#include <functional>
#include <string>

#include "control/control_protocol.h"
#include "control/program_parts.h"
#include "strip/controller.h"

namespace mxt::control {

// How long AwaitDevice waits for the device's answer at most: a read in
// flight, the set-outlets exchange and its retry, with room to spare.
constexpr int kDeviceAnswerWaitMs = Controller::kServeWaitMs + 500;

struct Handled {
    std::string reply;  // the whole reply, unless awaitDevice
    bool awaitDevice = false;
    // For AwaitDevice: the request and the ticket of its change.
    Request request;
    Ticket ticket = 0;
};

// On the user-interface thread. `parts` answers the requests about the
// energy and the rules (control_program_ops.h); without it they are
// answered "unavailable".
Handled HandleRequest(Controller& controller, const Request& request,
                      ProgramParts* parts = nullptr);
StatusView ViewOf(const StripSnapshot& snapshot);

// On another thread: the reply once the strip has settled the change (or
// `timeoutMs` passed, or `stop` returned true). A change the device did not
// confirm, or one overtaken by a later change before the answer came, is a
// failure: the reply never claims states the device has not confirmed.
std::string AwaitDevice(const TicketBook& tickets, const Handled& handled, int timeoutMs,
                        const std::function<bool()>& stop);

}  // namespace mxt::control

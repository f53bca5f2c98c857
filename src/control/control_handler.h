// The control channel's requests, run on the controller. HandleRequest runs
// on the user-interface thread, where the controller lives, and returns at
// once (as a menu click does). A switch the controller made still waits for
// the device's answer: AwaitDevice waits for it on the calling thread (the
// pipe server's), looking only at the worker's shared atomics, so the
// window never waits for a client.
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <string>

#include "strip/controller.h"
#include "control/control_protocol.h"

namespace mxt::control {

// How long AwaitDevice waits for the device's answer at most: a read in
// flight, the set-outlets exchange and its retry, with room to spare.
constexpr int kDeviceAnswerWaitMs = Controller::kServeWaitMs + 500;

struct Handled {
    std::string reply;  // the whole reply, unless awaitDevice
    bool awaitDevice = false;
    // For AwaitDevice: the request, the states commanded, the worker's count
    // of served requests before this one.
    Request request;
    std::array<int32_t, kOutletCount> states{};
    uint32_t servedBefore = 0;
};

// On the user-interface thread.
Handled HandleRequest(Controller& controller, const Request& request);
StatusView ViewOf(const Controller& controller);

// On another thread: the reply once the worker has served the change (or
// `timeoutMs` passed, or `stop` returned true). A change the device did not
// accept, or one overtaken by a later change before the answer came, is a
// failure: the reply never claims states the device has not confirmed.
std::string AwaitDevice(const WorkerShared& shared, const Handled& handled, int timeoutMs,
                        const std::function<bool()>& stop);

}  // namespace mxt::control

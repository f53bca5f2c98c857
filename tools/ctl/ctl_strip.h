// The strip as mxt52ctl reaches it: through the running MXT52.EXE (its
// control channel) or on the port directly. Each call returns the exit
// outcome; the message says what went wrong, for stderr.
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <string>

#include <nlohmann/json.hpp>

#include "ctl_exit.h"
#include "ctl_options.h"
#include "ctl_snapshot.h"

namespace mxt::ctl {

class Strip {
public:
    virtual ~Strip() = default;
    // The state and the readings.
    virtual Outcome Read(Snapshot& snapshot) = 0;
    // on/off/toggle/set as `options` says; `states` the six states the
    // device confirmed.
    virtual Outcome Change(const Options& options, std::array<int32_t, kOutletCount>& states) = 0;
};

// One request to MXT52.EXE on a connection of its own, and its reply read
// strictly (ctl_reply.h): `reply` holds it when the outcome is kExitOk.
// `noProgram`, when given, tells that no program runs (the outcome is then
// kExitLinkLost, "has ended", as for a program that ended mid-request).
Outcome AskProgram(const nlohmann::json& request, nlohmann::json& reply, int timeoutMs,
                   bool* noProgram = nullptr);

// Through MXT52.EXE: one connection per request, so a long watch interval
// or a restarted program costs nothing.
std::unique_ptr<Strip> MakeProgramStrip();

// On the port: opened exclusively and the device identified, or the reason
// it is not (kExitNoDevice, kExitPortBusy). The port closes with the object.
std::unique_ptr<Strip> OpenDirectStrip(const std::string& portName, int32_t unitPrice,
                                       Outcome& outcome);

}  // namespace mxt::ctl

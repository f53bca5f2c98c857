// The waiting MQTT commands given to the strip as one change, under the
// strip's own rules: refused while there is no device; while the strip does
// not answer, a batch with a switch-off is given (the strip keeps the
// switch-offs and sends them first when it answers) and one of ONs only is
// refused, never kept for later; a batch whose result the strip confirms
// already is applied at once. Shared by the Linux bridge and the program.
#pragma once

#include <cstdint>
#include <functional>

#include "mqtt/command_batcher.h"
#include "strip/strip_types.h"

namespace mxt::mqtt {

enum class DispatchEvent {
    Nothing,        // nothing waiting, or the strip is sending: the batch waits
    NoDevice,       // refused: no device connected
    NoAnswer,       // refused: the device does not answer and no switch-off was asked
    AlreadyThere,   // applied: the device is in that state already
    Given,          // given to the strip: settle on its ticket's end
    Failed,         // an ON for a strip that does not answer: failed
    FailedOffKept,  // as Failed, but the switch-offs among them are kept
};

struct Dispatched {
    DispatchEvent event = DispatchEvent::Nothing;
    Ticket ticket = 0;  // with Given: the change's ticket, to settle the batch on
};

// `change` gives the strip the outlets' states (a mask) with the cause MQTT.
Dispatched DispatchCommands(CommandBatcher& commands, const StripSnapshot& snapshot,
                            const std::function<ChangeResult(int32_t pattern)>& change);

}  // namespace mxt::mqtt

#include "mqtt/command_dispatch.h"

namespace mxt::mqtt {

Dispatched DispatchCommands(CommandBatcher& commands, const StripSnapshot& snapshot,
                            const std::function<ChangeResult(int32_t pattern)>& change) {
    if (!commands.HasWaiting() || commands.InFlight()) {
        return {};  // the next batch goes once the strip has settled this one
    }
    if (snapshot.connection == Connection::NotConnected) {
        commands.RejectWaiting();
        return {DispatchEvent::NoDevice, 0};
    }
    if (snapshot.changing) {
        return {};  // the strip is sending: the batch waits for its answer
    }
    const int32_t commanded = snapshot.commandedMask;
    if (snapshot.connection == Connection::LinkLost &&
        (commanded & ~commands.Preview(commanded)) == 0) {
        commands.RejectWaiting();  // no switch-off among them: refused, not kept
        return {DispatchEvent::NoAnswer, 0};
    }
    const int32_t pattern = commands.Take(commanded);
    if (snapshot.connection == Connection::Connected && pattern == snapshot.confirmedMask &&
        snapshot.pendingMask == 0) {
        commands.Settle(true);
        return {DispatchEvent::AlreadyThere, 0};
    }
    const ChangeResult result = change(pattern);
    if (result.refusal == Refusal::None || (result.offKept && pattern == result.commandedMask)) {
        // Sent, or (the strip lost) only switch-offs, kept until it answers.
        return {DispatchEvent::Given, result.ticket};
    }
    commands.Settle(false);
    return {result.offKept ? DispatchEvent::FailedOffKept : DispatchEvent::Failed, 0};
}

}  // namespace mxt::mqtt

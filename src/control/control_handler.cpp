/*
 * Turns a parsed request into a reply in two stages. HandleRequest answers the queries and the
 * rule changes in full; for Switch and Set it works out the new states, asks the controller for
 * the change and returns either a refusal or a ticket. AwaitDevice then waits on that ticket and
 * words the outcome. What the second stage needs travels in the Handled value, so it does not
 * touch the controller.
 */
#include "control/control_handler.h"

#include "control/control_program_ops.h"
#include "resources/ui_texts.h"

namespace mxt::control {
namespace {

const char* ConnectionName(Connection connection) {
    switch (connection) {
        case Connection::Connected:
            return "connected";
        case Connection::LinkLost:
            return "link-lost";
        case Connection::Exiting:
            return "exiting";
        case Connection::NotConnected:
            break;
    }
    // Reached for NotConnected, and for a value outside the enum, so the result is never null.
    return "not-connected";
}

std::string Refused(const Request& request, const ChangeResult& result) {
    // A refusal because of a lost link has two wordings: offKept tells the client that its
    // switch-off is still held and will be sent later, so it need not ask again.
    switch (result.refusal) {
        case Refusal::NotConnected:
            return ErrorReply(request.id, error::kNotConnected, text::kNoConnection);
        case Refusal::LinkLost:
            return ErrorReply(request.id, error::kLinkLost,
                              result.offKept ? "the strip does not answer; the switch-off is "
                                               "kept and sent first when it answers"
                                             : text::kNoConnection);
        case Refusal::Pending:
            return ErrorReply(request.id, error::kPending, text::kOutletChangeBusy);
        case Refusal::Waiting:
            return ErrorReply(request.id, error::kWaiting,
                              "the program is waiting for the device (disconnect, port change)");
        case Refusal::Exiting:
        case Refusal::None:
            break;
    }
    return ErrorReply(request.id, error::kExiting, "the program is exiting");
}

}  // namespace

StatusView ViewOf(const StripSnapshot& snapshot) {
    StatusView view;
    view.connection = ConnectionName(snapshot.connection);
    if (snapshot.port > 0) {
        view.port = "COM" + std::to_string(snapshot.port);
    }
    // A mask left over while there is no connection is not shown as pending, since nothing is then
    // on its way to the strip.
    view.pending = snapshot.connection != Connection::NotConnected && snapshot.pendingMask != 0;
    for (int i = 0; i < kOutletCount; ++i) {
        OutletView& outlet = view.outlets[static_cast<size_t>(i)];
        outlet.on = snapshot.On(i);
        // A reading may be absent for one outlet and present for another; without one the watts
        // are kNoReading, the cost 0 and the alarm off.
        const auto& reading = snapshot.readings[static_cast<size_t>(i)];
        outlet.watts = reading ? reading->watts : kNoReading;
        outlet.costTenths = reading ? reading->costTenths : 0;
        outlet.alarm = reading && reading->alarm;
    }
    return view;
}

Handled HandleRequest(Controller& controller, const Request& request, ProgramParts* parts) {
    Handled handled;
    handled.request = request;
    switch (request.op) {
        case Op::Status:
            handled.reply = StatusReply(request, ViewOf(controller.Snapshot()));
            return handled;
        case Op::Readings:
            handled.reply = ReadingsReply(request, ViewOf(controller.Snapshot()));
            return handled;
        case Op::Energy:
            handled.reply = AnswerEnergy(request, parts);
            return handled;
        case Op::Rules:
            handled.reply = AnswerRules(request, parts);
            return handled;
        case Op::RulesSet:
        case Op::RulesClear:
            handled.reply = AnswerRulesChange(request, parts);
            return handled;
        case Op::Switch:
        case Op::Set:
            break;
    }
    // The change starts from commandedMask, so outlets the request does not name keep their
    // commanded state and a toggle flips that state.
    const StripSnapshot before = controller.Snapshot();
    const ChangeResult change =
        controller.Change(ApplySwitch(request, StatesOf(before.commandedMask)), Cause::Control);
    if (change.refusal != Refusal::None) {
        handled.reply = Refused(request, change);
        return handled;
    }
    // The reply stays empty here; the caller must pass this value to AwaitDevice to get one.
    handled.awaitDevice = true;
    handled.ticket = change.ticket;
    return handled;
}

std::string AwaitDevice(const TicketBook& tickets, const Handled& handled, int timeoutMs,
                        const std::function<bool()>& stop) {
    if (!handled.awaitDevice) {
        return handled.reply;
    }
    const ChangeRecord record = tickets.Wait(handled.ticket, timeoutMs, stop);
    switch (record.outcome) {
        case ChangeOutcome::Confirmed:
            // Built from the states this change asked for, not from a new snapshot, which a later
            // change could already have altered.
            return SwitchReply(handled.request, StatesOf(record.askedMask));
        case ChangeOutcome::Overtaken:
            return ErrorReply(handled.request.id, error::kUnconfirmed,
                              "another change overtook this one before the device answered");
        case ChangeOutcome::Failed:
            return ErrorReply(handled.request.id, error::kUnconfirmed, text::kOutletSetupFailed);
        case ChangeOutcome::Refused:
            break;
        case ChangeOutcome::Pending:
            // Still pending means that the wait ended by time-out or by stop. Asking stop again
            // tells them apart: a stop is answered as "exiting", a time-out as "unconfirmed".
            if (stop && stop()) {
                break;
            }
            return ErrorReply(handled.request.id, error::kUnconfirmed,
                              "the device did not answer in time");
    }
    return ErrorReply(handled.request.id, error::kExiting, "the program is exiting");
}

}  // namespace mxt::control

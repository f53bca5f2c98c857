#include "control/control_handler.h"

#include <chrono>
#include <thread>

#include "resources/ui_texts.h"

namespace mxt::control {
namespace {

// How often AwaitDevice looks at the worker's count: a 5 ms pause (a timer
// tick on a stock Windows) adds nothing noticeable to the 15 ms or more an
// exchange takes.
constexpr auto kAwaitPollInterval = std::chrono::milliseconds(5);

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
    return "not-connected";
}

std::string Refused(const Request& request, OutletRefusal refusal) {
    switch (refusal) {
        case OutletRefusal::NotConnected:
            return ErrorReply(request.id, error::kNotConnected, text::kNoConnection);
        case OutletRefusal::LinkLost:
            return ErrorReply(request.id, error::kLinkLost, text::kNoConnection);
        case OutletRefusal::Pending:
            return ErrorReply(request.id, error::kPending, text::kOutletChangeBusy);
        case OutletRefusal::Waiting:
            return ErrorReply(request.id, error::kWaiting,
                              "the program is waiting for the device (disconnect, port change)");
        case OutletRefusal::Exiting:
        case OutletRefusal::None:
            break;
    }
    return ErrorReply(request.id, error::kExiting, "the program is exiting");
}

std::string Outcome(const Request& request, SetOutcome outcome,
                    const std::array<int32_t, kOutletCount>& states) {
    switch (outcome) {
        case SetAccepted:
            return SwitchReply(request, states);
        case SetNotSent:
            return ErrorReply(request.id, error::kLinkLost, text::kNoConnection);
        case SetNoReply:
        case SetWrongReply:
            break;
    }
    return ErrorReply(request.id, error::kUnconfirmed, text::kOutletSetupFailed);
}

int32_t MaskOf(const std::array<int32_t, kOutletCount>& states) {
    int32_t mask = 0;
    for (int i = 0; i < kOutletCount; ++i) {
        mask |= states[static_cast<size_t>(i)] != 0 ? 1 << i : 0;
    }
    return mask;
}

}  // namespace

StatusView ViewOf(const Controller& controller) {
    StatusView view;
    view.connection = ConnectionName(controller.State());
    if (controller.m_currentPort > 0) {
        view.port = "COM" + std::to_string(controller.m_currentPort);
    }
    view.pending = controller.OutletChangePending();
    const auto shared = controller.SharedState();
    for (int i = 0; i < kOutletCount; ++i) {
        OutletView& outlet = view.outlets[static_cast<size_t>(i)];
        outlet.on = controller.OutletState(i) != 0;
        // Readings only while the link is up: none is shown as if live.
        const bool live = controller.State() == Connection::Connected;
        const int32_t watts = controller.Power(i);
        outlet.watts = live && watts >= 0 ? watts : kNoReading;
        outlet.costTenths = shared->m_readings.cost[i].load();
        outlet.alarm = live && shared->m_readings.alarm[i].load() != 0;
    }
    return view;
}

Handled HandleRequest(Controller& controller, const Request& request) {
    Handled handled;
    handled.request = request;
    switch (request.op) {
        case Op::Status:
            handled.reply = StatusReply(request, ViewOf(controller));
            return handled;
        case Op::Readings:
            handled.reply = ReadingsReply(request, ViewOf(controller));
            return handled;
        case Op::Switch:
        case Op::Set:
            break;
    }
    const OutletChange change =
        controller.ChangeOutlets(ApplySwitch(request, controller.OutletStates()));
    if (change.refusal != OutletRefusal::None) {
        handled.reply = Refused(request, change.refusal);
        return handled;
    }
    if (change.sentHere) {
        handled.reply = Outcome(request, change.outcome, change.states);
        return handled;
    }
    handled.awaitDevice = true;
    handled.states = change.states;
    handled.servedBefore = change.servedBefore;
    return handled;
}

std::string AwaitDevice(const WorkerShared& shared, const Handled& handled, int timeoutMs,
                        const std::function<bool()>& stop) {
    if (!handled.awaitDevice) {
        return handled.reply;
    }
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    while (shared.m_setsServed.load() == handled.servedBefore) {
        if (stop && stop()) {
            return ErrorReply(handled.request.id, error::kExiting, "the program is exiting");
        }
        if (std::chrono::steady_clock::now() >= deadline) {
            return ErrorReply(handled.request.id, error::kUnconfirmed,
                              "the device did not answer in time");
        }
        std::this_thread::sleep_for(kAwaitPollInterval);
    }
    // The outcome is stored before the count moves on; the mask says which
    // pattern it speaks of, should a later change have been served already.
    const auto outcome = static_cast<SetOutcome>(shared.m_setOutcome.load());
    if (outcome == SetAccepted && shared.m_setMask.load() != MaskOf(handled.states)) {
        return ErrorReply(handled.request.id, error::kUnconfirmed,
                          "another change overtook this one before the device answered");
    }
    return Outcome(handled.request, outcome, handled.states);
}

}  // namespace mxt::control

// The strip through MXT52.EXE's control channel.
#include <nlohmann/json.hpp>

#include "control/control_protocol.h"
#include "ctl_channel.h"
#include "ctl_strip.h"

namespace mxt::ctl {
namespace {

using nlohmann::json;

// The program answers within its own bounds (the window, then the device):
// this is only for a program that hangs.
constexpr int kReplyWaitMs = 15000;

// Groups the program's error names by what a script can do about them. A name not listed here
// still gives a nonzero code, kExitFailure.
int CodeOf(const std::string& error) {
    namespace e = control::error;
    if (error == e::kNotConnected) {
        return kExitNoDevice;
    }
    if (error == e::kLinkLost || error == e::kUnconfirmed) {
        return kExitLinkLost;
    }
    if (error == e::kPending || error == e::kWaiting || error == e::kExiting ||
        error == e::kServerBusy || error == e::kNoAnswer) {
        return kExitRefused;
    }
    return kExitFailure;
}

// Only errors that need context get their own wording; the others pass on the program's message as
// it came.
std::string Describe(const std::string& error, const std::string& message) {
    namespace e = control::error;
    if (error == e::kNotConnected) {
        return "MXT52.EXE is not connected to the strip (" + message + ")";
    }
    if (error == e::kLinkLost) {
        return "MXT52.EXE has lost the strip and is looking for it (" + message + ")";
    }
    if (error == e::kPending) {
        return "refused: an outlet change is still being sent (" + message + "); try again";
    }
    return "MXT52.EXE: " + message;
}

// Keeps no connection and no state between calls: each Read or Change goes through Ask, which
// connects, exchanges one line each way and disconnects.
class ProgramStrip final : public Strip {
public:
    Outcome Read(Snapshot& snapshot) override {
        json reply;
        Outcome outcome = Ask({{"v", control::kProtocolVersion}, {"op", "status"}}, reply);
        if (outcome.code != kExitOk) {
            return outcome;
        }
        // Cleared only once a good reply is in, so a failed request leaves the caller's snapshot
        // as it was.
        snapshot = Snapshot{};
        snapshot.connection = reply.value("connection", "");
        if (const auto port = reply.find("port"); port != reply.end() && port->is_string()) {
            snapshot.port = port->get<std::string>();
        }
        const auto outlets = reply.find("outlets");
        // The loop below indexes the array without further checks, so the count has to match
        // exactly.
        if (outlets == reply.end() || !outlets->is_array() || outlets->size() != kOutletCount) {
            return {kExitFailure, "MXT52.EXE sent a status this mxt52ctl does not understand"};
        }
        for (size_t i = 0; i < kOutletCount; ++i) {
            const json& o = (*outlets)[i];
            OutletReading& r = snapshot.outlets[i];
            r.on = o.value("on", false) ? 1 : 0;
            const auto watts = o.find("watts");
            // -1 stands for no reading (missing, null or not an integer), which keeps it apart
            // from a measured 0 watts.
            r.watts = watts != o.end() && watts->is_number_integer() ? watts->get<int32_t>() : -1;
            const auto cost = o.find("cost_per_hour");
            // To tenths, rounded by adding a half before the cast cuts off the fraction: 1.26
            // becomes 12.6 + 0.5 = 13.1, so 13.
            r.costTenths = cost != o.end() && cost->is_number()
                               ? static_cast<int32_t>(cost->get<double>() * 10.0 + 0.5)
                               : 0;
            r.alarm = o.value("alarm", false);
        }
        return {};
    }

    // `states` comes from the reply and not from the request: for on, off and toggle the request
    // names only some outlets, and the result depends on states the program holds.
    Outcome Change(const Options& options, std::array<int32_t, kOutletCount>& states) override {
        json request = {{"v", control::kProtocolVersion}};
        if (options.command == Command::Set) {
            request["op"] = "set";
            request["pattern"] = control::PatternText(options.pattern);
        } else {
            request["op"] = "switch";
            request["action"] = options.command == Command::On    ? "on"
                                : options.command == Command::Off ? "off"
                                                                  : "toggle";
            json outlets = json::array();
            for (int i = 0; i < kOutletCount; ++i) {
                // Bit 0 is outlet 1, so mask 5 is sent as [1, 3].
                if ((options.mask & (1 << i)) != 0) {
                    outlets.push_back(i + 1);
                }
            }
            request["outlets"] = std::move(outlets);
        }
        json reply;
        Outcome outcome = Ask(request, reply);
        if (outcome.code != kExitOk) {
            return outcome;
        }
        const auto pattern = reply.find("pattern");
        // The order matters: get<std::string> throws on a value that is not a string, so the type
        // is tested first.
        if (pattern == reply.end() || !pattern->is_string() ||
            !control::ParsePattern(pattern->get<std::string>(), states)) {
            return {kExitFailure, "MXT52.EXE sent a reply this mxt52ctl does not understand"};
        }
        return {};
    }

private:
    // `reply` is to be used only when the outcome is kExitOk; after a refusal it holds the error
    // object, and after a failed exchange it is unchanged.
    Outcome Ask(const json& request, json& reply) {
        ProgramChannel channel;
        std::string error;
        switch (channel.Connect(error)) {
            case ProgramChannel::Open::Connected:
                break;
            case ProgramChannel::Open::NoProgram:
                return {kExitLinkLost, "MXT52.EXE has ended"};
            case ProgramChannel::Open::Failed:
                return {kExitFailure, error};
        }
        std::string line;
        // The newline ends the request. dump() without an indent writes a single line and escapes
        // newlines inside strings, so none can cut the request short.
        switch (channel.Exchange(request.dump() + "\n", line, kReplyWaitMs)) {
            case ProgramChannel::Io::Done:
                break;
            case ProgramChannel::Io::Closed:
                return {kExitLinkLost, "MXT52.EXE closed the connection (it is exiting)"};
            case ProgramChannel::Io::TimedOut:
                return {kExitLinkLost, "MXT52.EXE did not answer in time"};
        }
        // With false as the third argument a malformed line does not throw but gives a discarded
        // value, which is no object and so fails the next test.
        reply = json::parse(line, nullptr, false);
        if (!reply.is_object() || !reply.contains("ok")) {
            return {kExitFailure, "MXT52.EXE sent a reply this mxt52ctl does not understand"};
        }
        // A refusal becomes an exit code for scripts and a sentence for stderr, both chosen by the
        // same error name.
        if (!reply.value("ok", false)) {
            const std::string code = reply.value("error", "");
            return {CodeOf(code), Describe(code, reply.value("message", ""))};
        }
        return {};
    }
};

}  // namespace

// Succeeds even when no program runs, as nothing is connected here; that shows at the first Read
// or Change.
std::unique_ptr<Strip> MakeProgramStrip() {
    return std::make_unique<ProgramStrip>();
}

}  // namespace mxt::ctl

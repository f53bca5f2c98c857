// The strip through MXT52.EXE's control channel.
#include <nlohmann/json.hpp>

#include "control/control_protocol.h"
#include "ctl_channel.h"
#include "ctl_reply.h"
#include "ctl_strip.h"

namespace mxt::ctl {
namespace {

using nlohmann::json;

// The program answers within its own bounds (the window, then the device):
// this is only for a program that hangs.
constexpr int kReplyWaitMs = 15000;

// Holds no state of its own: Read and Change each go through Ask, which opens a fresh channel for
// one request and one reply. The program can therefore come and go between two calls, and each
// call finds that out for itself.
class ProgramStrip final : public Strip {
public:
    Outcome Read(Snapshot& snapshot) override {
        json reply;
        Outcome outcome = Ask({{"v", control::kProtocolVersion}, {"op", "status"}}, reply);
        // Must come before the general test below, which would hand back kExitRefused. ReadReply
        // leaves the parsed object in `reply` even for a refusal, so "error" can be read here;
        // when the exchange itself failed, `reply` is still null, and is_object keeps value() from
        // throwing on it.
        if (outcome.code == kExitRefused && reply.is_object() &&
            reply.value("error", "") == control::error::kExiting) {
            // Asked for the state while the program ends: to a reader (a
            // watch above all) that is the program going away, as when its
            // pipe closes mid-request.
            return {kExitLinkLost, "MXT52.EXE is exiting"};
        }
        if (outcome.code != kExitOk) {
            return outcome;
        }
        return ReadStatus(reply, snapshot);
    }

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
            // Bit i of the mask is outlet i + 1 on the wire: a mask of 5 (bits 0 and 2) gives [1,
            // 3].
            json outlets = json::array();
            for (int i = 0; i < kOutletCount; ++i) {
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
        return ReadChange(reply, states);
    }

private:
    static Outcome Ask(const json& request, json& reply) {
        return AskProgram(request, reply, kReplyWaitMs);
    }
};

}  // namespace

// One connection, one request line, one reply line. An ended program and a lost link both give
// kExitLinkLost, so a caller that must tell them apart passes `noProgram`; it is true only when
// Connect found no program.
Outcome AskProgram(const json& request, json& reply, int timeoutMs, bool* noProgram) {
    if (noProgram != nullptr) {
        *noProgram = false;
    }
    ProgramChannel channel;
    std::string error;
    switch (channel.Connect(error)) {
        case ProgramChannel::Open::Connected:
            break;
        case ProgramChannel::Open::NoProgram:
            if (noProgram != nullptr) {
                *noProgram = true;
            }
            return {kExitLinkLost, "MXT52.EXE has ended"};
        case ProgramChannel::Open::Untrusted:
            return {kExitUntrusted, error};
        case ProgramChannel::Open::Failed:
            return {kExitFailure, error};
    }
    // The newline ends the request. Only Done falls through to the parsing; `line` is not looked
    // at after a close or a timeout.
    std::string line;
    switch (channel.Exchange(request.dump() + "\n", line, timeoutMs)) {
        case ProgramChannel::Io::Done:
            break;
        case ProgramChannel::Io::Closed:
            return {kExitLinkLost, "MXT52.EXE closed the connection (it is exiting)"};
        case ProgramChannel::Io::TimedOut:
            return {kExitLinkLost, "MXT52.EXE did not answer in time"};
    }
    return ReadReply(line, reply);
}

std::unique_ptr<Strip> MakeProgramStrip() {
    return std::make_unique<ProgramStrip>();
}

}  // namespace mxt::ctl

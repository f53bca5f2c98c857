#include "ctl_reply.h"

#include <cmath>

#include "control/control_protocol.h"

namespace mxt::ctl {
namespace {

using nlohmann::json;

Outcome NotUnderstood(const std::string& what) {
    return {kExitFailure, "MXT52.EXE sent a reply this mxt52ctl does not understand (" + what +
                              "); nothing more was done"};
}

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

// The member `key` when it has the type `is` asks for.
template <class Is>
const json* Member(const json& object, const char* key, Is is) {
    const auto it = object.find(key);
    return it != object.end() && is(*it) ? &*it : nullptr;
}

bool IsString(const json& j) {
    return j.is_string();
}
bool IsBool(const json& j) {
    return j.is_boolean();
}

}  // namespace

Outcome ReadReply(const std::string& line, json& reply) {
    reply = json::parse(line, nullptr, false);
    if (reply.is_discarded() || !reply.is_object()) {
        return NotUnderstood("not a JSON object");
    }
    const json* ok = Member(reply, "ok", IsBool);
    if (ok == nullptr) {
        return NotUnderstood("no \"ok\"");
    }
    const json* version = Member(reply, "v", [](const json& j) { return j.is_number_integer(); });
    if (version == nullptr || version->get<int64_t>() != control::kProtocolVersion) {
        return NotUnderstood("not protocol version 1");
    }
    if (!ok->get<bool>()) {
        const json* error = Member(reply, "error", IsString);
        const json* message = Member(reply, "message", IsString);
        if (error == nullptr) {
            return NotUnderstood("a refusal without its \"error\"");
        }
        const std::string code = error->get<std::string>();
        return {CodeOf(code),
                Describe(code, message != nullptr ? message->get<std::string>() : code)};
    }
    return {};
}

Outcome ReadStatus(const json& reply, Snapshot& snapshot) {
    snapshot = Snapshot{};
    const json* connection = Member(reply, "connection", IsString);
    if (connection == nullptr) {
        return NotUnderstood("no \"connection\"");
    }
    snapshot.connection = connection->get<std::string>();
    if (snapshot.connection != "connected" && snapshot.connection != "not-connected" &&
        snapshot.connection != "link-lost" && snapshot.connection != "exiting") {
        return NotUnderstood("connection \"" + snapshot.connection + "\"");
    }
    const json* port =
        Member(reply, "port", [](const json& j) { return j.is_string() || j.is_null(); });
    if (port == nullptr) {
        return NotUnderstood("no \"port\"");
    }
    snapshot.port = port->is_string() ? port->get<std::string>() : "";
    const json* outlets = Member(reply, "outlets", [](const json& j) { return j.is_array(); });
    if (outlets == nullptr || outlets->size() != kOutletCount) {
        return NotUnderstood("not six outlets");
    }
    for (size_t i = 0; i < kOutletCount; ++i) {
        const json& o = (*outlets)[i];
        const std::string which = "outlet " + std::to_string(i + 1);
        if (!o.is_object()) {
            return NotUnderstood(which + " is no object");
        }
        const json* number =
            Member(o, "outlet", [](const json& j) { return j.is_number_integer(); });
        const json* on = Member(o, "on", IsBool);
        const json* watts = Member(o, "watts", [](const json& j) {
            return j.is_null() ||
                   (j.is_number_integer() && j.get<int64_t>() >= 0 && j.get<int64_t>() <= 100000);
        });
        const json* cost = Member(o, "cost_per_hour", [](const json& j) {
            return j.is_null() || (j.is_number() && std::isfinite(j.get<double>()) &&
                                   j.get<double>() >= 0 && j.get<double>() <= 1e7);
        });
        const json* alarm = Member(o, "alarm", IsBool);
        if (number == nullptr || number->get<int64_t>() != static_cast<int64_t>(i + 1) ||
            on == nullptr || watts == nullptr || cost == nullptr || alarm == nullptr) {
            return NotUnderstood(which);
        }
        OutletReading& r = snapshot.outlets[i];
        r.on = on->get<bool>() ? 1 : 0;
        r.watts = watts->is_null() ? -1 : static_cast<int32_t>(watts->get<int64_t>());
        r.costTenths =
            cost->is_null() ? 0 : static_cast<int32_t>(std::lround(cost->get<double>() * 10.0));
        r.alarm = alarm->get<bool>();
    }
    return {};
}

Outcome ReadChange(const json& reply, std::array<int32_t, kOutletCount>& states) {
    const json* pattern = Member(reply, "pattern", IsString);
    if (pattern == nullptr || !control::ParsePattern(pattern->get<std::string>(), states)) {
        return NotUnderstood("no pattern of six outlets");
    }
    return {};
}

}  // namespace mxt::ctl

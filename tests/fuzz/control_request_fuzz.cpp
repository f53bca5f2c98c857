// The control channel's request parser on any line a client could send.
// Besides crashes and sanitizer reports it stops on a broken promise: a
// reply that is not one line of valid JSON with "v" and "ok", an id not
// echoed as it came, a switch that touches an outlet the request did not
// name, or an accepted request that reads differently once written again.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <nlohmann/json.hpp>
#include <string>

#include "control/control_protocol.h"
#include "fuzz_check.h"

namespace {

using namespace mxt::control;
using mxt::kOutletCount;
using nlohmann::json;

json OneLine(const std::string& reply) {
    CHECK(!reply.empty() && reply.back() == '\n');
    CHECK(reply.find('\n') == reply.size() - 1);
    const json parsed = json::parse(reply, nullptr, false);
    CHECK(parsed.is_object());
    CHECK(parsed.value("v", 0) == kProtocolVersion);
    CHECK(parsed.contains("ok") && parsed["ok"].is_boolean());
    return parsed;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string line(reinterpret_cast<const char*>(data), size);
    Request request;
    Error error;
    if (!ParseRequest(line, request, error)) {
        CHECK(!error.code.empty() && !error.message.empty());
        const json reply = OneLine(ErrorReply(error));
        CHECK(reply["ok"] == false);
        CHECK(reply["error"] == error.code);
        if (!error.id.empty()) {
            CHECK(reply["id"].dump() == error.id);
        }
        return 0;
    }
    CHECK(size <= kMaxRequestBytes);
    StatusView status;
    status.connection = "connected";
    const json reply = OneLine(StatusReply(request, status));
    CHECK(request.id.empty() ? !reply.contains("id") : reply["id"].dump() == request.id);

    // Outlets the request did not name keep their state, whatever it was.
    for (int present = 0; present < 64; present += 21) {
        std::array<int32_t, kOutletCount> before{};
        for (int i = 0; i < kOutletCount; ++i) {
            before[static_cast<size_t>(i)] = (present >> i) & 1;
        }
        const auto after = ApplySwitch(request, before);
        for (int i = 0; i < kOutletCount; ++i) {
            const auto at = static_cast<size_t>(i);
            CHECK(after[at] == 0 || after[at] == 1);
            if (request.op == Op::Switch && (request.mask & (1 << i)) == 0) {
                CHECK(after[at] == before[at]);
            }
        }
        OneLine(SwitchReply(request, after));
    }

    // Written again as a client would, it reads the same.
    json again = {{"v", kProtocolVersion}};
    switch (request.op) {
        case Op::Status:
            again["op"] = "status";
            break;
        case Op::Readings:
            again["op"] = "readings";
            break;
        case Op::Set:
            again["op"] = "set";
            again["pattern"] = PatternText(request.pattern);
            break;
        case Op::Switch: {
            again["op"] = "switch";
            again["action"] = request.action == Action::On    ? "on"
                              : request.action == Action::Off ? "off"
                                                              : "toggle";
            json outlets = json::array();
            for (int i = 0; i < kOutletCount; ++i) {
                if ((request.mask & (1 << i)) != 0) {
                    outlets.push_back(i + 1);
                }
            }
            again["outlets"] = outlets;
            break;
        }
    }
    Request reread;
    CHECK(ParseRequest(again.dump(), reread, error));
    CHECK(reread.op == request.op && reread.mask == request.mask &&
          reread.pattern == request.pattern);
    if (request.op == Op::Switch) {
        CHECK(reread.action == request.action);
    }
    return 0;
}

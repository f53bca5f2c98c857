// The control channel's request parser on any line a client could send.
// Besides crashes and sanitizer reports it stops on a broken promise: a
// reply that is not one line of valid JSON with "v" and "ok", an id not
// echoed as it came, a switch that touches an outlet the request did not
// name, or an accepted request that reads differently once written again;
// and for a rule change, keys taken that do not read back as the same rules.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <nlohmann/json.hpp>
#include <string>

#include "automation/rule_keys.h"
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
        case Op::Energy:
            again["op"] = "energy";
            if (request.count > 0) {
                again[request.months ? "months" : "days"] = request.count;
            }
            if (request.untilDay != 0) {
                char until[16];
                std::snprintf(until, sizeof until, "%04d-%02d-%02d", request.untilDay / 10000,
                              request.untilDay / 100 % 100, request.untilDay % 100);
                again["until"] = until;
            }
            break;
        case Op::Rules:
            again["op"] = "rules";
            break;
        case Op::RulesClear:
        case Op::RulesSet: {
            CHECK(request.outlet >= 1 && request.outlet <= kOutletCount);
            again["op"] = request.op == Op::RulesSet ? "rules-set" : "rules-clear";
            again["outlet"] = request.outlet;
            if (request.op == Op::RulesClear) {
                break;
            }
            CHECK(!request.ruleKeys.empty() && request.ruleKeys.size() <= kMaxRuleKeys);
            json keys = json::array();
            for (const auto& [key, value] : request.ruleKeys) {
                CHECK(!key.empty());
                keys.push_back(key + "=" + value);
            }
            again["keys"] = keys;
            // The keys the rules are listed in give them again exactly.
            mxt::OutletRules rules;
            std::string problem;
            if (mxt::ChangeRuleKeys(rules, request.outlet, request.ruleKeys, problem)) {
                mxt::OutletRules listed;
                CHECK(mxt::ChangeRuleKeys(listed, request.outlet, mxt::RuleKeysOf(rules), problem));
                CHECK(listed == rules);
            } else {
                CHECK(!problem.empty() && rules == mxt::OutletRules{});
            }
            break;
        }
    }
    Request reread;
    CHECK(ParseRequest(again.dump(), reread, error));
    CHECK(reread.op == request.op && reread.mask == request.mask &&
          reread.pattern == request.pattern && reread.months == request.months &&
          reread.count == request.count && reread.untilDay == request.untilDay &&
          reread.outlet == request.outlet && reread.ruleKeys == request.ruleKeys);
    if (request.op == Op::Switch) {
        CHECK(reread.action == request.action);
    }
    return 0;
}

/*
 * Translates between the channel's JSON lines and the program's request and view types.
 * ParseRequest checks one line from the outside in (size, JSON, id, version, op, then the op's own
 * fields) and stops at the first fault, leaving its code and text in an Error. The reply functions
 * each start from Base, which carries the version and the client's id, add their fields and pass
 * the result to Line for the final text. ApplySwitch joins the two sides by turning a switch or
 * set request into one state per outlet. Nothing here keeps state between calls.
 */
#include "control/control_protocol.h"

#include <nlohmann/json.hpp>

#include "energy/energy_history.h"

namespace mxt::control {
namespace {

using nlohmann::json;

// Returns false so that a check can record its error and leave the parser in one statement.
bool Fail(Error& error, const char* code, std::string message) {
    error.code = code;
    error.message = std::move(message);
    return false;
}

bool ParseAction(const std::string& text, Action& action) {
    if (text == "on") {
        action = Action::On;
    } else if (text == "off") {
        action = Action::Off;
    } else if (text == "toggle") {
        action = Action::Toggle;
    } else {
        // action is left as it was when the text matches none of the three words, which are
        // compared with case.
        return false;
    }
    return true;
}

// "outlets": "all", or an array of outlet numbers 1..6 (a number given twice
// counts once).
bool ParseOutlets(const json& value, int32_t& mask, Error& error) {
    if (value.is_string() && value.get_ref<const std::string&>() == "all") {
        // One bit per outlet, outlet 1 in bit 0: six outlets give (1 << 6) - 1 = 63.
        mask = (1 << kOutletCount) - 1;
        return true;
    }
    // An empty list is refused, so a parsed mask always names at least one outlet. The cap of 64
    // leaves room for repeated numbers but bounds the loop.
    if (!value.is_array() || value.empty() || value.size() > 64) {
        return Fail(error, error::kBadRequest,
                    "\"outlets\" must be \"all\" or a list of outlet numbers 1 to 6");
    }
    mask = 0;
    for (const json& item : value) {
        // The range is tested as int64_t before the value is narrowed to int: 4294967297 would
        // otherwise narrow to 1 and pass. A number written as 1.0 is not an integer to the library
        // and is refused.
        if (!item.is_number_integer() || item.get<int64_t>() < 1 ||
            item.get<int64_t>() > kOutletCount) {
            return Fail(error, error::kBadRequest, "an outlet number must be 1 to 6");
        }
        // [1, 3, 3] sets bits 0 and 2, which makes 5; the second 3 changes nothing.
        mask |= 1 << (item.get<int>() - 1);
    }
    return true;
}

// "outlet": 1..6.
bool ParseOutlet(const json& doc, int& outlet, Error& error) {
    const auto value = doc.find("outlet");
    // The test for a missing field must come first, since the end iterator may not be
    // dereferenced. The bounds are checked before the narrowing below.
    if (value == doc.end() || !value->is_number_integer() || value->get<int64_t>() < 1 ||
        value->get<int64_t>() > kOutletCount) {
        return Fail(error, error::kBadRequest, "\"outlet\" must be an outlet number 1 to 6");
    }
    outlet = value->get<int>();
    return true;
}

// "days": N or "months": N (not both), and "until": "YYYY-MM-DD".
bool ParseEnergy(const json& doc, Request& request, Error& error) {
    const auto days = doc.find("days");
    const auto months = doc.find("months");
    if (days != doc.end() && months != doc.end()) {
        return Fail(error, error::kBadRequest, "\"days\" or \"months\", not both");
    }
    request.months = months != doc.end();
    // With neither field given this is the end iterator, and request.count keeps its default for
    // AnswerEnergy to replace.
    const auto count = request.months ? months : days;
    if (count != doc.end()) {
        // The limit follows the unit, and the error text names the same field and limit.
        const int64_t limit = request.months ? kMaxHistoryMonths : kMaxHistoryDays;
        if (!count->is_number_integer() || count->get<int64_t>() < 1 ||
            count->get<int64_t>() > limit) {
            return Fail(error, error::kBadRequest,
                        std::string(request.months ? "\"months\"" : "\"days\"") + " must be 1 to " +
                            std::to_string(limit));
        }
        request.count = count->get<int>();
    }
    if (const auto until = doc.find("until"); until != doc.end()) {
        // Read as a day even when the columns are months, so a bare "YYYY-MM" is not the form
        // asked for here.
        if (!until->is_string() || !ParseHistoryPeriod(until->get_ref<const std::string&>(),
                                                       HistoryUnit::kDay, request.untilDay)) {
            return Fail(error, error::kBadRequest, "\"until\" must be a date YYYY-MM-DD");
        }
    }
    return true;
}

// "keys": ["Key=Value", ...], 1 to kMaxRuleKeys of them.
bool ParseRuleKeys(const json& doc, Request& request, Error& error) {
    const auto keys = doc.find("keys");
    if (keys == doc.end() || !keys->is_array() || keys->empty() || keys->size() > kMaxRuleKeys) {
        return Fail(error, error::kBadRequest,
                    "\"keys\" must be a list of 1 to " + std::to_string(kMaxRuleKeys) +
                        " lines \"Key=Value\"");
    }
    for (const json& item : *keys) {
        // An item that is not a string becomes a null line and then npos, so it shares the refusal
        // of a line without "=".
        const std::string* line = item.is_string() ? &item.get_ref<const std::string&>() : nullptr;
        const size_t equals = line != nullptr ? line->find('=') : std::string::npos;
        if (equals == std::string::npos || equals == 0) {
            return Fail(error, error::kBadRequest, "each of \"keys\" is a line \"Key=Value\"");
        }
        // Split at the first "=": "A=B=C" gives key "A" and value "B=C". An empty value is
        // accepted here, an empty key is not; whether the key exists is checked later by
        // ChangeRuleKeys.
        request.ruleKeys.emplace_back(line->substr(0, equals), line->substr(equals + 1));
    }
    return true;
}

json Base(const std::string& id) {
    json reply = json::object();
    reply["v"] = kProtocolVersion;
    if (!id.empty()) {
        // The id is kept as JSON text, so parsing it back returns it in the client's own type: the
        // number 7 comes back as 7, the string "7" as "7".
        reply["id"] = json::parse(id, nullptr, false);
    }
    return reply;
}

std::string Line(const json& reply) {
    // Replacement characters for any invalid UTF-8 (a message may carry bytes
    // from a request): a reply is always valid JSON.
    return reply.dump(-1, ' ', false, json::error_handler_t::replace) + "\n";
}

json Outlets(const StatusView& status, bool withStates) {
    json outlets = json::array();
    for (int i = 0; i < kOutletCount; ++i) {
        const OutletView& o = status.outlets[static_cast<size_t>(i)];
        json outlet = {{"outlet", i + 1}};
        if (withStates) {
            outlet["on"] = o.on;
        }
        // Negative watts mean no reading. Both figures then become null, so a client cannot take a
        // missing reading for a true 0.
        if (o.watts < 0) {
            outlet["watts"] = nullptr;
            outlet["cost_per_hour"] = nullptr;
        } else {
            outlet["watts"] = o.watts;
            // Tenths become a decimal number: 125 is sent as 12.5.
            outlet["cost_per_hour"] = o.costTenths / 10.0;
        }
        outlet["alarm"] = o.alarm;
        outlets.push_back(std::move(outlet));
    }
    return outlets;
}

}  // namespace

// On false, error holds the reason and request may be partly filled, so it must not be used. On
// true, the fields of the op named have passed their checks and the others keep their defaults.
bool ParseRequest(std::string_view line, Request& request, Error& error) {
    request = Request{};
    error = Error{};
    // Tested before parsing, so an oversized line costs no parse; its error carries no id, as none
    // has been read yet.
    if (line.size() > kMaxRequestBytes) {
        return Fail(error, error::kTooLong,
                    "a request is at most " + std::to_string(kMaxRequestBytes) + " bytes");
    }
    // The last argument turns exceptions off: bad input gives a discarded value, which is tested
    // next.
    const json doc = json::parse(line.begin(), line.end(), nullptr, false);
    if (doc.is_discarded()) {
        return Fail(error, error::kBadJson, "the request is not valid JSON");
    }
    if (!doc.is_object()) {
        return Fail(error, error::kBadRequest, "a request is a JSON object");
    }
    // Read before the version and the op so that errors from there on carry the id and the client
    // can match them to its request.
    if (const auto id = doc.find("id"); id != doc.end()) {
        if (!id->is_string() && !id->is_number()) {
            return Fail(error, error::kBadRequest, "\"id\" must be a string or a number");
        }
        // dump keeps the quotes of a string id, which Base needs to parse it back.
        request.id = id->dump(-1, ' ', false, json::error_handler_t::replace);
        error.id = request.id;
    }
    const auto version = doc.find("v");
    if (version == doc.end() || !version->is_number_integer()) {
        return Fail(error, error::kBadRequest, "\"v\" (the protocol version) is missing");
    }
    // Checked before the op, so a client of another version is told about the version rather than
    // about an unknown op.
    if (version->get<int64_t>() != kProtocolVersion) {
        return Fail(error, error::kVersion,
                    "this program speaks version " + std::to_string(kProtocolVersion));
    }
    const auto op = doc.find("op");
    if (op == doc.end() || !op->is_string()) {
        return Fail(error, error::kBadRequest, "\"op\" is missing");
    }
    const std::string& name = op->get_ref<const std::string&>();
    if (name == "status") {
        request.op = Op::Status;
    } else if (name == "readings") {
        request.op = Op::Readings;
    } else if (name == "switch") {
        request.op = Op::Switch;
        const auto action = doc.find("action");
        if (action == doc.end() || !action->is_string() ||
            !ParseAction(action->get_ref<const std::string&>(), request.action)) {
            return Fail(error, error::kBadRequest,
                        "\"action\" must be \"on\", \"off\" or \"toggle\"");
        }
        const auto outlets = doc.find("outlets");
        if (outlets == doc.end()) {
            return Fail(error, error::kBadRequest, "\"outlets\" is missing");
        }
        if (!ParseOutlets(*outlets, request.mask, error)) {
            return false;
        }
    } else if (name == "set") {
        request.op = Op::Set;
        const auto pattern = doc.find("pattern");
        if (pattern == doc.end() || !pattern->is_string() ||
            !ParsePattern(pattern->get_ref<const std::string&>(), request.pattern)) {
            return Fail(error, error::kBadRequest,
                        "\"pattern\" must be six digits 0 or 1, outlet 1 first");
        }
    } else if (name == "energy") {
        request.op = Op::Energy;
        if (!ParseEnergy(doc, request, error)) {
            return false;
        }
    } else if (name == "rules") {
        request.op = Op::Rules;
    } else if (name == "rules-set") {
        request.op = Op::RulesSet;
        // The outlet is checked first, and the keys are not looked at when it is wrong.
        if (!ParseOutlet(doc, request.outlet, error) || !ParseRuleKeys(doc, request, error)) {
            return false;
        }
    } else if (name == "rules-clear") {
        request.op = Op::RulesClear;
        if (!ParseOutlet(doc, request.outlet, error)) {
            return false;
        }
    } else {
        return Fail(error, error::kUnknownOp,
                    "unknown \"op\"; known: status, readings, switch, set, energy, rules, "
                    "rules-set, rules-clear");
    }
    return true;
}

std::array<int32_t, kOutletCount> ApplySwitch(const Request& request,
                                              const std::array<int32_t, kOutletCount>& present) {
    if (request.op == Op::Set) {
        // A pattern names every outlet, so the present states play no part.
        return request.pattern;
    }
    std::array<int32_t, kOutletCount> states = present;
    for (int i = 0; i < kOutletCount; ++i) {
        // Outlets outside the mask keep their present state. With mask 5 and toggle, present
        // states 1 0 0 0 0 0 become 0 0 1 0 0 0.
        if ((request.mask & (1 << i)) == 0) {
            continue;
        }
        int32_t& state = states[static_cast<size_t>(i)];
        switch (request.action) {
            case Action::On:
                state = 1;
                break;
            case Action::Off:
                state = 0;
                break;
            case Action::Toggle:
                // Any state other than 0 counts as on, and the result is exactly 0 or 1.
                state = state != 0 ? 0 : 1;
                break;
        }
    }
    return states;
}

std::string StatusReply(const Request& request, const StatusView& status) {
    json reply = Base(request.id);
    reply["ok"] = true;
    reply["connection"] = status.connection;
    // No port is sent as null, so the field is present in each status reply.
    reply["port"] = status.port.empty() ? json(nullptr) : json(status.port);
    reply["pending"] = status.pending;
    reply["outlets"] = Outlets(status, true);
    return Line(reply);
}

std::string ReadingsReply(const Request& request, const StatusView& status) {
    json reply = Base(request.id);
    reply["ok"] = true;
    reply["connection"] = status.connection;
    // The switch states are left out here; a client that needs "on" asks for the status.
    reply["outlets"] = Outlets(status, false);
    return Line(reply);
}

std::string SwitchReply(const Request& request, const std::array<int32_t, kOutletCount>& states) {
    json reply = Base(request.id);
    reply["ok"] = true;
    // The same states go out twice, as text such as "010000" and as a list of booleans, both with
    // outlet 1 first.
    reply["pattern"] = PatternText(states);
    json on = json::array();
    for (const int32_t state : states) {
        on.push_back(state != 0);
    }
    reply["on"] = std::move(on);
    return Line(reply);
}

std::string EnergyReply(const Request& request, const EnergyView& energy) {
    json reply = Base(request.id);
    reply["ok"] = true;
    reply["unit"] = energy.months ? "month" : "day";
    reply["log"] = energy.log;
    json columns = json::array();
    // Columns go out in the order of the view, each with its figures listed by outlet.
    for (const EnergyColumnView& c : energy.columns) {
        columns.push_back({{"period", c.period},
                           {"in_progress", c.inProgress},
                           {"milli_wh", c.milliWh},
                           {"milli_yen", c.milliYen}});
    }
    reply["columns"] = std::move(columns);
    return Line(reply);
}

namespace {

json OutletRulesJson(int outlet, const OutletRulesView& o) {
    // A negative number of seconds stands for "not counting" and becomes null, so a 0 in the reply
    // is a real 0.
    const auto left = [](int64_t seconds) { return seconds < 0 ? json(nullptr) : json(seconds); };
    // An unknown state becomes null, which differs from "none", the name of a known state.
    const auto state = [](const std::string& s) { return s.empty() ? json(nullptr) : json(s); };
    // Stays null when no switch is planned; otherwise it is an object with the time and the state
    // to be set.
    json next = nullptr;
    if (!o.nextSwitchAt.empty()) {
        next = {{"at", o.nextSwitchAt}, {"on", o.nextSwitchOn}};
    }
    return {{"outlet", outlet},
            {"rules", o.lines},
            {"tripped", o.tripped},
            {"trip", state(o.trip)},
            {"standby", state(o.standby)},
            {"standby_left_s", left(o.standbyLeftS)},
            {"timer", state(o.timer)},
            {"timer_left_s", left(o.timerLeftS)},
            {"next_switch", next}};
}

}  // namespace

std::string RulesReply(const Request& request,
                       const std::array<OutletRulesView, kOutletCount>& outlets) {
    json reply = Base(request.id);
    reply["ok"] = true;
    json list = json::array();
    for (int i = 0; i < kOutletCount; ++i) {
        // The outlet number is the array position plus one.
        list.push_back(OutletRulesJson(i + 1, outlets[static_cast<size_t>(i)]));
    }
    reply["outlets"] = std::move(list);
    return Line(reply);
}

std::string RulesOutletsJson(const std::vector<std::pair<int, OutletRulesView>>& outlets) {
    json list = json::array();
    for (const auto& [outlet, view] : outlets) {
        list.push_back(OutletRulesJson(outlet, view));
    }
    // A bare array without version, id or closing newline, unlike the replies; each entry brings
    // its own outlet number, so the list may hold any choice of outlets in any order.
    return list.dump(-1, ' ', false, json::error_handler_t::replace);
}

std::string RulesChangedReply(const Request& request, const OutletRulesView& outlet, bool saved) {
    json reply = Base(request.id);
    reply["ok"] = true;
    reply["saved"] = saved;
    // A list of one, so a client reads the changed outlet in the same shape as in RulesReply.
    reply["outlets"] = json::array({OutletRulesJson(request.outlet, outlet)});
    return Line(reply);
}

std::string ErrorReply(const Error& error) {
    return ErrorReply(error.id, error.code.c_str(), error.message);
}

std::string ErrorReply(const std::string& id, const char* code, const std::string& message) {
    // An empty id, as when the request could not be parsed, leaves the "id" field out.
    json reply = Base(id);
    reply["ok"] = false;
    reply["error"] = code;
    reply["message"] = message;
    return Line(reply);
}

// The reverse of ParsePattern for states of 0 and 1; any other value that is not 0 also reads as
// '1'.
std::string PatternText(const std::array<int32_t, kOutletCount>& states) {
    std::string text;
    for (const int32_t state : states) {
        text += state != 0 ? '1' : '0';
    }
    return text;
}

bool ParsePattern(std::string_view text, std::array<int32_t, kOutletCount>& states) {
    // The exact length keeps the index below within the array.
    if (text.size() != kOutletCount) {
        return false;
    }
    for (size_t i = 0; i < text.size(); ++i) {
        if (text[i] != '0' && text[i] != '1') {
            return false;
        }
        // '0' and '1' become 0 and 1. On a bad digit further on, the states before it are already
        // written, so the caller must not use them after false.
        states[i] = text[i] - '0';
    }
    return true;
}

}  // namespace mxt::control

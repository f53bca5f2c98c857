/*
 * Turns one reply line from MXT52.EXE into checked values or into an Outcome with an exit code and
 * a message. ReadReply comes first: it parses the line, checks the envelope and maps a refusal to
 * its exit code. The object it leaves then goes to the reader for the request that was sent:
 * ReadStatus, ReadChange, ReadEnergy or ReadRules. These look up fields through Member, which
 * gives null for a missing field and for one of the wrong type, so a single null test covers both.
 * The caller should use the output arguments only when the code is kExitOk.
 */
#include "ctl_reply.h"

#include <cmath>

#include "control/control_protocol.h"

namespace mxt::ctl {
namespace {

using nlohmann::json;

// Shared by the readers for a reply that breaks the protocol; `what` names the part that failed,
// so the message points at the field.
Outcome NotUnderstood(const std::string& what) {
    return {kExitFailure, "MXT52.EXE sent a reply this mxt52ctl does not understand (" + what +
                              "); nothing more was done"};
}

// Groups the program's error names by what the caller of the tool can do about them. A name that
// is not listed, such as one added to the protocol later, ends as kExitFailure, so a new error
// that needs its own exit code must be added here.
int CodeOf(const std::string& error) {
    namespace e = control::error;
    if (error == e::kNotConnected) {
        return kExitNoDevice;
    }
    if (error == e::kBadRule) {
        return kExitUsage;  // the command line named a key or value that is none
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

// Words the errors that need context; the others pass the program's own message on with a prefix.
// It is separate from CodeOf, so an error added there still gets a usable text here.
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
    // The pointer leads into `object` itself and holds only while that object lives unchanged.
    // `is` runs only on a member that exists, so the predicates need no test for absence.
    const auto it = object.find(key);
    return it != object.end() && is(*it) ? &*it : nullptr;
}

bool IsString(const json& j) {
    return j.is_string();
}
bool IsBool(const json& j) {
    return j.is_boolean();
}
bool IsAny(const json&) {
    return true;
}

// is_number_integer also accepts unsigned values. One above the int64_t range turns negative in
// the conversion and is refused by the same comparison.
bool IsCount(const json& j) {
    return j.is_number_integer() && j.get<int64_t>() >= 0;
}

// Six whole numbers (a row of the log may hold a negative one: a hand-edited
// log is read as it stands, by the program as by the log reader).
bool SixAmounts(const json* list, std::array<int64_t, kOutletCount>& values) {
    // Taking null here lets ReadEnergy pass Member's result straight in, so a missing list and a
    // malformed one fail alike. `values` may be partly written when this returns false.
    if (list == nullptr || !list->is_array() || list->size() != kOutletCount) {
        return false;
    }
    for (size_t i = 0; i < kOutletCount; ++i) {
        if (!(*list)[i].is_number_integer()) {
            return false;
        }
        values[i] = (*list)[i].get<int64_t>();
    }
    return true;
}

bool IsRuleState(const json& j) {
    if (!j.is_string()) {
        return false;
    }
    const std::string& s = j.get_ref<const std::string&>();
    return s == "none" || s == "armed" || s == "counting" || s == "tripped";
}

// "2027-01-05T07:30".
bool IsLocalMinute(const std::string& text) {
    // The length test stands first because the fixed positions after it rely on 16 characters. The
    // hour is checked by digit and then as a number: "23:59" passes, while "24:00" has valid
    // digits but gives 2 * 10 + 4 = 24 and fails. `day` is needed only for the call; its value is
    // dropped.
    int day = 0;
    return text.size() == 16 && text[10] == 'T' && text[13] == ':' &&
           ParseHistoryPeriod(text.substr(0, 10), HistoryUnit::kDay, day) && text[11] >= '0' &&
           text[11] <= '2' && text[12] >= '0' && text[12] <= '9' &&
           (text[11] - '0') * 10 + (text[12] - '0') < 24 && text[14] >= '0' && text[14] <= '5' &&
           text[15] >= '0' && text[15] <= '9';
}

}  // namespace

Outcome ReadReply(const std::string& line, json& reply) {
    // With exceptions turned off, parse returns a discarded value for bad JSON, which the next
    // test turns into a message.
    reply = json::parse(line, nullptr, false);
    if (reply.is_discarded() || !reply.is_object()) {
        return NotUnderstood("not a JSON object");
    }
    const json* ok = Member(reply, "ok", IsBool);
    if (ok == nullptr) {
        return NotUnderstood("no \"ok\"");
    }
    // Checked before the refusal is read, so an error name from another protocol version is not
    // interpreted by this version's table.
    const json* version = Member(reply, "v", [](const json& j) { return j.is_number_integer(); });
    if (version == nullptr || version->get<int64_t>() != control::kProtocolVersion) {
        return NotUnderstood("not protocol version 1");
    }
    if (!ok->get<bool>()) {
        // "error" is required because the exit code comes from it. "message" is only for people:
        // when it is absent or no string, the error name stands in for it.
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
    // Starts from an empty snapshot so that nothing from an earlier read remains. The fields are
    // filled as they are checked, so a failure at outlet 4 leaves outlets 1 to 3 already written.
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
    // The member must be present, but may be null when there is no port to name; null becomes an
    // empty string.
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
        // The number must match the position, so outlets in another order, or one listed twice,
        // are refused and not stored under the wrong index.
        const json* number =
            Member(o, "outlet", [](const json& j) { return j.is_number_integer(); });
        const json* on = Member(o, "on", IsBool);
        // Null is allowed and differs from 0. The upper bound keeps the later cast to int32_t in
        // range.
        const json* watts = Member(o, "watts", [](const json& j) {
            return j.is_null() ||
                   (j.is_number_integer() && j.get<int64_t>() >= 0 && j.get<int64_t>() <= 100000);
        });
        // The bound of 1e7 becomes at most 1e8 after the multiplication by 10, which still fits
        // int32_t.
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
        // -1 marks a reading that is null, since 0 is a real one.
        r.watts = watts->is_null() ? -1 : static_cast<int32_t>(watts->get<int64_t>());
        // Kept in tenths and rounded to the nearest: 12.34 becomes 123.4 and is stored as 123.
        // Null becomes 0 here, so an unknown cost cannot be told from a cost of zero by this field
        // alone.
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

Outcome ReadEnergy(const json& reply, HistoryUnit unit, int count, int lastDay, std::string& log,
                   std::vector<HistoryColumn>& columns) {
    // Emptied at once, then filled only at the end from `read`: on a failure the caller has no
    // columns, and `log` is as it was.
    columns.clear();
    const json* unitName = Member(reply, "unit", IsString);
    if (unitName == nullptr ||
        unitName->get<std::string>() != (unit == HistoryUnit::kDay ? "day" : "month")) {
        return NotUnderstood("not the unit asked for");
    }
    const json* logPath = Member(reply, "log", IsString);
    const json* list = Member(reply, "columns", [](const json& j) { return j.is_array(); });
    if (logPath == nullptr || list == nullptr) {
        return NotUnderstood("no \"log\" or \"columns\"");
    }
    if (list->size() != static_cast<size_t>(count)) {
        return NotUnderstood("not the number of columns asked for");
    }
    std::vector<HistoryColumn> read;
    for (const json& c : *list) {
        HistoryColumn column;
        // An entry that is no object gives null for each member, so it fails in the same combined
        // test as a missing field.
        const json* period = c.is_object() ? Member(c, "period", IsString) : nullptr;
        const json* inProgress = c.is_object() ? Member(c, "in_progress", IsBool) : nullptr;
        std::array<int64_t, kOutletCount> wh{};
        std::array<int64_t, kOutletCount> yen{};
        if (period == nullptr || inProgress == nullptr ||
            !ParseHistoryPeriod(period->get<std::string>(), unit, column.key) ||
            !SixAmounts(c.is_object() ? Member(c, "milli_wh", IsAny) : nullptr, wh) ||
            !SixAmounts(c.is_object() ? Member(c, "milli_yen", IsAny) : nullptr, yen)) {
            return NotUnderstood("a column");
        }
        // Compares the column before with the predecessor of this one and not with key - 1,
        // because keys do not run on across a month or year end: before 1 March comes the last day
        // of February. This also refuses gaps, duplicates and a newest-first order.
        if (!read.empty() &&
            read.back().key !=
                (unit == HistoryUnit::kDay ? PreviousDay(column.key) : PreviousMonth(column.key))) {
            return NotUnderstood("columns that are not consecutive");
        }
        column.inProgress = inProgress->get<bool>();
        for (size_t i = 0; i < kOutletCount; ++i) {
            column.outlets[i] = {wh[i], yen[i]};
        }
        read.push_back(column);
    }
    // Dividing by 100 drops the day from the key: 20270131 gives the month 202701. With lastDay 0
    // no end was asked for, and the test below is skipped.
    const int lastKey = unit == HistoryUnit::kDay ? lastDay : lastDay / 100;
    if (lastDay != 0 && (read.empty() || read.back().key != lastKey)) {
        return NotUnderstood("columns that do not end on the day asked for");
    }
    log = logPath->get<std::string>();
    columns = std::move(read);
    return {};
}

Outcome ReadRules(const json& reply, int outlet,
                  std::vector<std::pair<int, control::OutletRulesView>>& outlets, bool* saved) {
    // As in ReadEnergy, the list is built aside and moved over at the end. `saved` is the
    // exception: it is set before the outlets are checked.
    outlets.clear();
    if (saved != nullptr) {
        const json* stored = Member(reply, "saved", IsBool);
        if (stored == nullptr) {
            return NotUnderstood("no \"saved\"");
        }
        *saved = stored->get<bool>();
    }
    const json* list = Member(reply, "outlets", [](const json& j) { return j.is_array(); });
    // One changed outlet comes back as a list of one, not as a bare object.
    const size_t expected = outlet == 0 ? kOutletCount : 1;
    if (list == nullptr || list->size() != expected) {
        return NotUnderstood("not the outlets asked for");
    }
    std::vector<std::pair<int, control::OutletRulesView>> read;
    for (size_t i = 0; i < list->size(); ++i) {
        const json& o = (*list)[i];
        // The number this entry must carry: its position plus one in a full list, or the outlet
        // asked for. It is compared with the "outlet" member below.
        const int number = outlet == 0 ? static_cast<int>(i) + 1 : outlet;
        const std::string which = "the rules of outlet " + std::to_string(number);
        if (!o.is_object()) {
            return NotUnderstood(which);
        }
        const json* n = Member(o, "outlet", [](const json& j) { return j.is_number_integer(); });
        const json* lines = Member(o, "rules", [](const json& j) { return j.is_array(); });
        const json* tripped = Member(o, "tripped", IsBool);
        // The order trip, standby, timer is relied on by the indexes 0 to 2 below.
        const json* states[3] = {Member(o, "trip", IsRuleState), Member(o, "standby", IsRuleState),
                                 Member(o, "timer", IsRuleState)};
        const auto isLeft = [](const json& j) { return j.is_null() || IsCount(j); };
        const json* standbyLeft = Member(o, "standby_left_s", isLeft);
        const json* timerLeft = Member(o, "timer_left_s", isLeft);
        // Null says no switch is due. Otherwise both "at" and "on" must be valid, which is why
        // they are read further down without another check.
        const json* next = Member(o, "next_switch", [](const json& j) {
            if (j.is_null()) {
                return true;
            }
            const json* at = j.is_object() ? Member(j, "at", IsString) : nullptr;
            return at != nullptr && IsLocalMinute(at->get<std::string>()) &&
                   Member(j, "on", IsBool) != nullptr;
        });
        if (n == nullptr || n->get<int64_t>() != number || lines == nullptr || tripped == nullptr ||
            states[0] == nullptr || states[1] == nullptr || states[2] == nullptr ||
            standbyLeft == nullptr || timerLeft == nullptr || next == nullptr) {
            return NotUnderstood(which);
        }
        control::OutletRulesView view;
        // Each line needs an equals sign with a key before it: "TripWatts=" passes, "=5" and
        // "TripWatts" do not. One bad line refuses the whole reply.
        for (const json& line : *lines) {
            if (!line.is_string() || line.get_ref<const std::string&>().find('=') == 0 ||
                line.get_ref<const std::string&>().find('=') == std::string::npos) {
                return NotUnderstood(which);
            }
            view.lines.push_back(line.get<std::string>());
        }
        view.tripped = tripped->get<bool>();
        view.trip = states[0]->get<std::string>();
        view.standby = states[1]->get<std::string>();
        view.timer = states[2]->get<std::string>();
        // -1 stands for no countdown; a real one is 0 or more, as IsCount has ensured.
        view.standbyLeftS = standbyLeft->is_null() ? -1 : standbyLeft->get<int64_t>();
        view.timerLeftS = timerLeft->is_null() ? -1 : timerLeft->get<int64_t>();
        if (!next->is_null()) {
            view.nextSwitchAt = (*next)["at"].get<std::string>();
            view.nextSwitchOn = (*next)["on"].get<bool>();
        }
        read.emplace_back(number, std::move(view));
    }
    outlets = std::move(read);
    return {};
}

}  // namespace mxt::ctl

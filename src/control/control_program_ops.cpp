/*
 * Answers the energy and rules requests by copying program state into plain view structs, which
 * the protocol's reply functions turn into JSON. A null ProgramParts, or one without a ledger,
 * gives an "unavailable" error instead. A rules change is edited on a copy, passed to ChangeRules
 * as a whole and then read back from the engine, so the reply shows the state after the change.
 * RulesViewOf is the shared step that fills one outlet's view for both the query and the change.
 */
#include "control/control_program_ops.h"

#include <cstdio>

#include "automation/rule_keys.h"
#include "energy/energy_history.h"

namespace mxt::control {
namespace {

constexpr int kDefaultDays = 31;

const char* StateName(RuleState state) {
    switch (state) {
        case RuleState::kArmed:
            return "armed";
        case RuleState::kCounting:
            return "counting";
        case RuleState::kTripped:
            return "tripped";
        case RuleState::kNone:
            break;
    }
    return "none";
}

// Milliseconds left as whole seconds, rounded up: "0 s left" only when due.
int64_t SecondsLeft(int64_t ms) {
    // 1 ms and 1000 ms both give 1, 1001 ms gives 2, and 0 ms gives 0.
    return (ms + 999) / 1000;
}

std::string Unavailable(const Request& request, const char* what) {
    return ErrorReply(request.id, error::kUnavailable,
                      std::string("the program keeps no ") + what + " now");
}

}  // namespace

OutletRulesView RulesViewOf(const OutletRules& rules, bool tripped,
                            const OutletRuleStatus* status) {
    OutletRulesView view;
    // Each rule becomes one "Key=Value" line, the same form in which rules-set takes them.
    for (const auto& [key, value] : RuleKeysOf(rules)) {
        view.lines.push_back(key + "=" + value);
    }
    view.tripped = tripped;
    // Without a status the latch and the lines are all that is known; the times left and the next
    // switch keep the view's defaults.
    if (status == nullptr) {
        view.trip = view.standby = view.timer = "";
        return view;
    }
    view.trip = StateName(status->trip);
    view.standby = StateName(status->standby);
    view.timer = StateName(status->timer);
    // The remaining time is copied only while the rule counts; in other states the view keeps its
    // default.
    if (status->standby == RuleState::kCounting) {
        view.standbyLeftS = SecondsLeft(status->standbyRemainingMs);
    }
    if (status->timer == RuleState::kCounting) {
        view.timerLeftS = SecondsLeft(status->timerRemainingMs);
    }
    if (status->hasNextSwitch) {
        const LocalTime& t = status->nextSwitch;
        char text[32];
        // Zero padding gives a fixed form such as "2031-04-09T06:05", which sorts as text in time
        // order.
        std::snprintf(text, sizeof text, "%04d-%02d-%02dT%02d:%02d", t.year, t.month, t.day, t.hour,
                      t.minute);
        view.nextSwitchAt = text;
        view.nextSwitchOn = status->nextSwitchOn;
    }
    return view;
}

std::string AnswerEnergy(const Request& request, const ProgramParts* parts) {
    const EnergyLedger* ledger = parts != nullptr ? parts->Energy() : nullptr;
    if (ledger == nullptr) {
        return Unavailable(request, "energy ledger");
    }
    const HistoryUnit unit = request.months ? HistoryUnit::kMonth : HistoryUnit::kDay;
    // A count that is not positive means none was given, and the default number of periods is
    // used.
    const int count = request.count > 0 ? request.count : kDefaultDays;
    EnergyView view;
    view.months = request.months;
    // parts cannot be null here: the ledger came from it.
    view.log = parts->EnergyLogPath();
    for (const HistoryColumn& c : LedgerHistory(*ledger, unit, count, request.untilDay)) {
        EnergyColumnView column;
        column.period = HistoryPeriodText(c.key, unit);
        column.inProgress = c.inProgress;
        // Figures are copied by position, so index 0 is outlet 1 in both structs.
        for (size_t i = 0; i < c.outlets.size(); ++i) {
            column.milliWh[i] = c.outlets[i].milliWh;
            column.milliYen[i] = c.outlets[i].milliYen;
        }
        view.columns.push_back(std::move(column));
    }
    return EnergyReply(request, view);
}

std::string AnswerRules(const Request& request, const ProgramParts* parts) {
    if (parts == nullptr) {
        return Unavailable(request, "rules");
    }
    const RuleEngine& engine = parts->Rules();
    std::array<OutletRulesView, kOutletCount> outlets;
    for (int n = 1; n <= kOutletCount; ++n) {
        // The engine's Status and Tripped take outlet numbers from 1, while its rule array is
        // indexed from 0, hence n beside n - 1.
        const OutletRuleStatus status = engine.Status(n);
        outlets[static_cast<size_t>(n - 1)] =
            RulesViewOf(engine.Rules()[static_cast<size_t>(n - 1)], engine.Tripped(n), &status);
    }
    return RulesReply(request, outlets);
}

std::string AnswerRulesChange(const Request& request, ProgramParts* parts) {
    if (parts == nullptr) {
        return Unavailable(request, "rules");
    }
    // Relies on the parser having limited the outlet to 1 to 6; a 0 would wrap to a huge index.
    const size_t i = static_cast<size_t>(request.outlet - 1);
    // A copy of all outlets' rules: a key that is refused below leaves the engine's own rules as
    // they were.
    StripRules rules = parts->Rules().Rules();
    if (request.op == Op::RulesClear) {
        rules[i] = OutletRules{};
    } else {
        std::string problem;
        if (!ChangeRuleKeys(rules[i], request.outlet, request.ruleKeys, problem)) {
            return ErrorReply(request.id, error::kBadRule,
                              "outlet " + std::to_string(request.outlet) + ": " + problem +
                                  "; nothing was changed");
        }
    }
    // The result does not make the reply an error; it is passed on as "saved" beside the outlet's
    // rules.
    const bool saved = parts->ChangeRules(rules);
    const RuleEngine& engine = parts->Rules();
    const OutletRuleStatus status = engine.Status(request.outlet);
    return RulesChangedReply(
        request, RulesViewOf(engine.Rules()[i], engine.Tripped(request.outlet), &status), saved);
}

}  // namespace mxt::control

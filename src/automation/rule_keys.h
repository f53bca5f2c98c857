// One outlet's rules as the settings file's key lines (rules_ini.h), for
// the command line and the control channel: listed as "Key=Value" pairs and
// changed a few keys at a time.
//
//   auto keys = RuleKeysOf(rules);              // {"Schedule1", "on 07:30 mon-fri"}, ...
//   ChangeRuleKeys(rules, 3, {{"TimerMinutes", "30"}, {"Schedule1", ""}}, error);
//
// A change is read by the settings file's own reader, so what it takes is
// exactly what the file takes; but where the file leaves out a rule that
// does not read (and says so once), a change is refused whole, with the key
// named: nothing of it is applied. Stricter than the file besides: a key
// must be one of the rule keys (a misspelt key would be ignored by the
// file), a number must be plain digits ("5x" would read as 5), and a value
// holds no control character (it could start a line of its own). An empty
// value removes the key; a pair rule (standby, trip) needs both its keys or
// neither. The schedules are kept in order and numbered 1, 2, ... again
// when they are stored, so after a gap Schedule3 may become Schedule2.
#pragma once

#include <string>
#include <utility>
#include <vector>

#include "automation/outlet_rules.h"

namespace mxt {

using RuleKeyValue = std::pair<std::string, std::string>;

// The keys in use, in the file's order: Schedule1.., StandbyWatts,
// StandbyMinutes, TripWatts, TripSeconds, TimerMinutes.
std::vector<RuleKeyValue> RuleKeysOf(const OutletRules& rules);

// Applies `changes` to `rules` of outlet `outlet` (1..6, for the messages).
// False, with `rules` unchanged and `error` naming the key, for anything the
// change cannot be.
bool ChangeRuleKeys(OutletRules& rules, int outlet, const std::vector<RuleKeyValue>& changes,
                    std::string& error);

}  // namespace mxt

// The outlets' rules in the Linux bridge's config file (the "key = value"
// file of mxt52-mqtt --config), a section per outlet:
//
//   [outlet3]
//   schedule = ["on 07:30 mon-fri", "off 23:00 daily"]
//   standby-watts = 5
//   standby-minutes = 10
//   trip-watts = 900
//   trip-seconds = 3
//   timer-minutes = 30
//
// The same rules as the settings file's (rules_ini.h, outlet_rules.h), read
// by the same CLI11 reader as the bridge's other keys. Unlike the Windows
// program's file, a key that is misspelt, a rule with half its keys or a
// number out of range is an error: the service does not start on rules it
// would not follow (a trip that silently does nothing is worse than none).
//
// The bridge's own parser takes the sections with AddBridgeRuleSections on
// its CLI::App (so that its strict "unknown key is an error" holds inside
// them too) and, after the parse, BridgeRulesFrom. ParseBridgeRules does
// both for a config text on its own.
#pragma once

#include <array>
#include <cstdint>
#include <istream>
#include <string>
#include <vector>

#include "automation/outlet_rules.h"

namespace CLI {
class App;
}

namespace mxt {

// What the sections hold before they are checked; -1: not given.
struct BridgeRuleInput {
    std::vector<std::string> schedule;
    int32_t standbyWatts = -1;
    int32_t standbyMinutes = -1;
    int32_t tripWatts = -1;
    int32_t tripSeconds = -1;
    int32_t timerMinutes = -1;
};
using BridgeRuleInputs = std::array<BridgeRuleInput, kOutletCount>;

// Sections "outlet1" to "outlet6" (config file only; not shown in --help).
// `inputs` must outlive the parse.
void AddBridgeRuleSections(CLI::App& app, BridgeRuleInputs& inputs);

// Checks and converts; false with `error` naming the section and key.
bool BridgeRulesFrom(const BridgeRuleInputs& inputs, StripRules& rules, std::string& error);

// The rule sections of a config text; every other key is ignored here.
bool ParseBridgeRules(std::istream& config, StripRules& rules, std::string& error);

// Writes `rules` into a config text: in each "[outletN]" section the rule
// keys are replaced (after its header line; comments and other lines stay),
// a section missing is added at the end, and a section of an outlet without
// rules keeps no rule key. The text is read back with ParseBridgeRules to
// make sure it says `rules`; false, with `text` unchanged and `error` set,
// when it does not (a section written in a form this does not edit, such as
// dotted keys "outlet3.trip-watts").
bool WriteBridgeRulesText(std::string& text, const StripRules& rules, std::string& error);

}  // namespace mxt

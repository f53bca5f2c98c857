// The control requests about the program rather than the strip: the energy
// figures from its ledger and its outlets' rules. On the user-interface
// thread, where the ledger and the rules live; each returns the whole reply.
#pragma once

#include <string>

#include "automation/rule_engine.h"
#include "control/control_protocol.h"
#include "control/program_parts.h"

namespace mxt::control {

// energy: the ledger's days or months, the hour in progress included (it is
// in no row of the log yet, so it is counted once).
std::string AnswerEnergy(const Request& request, const ProgramParts* parts);
// rules: every outlet's.
std::string AnswerRules(const Request& request, const ProgramParts* parts);
// rules-set, rules-clear: checked whole by the settings file's reader
// (rule_keys.h), then put in force; "bad-rule" naming the key, with nothing
// applied, for a change that is not one.
std::string AnswerRulesChange(const Request& request, ProgramParts* parts);

// An outlet's rules as a reply shows them; `status` null: no state known
// (the rules of a file), only the latch.
OutletRulesView RulesViewOf(const OutletRules& rules, bool tripped, const OutletRuleStatus* status);

}  // namespace mxt::control

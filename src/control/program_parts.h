// What the control channel asks of the program beyond the strip: its energy
// ledger and its outlets' rules. The program implements it on the window's
// thread (where the ledger and the rules live); tests put their own in.
#pragma once

#include <string>

#include "automation/rule_engine.h"
#include "energy/energy_ledger.h"

namespace mxt::control {

class ProgramParts {
public:
    virtual ~ProgramParts() = default;

    // The ledger, null while there is none; the path of its log.
    virtual const EnergyLedger* Energy() const = 0;
    virtual std::string EnergyLogPath() const = 0;

    // The rules in force, and their state.
    virtual const RuleEngine& Rules() const = 0;
    // Puts `rules` in force at once. False when they could not be stored in
    // the settings file (they are in force all the same, for this run).
    virtual bool ChangeRules(const StripRules& rules) = 0;
};

}  // namespace mxt::control

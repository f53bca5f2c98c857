// The automation window's edit panel for one outlet as texts: the rules put
// into its fields, and the fields read back into rules, all or nothing.
//
//   schedules      one rule per line in the settings file's words
//                  ("on 07:30 mon-fri"); blank lines are skipped; at most
//                  kMaxSchedulesPerOutlet
//   standby        watts and minutes, both or neither (neither: no rule)
//   trip           watts and seconds, both or neither
//   timer          minutes; empty: no timer
//
// A number is digits only (blanks around it ignored) within the limits of
// outlet_rules.h. Anything else is refused with a message that names the
// outlet and the field, for the user.
#pragma once

#include <string>

#include "automation/outlet_rules.h"

namespace mxt {

struct OutletRuleFields {
    std::string schedules;  // lines joined by CR LF
    std::string standbyWatts;
    std::string standbyMinutes;
    std::string tripWatts;
    std::string tripSeconds;
    std::string timerMinutes;

    bool operator==(const OutletRuleFields& o) const {
        return schedules == o.schedules && standbyWatts == o.standbyWatts &&
               standbyMinutes == o.standbyMinutes && tripWatts == o.tripWatts &&
               tripSeconds == o.tripSeconds && timerMinutes == o.timerMinutes;
    }
};

enum class RuleField {
    kSchedules,
    kStandbyWatts,
    kStandbyMinutes,
    kTripWatts,
    kTripSeconds,
    kTimerMinutes,
};

struct FieldProblem {
    RuleField field = RuleField::kSchedules;
    std::string message;  // "コンセント3の「過電力遮断の秒」は 0 から 3600 までの..."
};

OutletRuleFields FieldsOf(const OutletRules& rules);

// The rules of outlet `outlet` (1..6, for the message) from its fields.
// False, with `rules` untouched and the first problem in `problem`, when a
// field does not read.
bool ParseRuleFields(int outlet, const OutletRuleFields& fields, OutletRules& rules,
                     FieldProblem& problem);

}  // namespace mxt

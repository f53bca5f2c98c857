// What the rule engine's tests share: readable requests in failure messages.
#pragma once

#include <ostream>

#include "automation/rule_engine.h"

namespace mxt {

inline void PrintTo(const RuleRequest& r, std::ostream* os) {
    *os << "{outlet " << r.outlet << (r.on ? " on " : " off ") << SwitchCauseName(r.cause) << "}";
}

}  // namespace mxt

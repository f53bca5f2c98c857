// The automation window's table: per outlet, each rule with its numbers and
// its state at a glance, as the cells show them.
//
//   schedule   the next scheduled switch, day and time: "1/4(月) 07:30 ON (2件)"
//   standby    "5 W以下 10分: 監視中", counting: "5 W以下 10分: あと 9:41"
//   trip       "900 W超 3秒: 監視中", "... 超過中", latched: "... 遮断中"
//   timer      "30分: 監視中", counting: "30分: あと 29:10"
//
// A rule the outlet does not have shows "なし".
#pragma once

#include <cstdint>
#include <string>

#include "automation/outlet_rules.h"
#include "automation/rule_engine.h"

namespace mxt {

// The columns after the outlet's name, in the table's order.
inline constexpr int kRuleCellCount = 4;

std::string RuleCellText(int cell, const OutletRules& rules, const OutletRuleStatus& status);

// Time left, rounded up to the second: "0:05", "9:41", "1:02:03".
std::string RemainingText(int64_t ms);

}  // namespace mxt

// The program's replies as mxt52ctl reads them: strictly. A reply that is
// not what the protocol says (not JSON, a field missing or of another type,
// six outlets that are not six, a pattern that is no pattern) is a failure
// with a message (kExitFailure), never taken in part and never a crash.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "ctl_exit.h"
#include "control/control_protocol.h"
#include "ctl_snapshot.h"
#include "energy/energy_history.h"

namespace mxt::ctl {

// One reply line: an object with "ok" true, or the program's refusal as
// its exit code and message. `reply` holds the object when it is ok.
Outcome ReadReply(const std::string& line, nlohmann::json& reply);

// A status reply's connection, port and outlets.
Outcome ReadStatus(const nlohmann::json& reply, Snapshot& snapshot);

// A change's reply: the six states the device confirmed.
Outcome ReadChange(const nlohmann::json& reply, std::array<int32_t, kOutletCount>& states);

// An energy reply to a request for `count` days (months) ending with the
// day `lastDay` (0: not given): its log and the columns, oldest first,
// consecutive, exactly `count` of them.
Outcome ReadEnergy(const nlohmann::json& reply, HistoryUnit unit, int count, int lastDay,
                   std::string& log, std::vector<HistoryColumn>& columns);

// A rules reply (all six outlets, or the one changed: `outlet`, 0 for all):
// each outlet's rules and state; `saved` for a change (else untouched).
Outcome ReadRules(const nlohmann::json& reply, int outlet,
                  std::vector<std::pair<int, control::OutletRulesView>>& outlets, bool* saved);

}  // namespace mxt::ctl

// The tray tip's status line: what the user sees by pointing at the icon.
#pragma once

#include <cstdint>
#include <string>

#include "strip/controller.h"

namespace mxt {

struct TrayFigures {
    int32_t totalWatts = 0;     // all outlets now
    int64_t todayMilliWh = 0;   // all outlets today
    int64_t todayMilliYen = 0;  // what that cost
};

// Connected (or in alarm): the total draw now and today's energy and cost;
// otherwise the state of the link.
std::string TrayStatusLine(TrayState state, const TrayFigures& figures);

}  // namespace mxt

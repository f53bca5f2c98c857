/*
 * Maps switch causes to their names and back by searching one shared table, whose order is also
 * the order of the name list.
 */
#include "automation/switch_cause.h"

#include <array>
#include <utility>

namespace mxt {
namespace {

// Keep the size equal to the number of rows: a size too large adds a row of kMenu with an empty
// name, which ParseSwitchCause would then accept for "".
constexpr std::array<std::pair<SwitchCause, std::string_view>, 11> kNames = {{
    {SwitchCause::kMenu, "menu"},
    {SwitchCause::kControl, "control"},
    {SwitchCause::kMqtt, "mqtt"},
    {SwitchCause::kSchedule, "schedule"},
    {SwitchCause::kStandby, "standby"},
    {SwitchCause::kTrip, "trip"},
    {SwitchCause::kTimer, "timer"},
    {SwitchCause::kRestore, "restore"},
    {SwitchCause::kReconnect, "reconnect"},
    {SwitchCause::kExit, "exit"},
    {SwitchCause::kSessionEnd, "session-end"},
}};

}  // namespace

std::string_view SwitchCauseName(SwitchCause cause) {
    for (const auto& [c, name] : kNames) {
        if (c == cause) {
            return name;
        }
    }
    return "menu";
}

std::vector<std::string_view> SwitchCauseNames() {
    std::vector<std::string_view> names;
    for (const auto& entry : kNames) {
        names.push_back(entry.second);
    }
    return names;
}

// The match is exact, case included, and `cause` keeps its value when nothing matches.
bool ParseSwitchCause(std::string_view name, SwitchCause& cause) {
    for (const auto& [c, n] : kNames) {
        if (n == name) {
            cause = c;
            return true;
        }
    }
    return false;
}

}  // namespace mxt

// Why an outlet was switched: the causes the strip's owner carries with each
// change, the rule engine's own among them, and their names in the event
// log and in JSON ("menu", "control", ...).
#pragma once

#include <string_view>
#include <vector>

namespace mxt {

enum class SwitchCause {
    kMenu,        // the tray menu or the window
    kControl,     // mxt52ctl through the program's control channel
    kMqtt,        // an MQTT command
    kSchedule,    // a rule: the outlet's schedule
    kStandby,     // a rule: standby cut-off
    kTrip,        // a rule: overpower trip
    kTimer,       // a rule: auto-off timer
    kRestore,     // the states restored at start
    kReconnect,   // the commanded states given back to a strip that answers again
    kExit,        // Exit, Disconnect, another port
    kSessionEnd,  // the end of the Windows session (or the service stopping)
};

// A person asked for it: only such a switch clears a trip's latch.
constexpr bool IsPersonCause(SwitchCause cause) {
    return cause == SwitchCause::kMenu || cause == SwitchCause::kControl ||
           cause == SwitchCause::kMqtt;
}

std::string_view SwitchCauseName(SwitchCause cause);
// Every cause's name, in the order above.
std::vector<std::string_view> SwitchCauseNames();
// False for a name that is none of them.
bool ParseSwitchCause(std::string_view name, SwitchCause& cause);

}  // namespace mxt

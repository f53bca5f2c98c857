// mxt52ctl rules: each outlet's rules, in the settings file's keys, with
// their state, listed and changed in the running MXT52.EXE (Windows), or in
// a file directly: the program's settings file (*.ini) or the Linux bridge's
// config file (anything else), which the program or the bridge takes at its
// next start.
//
//   mxt52ctl rules [--json]                                 list
//   mxt52ctl rules set 3 TripWatts=900 TripSeconds=3 "Schedule1=on 07:30 mon-fri"
//   mxt52ctl rules set 3 TimerMinutes=                      an empty value removes
//   mxt52ctl rules clear 3
//   mxt52ctl rules --file /etc/mxt52-mqtt/mxt52-mqtt.conf set 2 TimerMinutes=30
#pragma once

#include <string>
#include <vector>

namespace CLI {
class App;
}

namespace mxt::ctl {

struct RulesOptions {
    enum class Action { List, Set, Clear };
    Action action = Action::List;
    bool json = false;
    std::string file;               // --file; empty: the running program
    int outlet = 0;                 // set, clear: 1..6
    std::vector<std::string> keys;  // set: "Key=Value"
};

// The "rules" command with its "set" and "clear"; `RulesParsed` fills the
// action in once the command line is parsed.
CLI::App* AddRulesCommand(CLI::App& app, RulesOptions& options);
void RulesParsed(CLI::App& rules, RulesOptions& options);

// Runs it: the exit code (ctl_exit.h); results on stdout, failures on
// stderr.
int RunRules(const RulesOptions& options);

}  // namespace mxt::ctl

// mxt52ctl log: the event log (every switch of every outlet, with its cause)
// read from its file, newest first, as text or JSON.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "automation/event_log.h"

namespace CLI {
class App;
}

namespace mxt::ctl {

struct LogOptions {
    std::string path;   // --log: the event log file; empty: DefaultEventLogPath()
    std::string since;  // --since: local date and time, as given
    bool json = false;
    int limit = 300;
};

// The "log" command and its options.
CLI::App* AddLogCommand(CLI::App& app, LogOptions& options);

// "2027-01-03", "2027-01-03 08:00", "2027-01-03T08:00:05": a local date and
// time of this machine's zone, as milliseconds since 1970 UTC. False for
// anything else.
bool ParseSince(const std::string& text, int64_t& utcMs);

// One line per event: "2027-01-03 17:51:06  3  schedule  on  confirmed on".
std::string EventsText(const std::vector<SwitchEvent>& events);
// A JSON array, newest first: {"time":"2027-01-03T17:51:06+09:00",
// "outlet":3,"cause":"schedule","asked":"on","confirmed":"on"}.
std::string EventsJson(const std::vector<SwitchEvent>& events);

// Runs the command: what goes to stdout in `out`, a failure in `error`; the
// exit code.
int RunLog(const LogOptions& options, std::string& out, std::string& error);

}  // namespace mxt::ctl

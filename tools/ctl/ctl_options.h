// mxt52ctl's command line (CLI11): one command and its arguments.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "common/product.h"
#include "ctl_energy.h"
#include "ctl_log.h"
#include "ctl_rules.h"

namespace mxt::ctl {

enum class Command { Status, On, Off, Toggle, Set, Watch, Log, Energy, Rules };
enum class WatchFormat { Text, Csv, Json };

struct Options {
    Command command = Command::Status;
    // --port: "COM3", or a device path on Linux; empty: through the running
    // program (Windows), else $MXT52_PORT.
    std::string port;
    // $MXT52_PORT: the port when --port is not given and no program runs.
    std::string environmentPort;
    bool json = false;  // status --json
    // on/off/toggle: the outlets (bit 0 outlet 1); set: the six states.
    int32_t mask = 0;
    bool all = false;  // "all" was named
    std::array<int32_t, kOutletCount> pattern{};
    // watch
    double intervalSeconds = 1.2;
    WatchFormat format = WatchFormat::Text;
    long count = 0;  // lines before it ends; 0: until interrupted
    // Direct mode: the unit price for the cost, yen per kWh.
    int32_t unitPrice = kDefaultUnitPrice;
    LogOptions log;        // log: reads the event log file itself
    EnergyOptions energy;  // energy (ctl_energy.h)
    RulesOptions rules;    // rules (ctl_rules.h)
};

enum class ParseResult { Run, Exit };

// Parses argv. Run: `options` filled. Exit: help was printed (code 0) or
// the command line was wrong (the reason on stderr, code kExitUsage);
// `exitCode` says which.
ParseResult ParseOptions(int argc, const char* const* argv, Options& options, int& exitCode);

}  // namespace mxt::ctl

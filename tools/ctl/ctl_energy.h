// mxt52ctl energy: each outlet's energy and cost by day or by month. On
// Windows the running program answers from its ledger (the hour in
// progress included); with no program, with --log and on Linux the energy
// log itself is read (the CSV file docs/energy.md describes), which holds
// the finished hours: the hour in progress reaches it when it ends (or at
// Exit). The output is the same either way, its source named.
//
//   mxt52ctl energy                     the last 31 days, a table
//   mxt52ctl energy --months 12 --json  the last 12 months, one JSON object
//   mxt52ctl energy --days 7 --csv --log /var/lib/mxt52-mqtt/mxt52-mqtt-energy.csv
#pragma once

#include <string>

// CLI11 itself only where the command is built (ctl_energy.cpp): every
// file that includes it compiles its whole library again.
namespace CLI {
class App;
}

namespace mxt::ctl {

enum class EnergyFormat { Text, Csv, Json };

struct EnergyOptions {
    int days = 0;    // --days N; both 0: 31 days
    int months = 0;  // --months N
    EnergyFormat format = EnergyFormat::Text;
    std::string log;    // --log PATH; empty: where the program keeps it
    std::string until;  // --until YYYY-MM-DD, the last day; empty: today
};

// Adds the "energy" subcommand to `app`, filling `options` when it is parsed.
CLI::App* AddEnergyCommand(CLI::App& app, EnergyOptions& options);

// Asks the program or reads the log, and prints the figures; the exit code
// (ctl_exit.h).
int RunEnergy(const EnergyOptions& options);

// Where the program keeps its log: on Windows beside MXT52.EXE when its
// settings file is there, else in the per-user folder; on Linux the MQTT
// bridge's ($STATE_DIRECTORY, else its service's state folder).
std::string DefaultEnergyLogPath();
// The event log beside it (MXT52-events.csv, mxt52-mqtt-events.csv).
std::string DefaultEventLogPath();

}  // namespace mxt::ctl

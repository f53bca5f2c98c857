// The commands of mxt52-drive. Each one acts on the program's windows the way
// a user or Windows would, and prints what it reads as UTF-8 on stdout.
#pragma once

#include <string>
#include <vector>

namespace mxt::drive {

// Runs one command with its arguments; returns the process exit code
// (0 done, 1 the window or control was not found in time, 2 usage).
int RunCommand(const std::vector<std::string>& args);

// One line per command, for --help.
std::string Usage();

}  // namespace mxt::drive

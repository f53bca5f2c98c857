// mxt52-sim's command line.
#pragma once

#include <string>

#include "sim_device.h"

namespace mxt::sim {

struct Options {
    std::string link;     // symlink to the pty, replaced if present
    std::string logPath;  // received lines are appended here
    std::string control;  // Unix socket for run-time commands
    bool quiet = false;   // nothing on stderr but errors
    bool stdinCommands = true;
    bool exitOnEof = false;  // end when stdin closes (the starter died)
    bool help = false;
};

// Fills `options` and the device's initial settings. False with `error` set.
bool ParseOptions(int argc, char** argv, Options& options, SimDevice& device, std::string& error);

const char* UsageText();

}  // namespace mxt::sim

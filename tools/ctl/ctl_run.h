// mxt52ctl's flow: where the strip is reached (the running program, or the
// port), the command run there, what is printed and the exit code.
#pragma once

#include "ctl_options.h"

namespace mxt::ctl {

// Runs the parsed command; the exit code (ctl_exit.h). Results go to stdout,
// failures to stderr.
int Run(const Options& options);

}  // namespace mxt::ctl

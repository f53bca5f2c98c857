// mxt52ctl: switch and read an MXT-52 from scripts and the command line.
#include <cstdio>
#include <exception>

#include "ctl_exit.h"
#include "ctl_options.h"
#include "ctl_run.h"

int main(int argc, char** argv) {
    // Whatever happens below ends with an exit code and a message, never an
    // abort (which a script would take for a crash, or exit code 3).
    try {
        mxt::ctl::Options options;
        int exitCode = 0;
        if (mxt::ctl::ParseOptions(argc, argv, options, exitCode) == mxt::ctl::ParseResult::Exit) {
            return exitCode;
        }
        return mxt::ctl::Run(options);
    } catch (const std::exception& e) {
        std::fprintf(stderr, "mxt52ctl: %s\n", e.what());
        return mxt::ctl::kExitFailure;
    }
}

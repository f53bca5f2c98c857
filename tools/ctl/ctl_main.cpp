// mxt52ctl: switch and read an MXT-52 from scripts and the command line.
#include "ctl_options.h"
#include "ctl_run.h"

int main(int argc, char** argv) {
    mxt::ctl::Options options;
    int exitCode = 0;
    if (mxt::ctl::ParseOptions(argc, argv, options, exitCode) == mxt::ctl::ParseResult::Exit) {
        return exitCode;
    }
    return mxt::ctl::Run(options);
}

// mxt52-sim: an MXT-52 power strip on a pseudo-terminal, for tests, demos and
// anyone without the hardware. See --help and docs/simulator.md.
#include <cstdio>
#include <string>

#include "sim_options.h"
#include "sim_server.h"

int main(int argc, char** argv) {
    mxt::sim::Options options;
    mxt::sim::SimDevice device;
    std::string error;
    if (!mxt::sim::ParseOptions(argc, argv, options, device, error)) {
        std::fprintf(stderr, "mxt52-sim: %s\n(try --help)\n", error.c_str());
        return 2;
    }
    if (options.help) {
        std::fputs(mxt::sim::UsageText(), stdout);
        return 0;
    }
    if (!mxt::sim::InstallSignalHandlers(error)) {
        std::fprintf(stderr, "mxt52-sim: %s\n", error.c_str());
        return 1;
    }
    mxt::sim::SimServer server(options, device);
    if (!server.Start(error)) {
        std::fprintf(stderr, "mxt52-sim: %s\n", error.c_str());
        return 1;
    }
    return server.Run();
}

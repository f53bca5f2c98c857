// mxt52-mqtt: one MXT-52 power strip on an MQTT broker, with Home Assistant
// discovery. See docs/mqtt.md.
#include <signal.h>

#include <cstdio>
#include <exception>

#include "bridge.h"
#include "bridge_log.h"
#include "bridge_options.h"
#include "remove_discovery.h"

int main(int argc, char** argv) {
    using namespace mxt::mqtt;
    // Before any thread: the stop signals are taken by the loop only.
    ServiceLoop loop;
    ::signal(SIGPIPE, SIG_IGN);  // a broker that went away is an error code, not a signal

    BridgeOptions options;
    std::string message;
    std::vector<std::string> warnings;
    switch (ParseBridgeOptions(argc, argv, ProcessEnvironment(), options, message, warnings)) {
        case OptionsOutcome::Done:
            std::fputs(message.c_str(), stdout);
            return 0;
        case OptionsOutcome::Failed:
            std::fprintf(stderr, "mxt52-mqtt: %s\n(mxt52-mqtt --help lists the options)\n",
                         message.c_str());
            return 2;
        case OptionsOutcome::Run:
            break;
    }
    SetLogLevel(options.verbose ? LogLevel::Debug : LogLevel::Info);
    for (const std::string& w : warnings) {
        Log(LogLevel::Warning, "%s", w.c_str());
    }
    try {
        if (options.removeDiscovery) {
            return RemoveDiscovery(options);
        }
        Bridge bridge(options, loop);
        return bridge.Run();
    } catch (const std::exception& e) {
        Log(LogLevel::Error, "%s", e.what());
        return 1;
    }
}

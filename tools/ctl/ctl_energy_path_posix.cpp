#include <cstdlib>
#include <string>

#include "ctl_energy.h"

namespace mxt::ctl {

namespace {

std::string BridgeStateFolder() {
    // The MQTT bridge's folder: systemd names it in $STATE_DIRECTORY (the
    // first of a list), its unit asks for /var/lib/mxt52-mqtt.
    std::string folder = "/var/lib/mxt52-mqtt";
    if (const char* state = std::getenv("STATE_DIRECTORY"); state != nullptr && *state != '\0') {
        folder = std::string(state).substr(0, std::string(state).find(':'));
    }
    return folder;
}

}  // namespace

std::string DefaultEnergyLogPath() {
    return BridgeStateFolder() + "/mxt52-mqtt-energy.csv";
}

std::string DefaultEventLogPath() {
    return BridgeStateFolder() + "/mxt52-mqtt-events.csv";
}

}  // namespace mxt::ctl

#include <cstdlib>
#include <string>

#include "ctl_energy.h"

namespace mxt::ctl {

std::string DefaultEnergyLogPath() {
    // The MQTT bridge's folder: systemd names it in $STATE_DIRECTORY (the
    // first of a list), its unit asks for /var/lib/mxt52-mqtt.
    std::string folder = "/var/lib/mxt52-mqtt";
    if (const char* state = std::getenv("STATE_DIRECTORY"); state != nullptr && *state != '\0') {
        folder = std::string(state).substr(0, std::string(state).find(':'));
    }
    return folder + "/mxt52-mqtt-energy.csv";
}

}  // namespace mxt::ctl

/*
 * Turns a port name into the number CCommPort opens, and errno after a failed open into a cause. A
 * device path has no number, so it is registered under a fixed one, and ResolvePort must therefore
 * run before the open.
 */
#include <cerrno>

#include "ctl_port.h"
#include "device/comm_port.h"

namespace mxt::ctl {
namespace {

// The number a device path is given to CCommPort under.
constexpr int kPathPort = 1;

}  // namespace

// At most three digits reach stoi, so it cannot overflow. COM0 or COM256 falls through to the path
// test and is refused there for lacking a leading slash.
bool ResolvePort(const std::string& name, int& number, std::string& error) {
    if (name.size() > 3 && name.compare(0, 3, "COM") == 0 &&
        name.find_first_not_of("0123456789", 3) == std::string::npos && name.size() <= 6) {
        number = std::stoi(name.substr(3));
        if (number >= 1 && number <= 255) {
            return true;  // as CCommPort names it: $MXT52_COM<n> or /dev/ttyS<n-1>
        }
    }
    if (name.empty() || name[0] != '/') {
        error = "\"" + name + "\" is no port: give a device path such as /dev/ttyUSB0";
        return false;
    }
    SetPosixPortPath(kPathPort, name);
    number = kPathPort;
    return true;
}

Outcome NoPortNamed() {
    return {kExitUsage, "name the strip's port: --port /dev/ttyUSB0 (or set MXT52_PORT)"};
}

OpenFailure LastOpenFailure() {
    switch (errno) {
        case EWOULDBLOCK:
        case EBUSY:
            return OpenFailure::Busy;
        case ENOENT:
        case ENODEV:
        case ENXIO:
        case ENOTTY:
            return OpenFailure::Missing;
        case EACCES:
        case EPERM:
            return OpenFailure::Denied;
        default:
            return OpenFailure::Other;
    }
}

}  // namespace mxt::ctl

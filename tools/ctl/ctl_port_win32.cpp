/*
 * Checks and converts COM names, and sorts the Windows error of a failed open into a cause.
 * LastOpenFailure reads the thread's last error, which another API call in between could replace.
 */
#include <windows.h>

#include "ctl_port.h"

namespace mxt::ctl {

bool ResolvePort(const std::string& name, int& number, std::string& error) {
    // Upper-cased for the comparison only, so "com3" gives 3 while the error quotes the name as
    // typed.
    std::string upper = name;
    for (char& c : upper) {
        if (c >= 'a' && c <= 'z') {
            c = static_cast<char>(c - 'a' + 'A');
        }
    }
    if (upper.size() > 3 && upper.size() <= 6 && upper.compare(0, 3, "COM") == 0 &&
        upper.find_first_not_of("0123456789", 3) == std::string::npos) {
        number = std::stoi(upper.substr(3));
        if (number >= 1 && number <= 255) {
            return true;
        }
    }
    error = "\"" + name + "\" is no port: give one such as COM3";
    return false;
}

Outcome NoPortNamed() {
    return {kExitNoDevice,
            "MXT52.EXE is not running; name the port to use the strip directly: --port COM3"};
}

OpenFailure LastOpenFailure() {
    switch (::GetLastError()) {
        // Windows reports access denied for a serial port another program holds, hence Busy and
        // not Denied.
        case ERROR_ACCESS_DENIED:
        case ERROR_SHARING_VIOLATION:
            return OpenFailure::Busy;
        case ERROR_FILE_NOT_FOUND:
        case ERROR_PATH_NOT_FOUND:
            return OpenFailure::Missing;
        default:
            return OpenFailure::Other;
    }
}

}  // namespace mxt::ctl

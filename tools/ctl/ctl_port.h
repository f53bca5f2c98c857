// Naming and opening the port in direct mode, the platform's part.
#pragma once

#include <string>

#include "ctl_exit.h"

namespace mxt::ctl {

// The port number CCommPort opens for `name` ("COM3"; on Linux also a device
// path, mapped to a number for CCommPort). False with `error` for a name
// this platform does not take.
bool ResolvePort(const std::string& name, int& number, std::string& error);

// Neither a program to ask nor a port named: what to do about it.
Outcome NoPortNamed();

enum class OpenFailure { Busy, Missing, Denied, Other };
// Why the last CCommPort::Open failed, read right after it.
OpenFailure LastOpenFailure();

}  // namespace mxt::ctl

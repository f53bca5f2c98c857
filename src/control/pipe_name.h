// Where the running program's control channel is: "\\.\pipe\MXT52-<n>",
// n the Windows session of the calling process, so each signed-in user
// reaches the program of their own session.
#pragma once

#include <string>

namespace mxt::control {

std::wstring PipeName();

}  // namespace mxt::control

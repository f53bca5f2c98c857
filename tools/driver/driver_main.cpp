/*
 * Converts the wide arguments with Narrow, hands them to RunCommand and returns its result;
 * without arguments it prints the usage and returns 2, with --help 0.
 */
#include <windows.h>

#include <cstdio>
#include <string>
#include <vector>

#include "common/utf.h"
#include "driver_commands.h"

int wmain(int argc, wchar_t** argv) {
    std::vector<std::string> args;
    for (int i = 1; i < argc; ++i) {
        args.push_back(mxt::Narrow(argv[i]));
    }
    if (args.empty() || args[0] == "--help") {
        std::fputs(mxt::drive::Usage().c_str(), stdout);
        return args.empty() ? 2 : 0;
    }
    const int rc = mxt::drive::RunCommand(args);
    std::fflush(stdout);
    return rc;
}

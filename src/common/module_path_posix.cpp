/*
 * Finds the running executable through the /proc/self/exe link and returns its path with
 * backslashes.
 */
#include <unistd.h>

#include <string>

#include "common/module_path.h"

namespace mxt {

std::string ModuleFilePath() {
    std::string path(256, '\0');
    for (;;) {
        const ssize_t n = ::readlink("/proc/self/exe", path.data(), path.size());
        if (n < 0) {
            return {};
        }
        // readlink cuts silently and adds no terminator, so a result that fills the whole buffer
        // is treated as cut.
        if (static_cast<size_t>(n) < path.size()) {
            path.resize(static_cast<size_t>(n));
            break;
        }
        path.resize(path.size() * 2);  // may have been cut: try a bigger buffer
    }
    for (char& c : path) {
        if (c == '/') {
            c = '\\';
        }
    }
    return path;
}

}  // namespace mxt

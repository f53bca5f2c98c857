#include <windows.h>

#include <string>

#include "common/utf.h"
#include "common/module_path.h"

namespace mxt {

std::string ModuleFilePath() {
    // A path longer than the buffer comes back cut (and NUL-terminated), so
    // the buffer grows until the whole path fits.
    std::wstring path(MAX_PATH, L'\0');
    for (;;) {
        const DWORD n = GetModuleFileNameW(nullptr, path.data(), static_cast<DWORD>(path.size()));
        if (n == 0) {
            return {};
        }
        if (n < path.size()) {
            path.resize(n);
            return Narrow(path);
        }
        if (path.size() >= 32768) {
            return {};
        }
        path.resize(path.size() * 2);
    }
}

}  // namespace mxt

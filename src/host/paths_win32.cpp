/*
 * Prepares paths for the Windows W calls and builds folder trees from the top down. MakeFolderTree
 * makes the path absolute, finds the root that cannot be created, then makes each level below it.
 * Every system call on a level goes through ForSystemCall, so deep levels get the long-path prefix
 * when they need it.
 */
#include "host/paths_win32.h"

#include <windows.h>

namespace mxt {
namespace {

// CreateDirectoryW's limit without the prefix: MAX_PATH less room for an 8.3 name.
constexpr size_t kPlainPathLimit = MAX_PATH - 12;

const std::wstring kExtendedPrefix = L"\\\\?\\";
const std::wstring kExtendedUncPrefix = L"\\\\?\\UNC\\";

bool StartsWith(const std::wstring& text, const std::wstring& prefix) {
    return text.compare(0, prefix.size(), prefix) == 0;
}

std::wstring FullPath(const std::wstring& path) {
    // With no buffer the call returns the size including the NUL; the second call returns the
    // length without it. A second result that is not smaller means the path no longer fits, for
    // instance after a change of current folder.
    const DWORD needed = GetFullPathNameW(path.c_str(), 0, nullptr, nullptr);
    if (needed == 0) {
        return {};
    }
    std::wstring full(needed, L'\0');
    const DWORD written = GetFullPathNameW(path.c_str(), needed, full.data(), nullptr);
    if (written == 0 || written >= needed) {
        return {};
    }
    full.resize(written);
    return full;
}

bool IsFolder(const std::wstring& path) {
    const DWORD attributes = GetFileAttributesW(ForSystemCall(path).c_str());
    return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0;
}

// Length of the part of an absolute path that is never created: "C:\",
// "\\server\share\", and the same behind \\?\. 0 when there is no such root.
size_t RootLength(const std::wstring& full) {
    size_t start = 0;
    bool unc = false;
    if (StartsWith(full, kExtendedUncPrefix)) {
        start = kExtendedUncPrefix.size();
        unc = true;
    } else if (StartsWith(full, kExtendedPrefix)) {
        start = kExtendedPrefix.size();
    } else if (StartsWith(full, L"\\\\")) {
        start = 2;
        unc = true;
    }
    if (!unc) {
        const bool drive =
            full.size() >= start + 3 && full[start + 1] == L':' && full[start + 2] == L'\\';
        // "C:\a" gives 3 and "\\?\C:\a" gives 7.
        return drive ? start + 3 : 0;
    }
    const size_t server = full.find(L'\\', start);
    if (server == std::wstring::npos || server == start) {
        return 0;
    }
    const size_t share = full.find(L'\\', server + 1);
    // "\\srv\share\a" gives 12, just past the backslash that ends the share name.
    return share == std::wstring::npos ? full.size() : share + 1;
}

uint32_t MakeOneLevel(const std::wstring& path) {
    // Checking first lets an existing level pass even where creating folders is denied.
    if (IsFolder(path)) {
        return 0;
    }
    if (CreateDirectoryW(ForSystemCall(path).c_str(), nullptr)) {
        return 0;
    }
    const DWORD error = GetLastError();
    if (error == ERROR_ALREADY_EXISTS) {
        // Made by someone else just now, or a file stands in the way.
        return IsFolder(path) ? 0 : ERROR_DIRECTORY;
    }
    // Zero means success to the callers, so a failure must never return it.
    return error != 0 ? error : ERROR_CANNOT_MAKE;
}

}  // namespace

std::wstring ForSystemCall(std::wstring path) {
    for (wchar_t& c : path) {
        if (c == L'/') {
            c = L'\\';
        }
    }
    // The length is compared as given, before a relative path is expanded; prefixed paths pass
    // through.
    if (path.size() < kPlainPathLimit || StartsWith(path, kExtendedPrefix)) {
        return path;
    }
    std::wstring full = FullPath(path);
    if (full.empty() || StartsWith(full, kExtendedPrefix)) {
        // If no absolute form can be had, the path goes back with only its slashes changed.
        return full.empty() ? path : full;
    }
    if (StartsWith(full, L"\\\\")) {
        // Both leading backslashes are dropped: "\\srv\share\a" becomes "\\?\UNC\srv\share\a".
        return kExtendedUncPrefix + full.substr(2);
    }
    return kExtendedPrefix + full;
}

uint32_t MakeFolderTree(const std::wstring& path) {
    std::wstring slashed = path;
    for (wchar_t& c : slashed) {
        if (c == L'/') {
            c = L'\\';
        }
    }
    std::wstring full = StartsWith(slashed, kExtendedPrefix) ? slashed : FullPath(slashed);
    while (full.size() > 1 && full.back() == L'\\') {
        full.pop_back();
    }
    // The backslash is put back for this test because trimming turned "C:\" into "C:", which would
    // not count as a root.
    const size_t root = RootLength(full + L'\\');
    if (full.empty() || root == 0) {
        return ERROR_BAD_PATHNAME;
    }
    // For "C:\a\b" the search starts at 3 and makes "C:\a"; the last level has no backslash after
    // it and is made below.
    for (size_t pos = full.find(L'\\', root); pos != std::wstring::npos;
         pos = full.find(L'\\', pos + 1)) {
        if (const uint32_t error = MakeOneLevel(full.substr(0, pos))) {
            return error;
        }
    }
    // A bare drive or share is shorter than its root length, so nothing is created for it and the
    // final check alone decides.
    if (full.size() >= root) {
        if (const uint32_t error = MakeOneLevel(full)) {
            return error;
        }
    }
    return IsFolder(full) ? 0 : ERROR_PATH_NOT_FOUND;
}

}  // namespace mxt

// Quillon.dll: the environment library. Texts are UTF-8, converted at the
// Windows W call; see host/quillon.h for the contract of each export.
#include "host/quillon.h"

#include <windows.h>
#include <knownfolders.h>
#include <objbase.h>
#include <shlobj.h>

#include <cstring>
#include <memory>
#include <string>

#include "common/utf.h"
#include "host/paths_win32.h"
#include "host/windows_version_code.h"
#include "mxt52_version.h"

namespace mxt {
namespace {

// The library ships with the program and carries its version.
constexpr char kVersionText[] = MXT_VERSION_TEXT;

// Copies `text` with its NUL when it fits in `size` bytes; otherwise leaves
// the buffer empty. False when it did not fit.
bool CopyOut(const std::string& text, char* buffer, int size) {
    if (buffer == nullptr || size <= 0) {
        return false;
    }
    if (text.size() + 1 > static_cast<size_t>(size)) {
        buffer[0] = '\0';
        return false;
    }
    std::memcpy(buffer, text.c_str(), text.size() + 1);
    return true;
}

// The real version: GetVersionExW reports what the manifest claims to
// support, RtlGetVersion what actually runs.
int32_t RunningVersionCode() {
    using RtlGetVersionFn = LONG(WINAPI*)(OSVERSIONINFOW*);
    const HMODULE ntdll = GetModuleHandleW(L"ntdll.dll");
    if (ntdll == nullptr) {
        return -1;
    }
    const FARPROC proc = GetProcAddress(ntdll, "RtlGetVersion");
    if (proc == nullptr) {
        return -1;
    }
    // Through void(*)(), the one cast GCC accepts between function types.
    const auto getVersion = reinterpret_cast<RtlGetVersionFn>(reinterpret_cast<void (*)()>(proc));
    OSVERSIONINFOW info{};
    info.dwOSVersionInfoSize = sizeof(info);
    if (getVersion(&info) != 0 || info.dwPlatformId != VER_PLATFORM_WIN32_NT) {
        return -1;
    }
    return WindowsVersionCode(info.dwMajorVersion);
}

struct CoTaskMemDeleter {
    void operator()(wchar_t* p) const { CoTaskMemFree(p); }
};

std::string RoamingAppDataFolder() {
    wchar_t* raw = nullptr;
    const HRESULT hr = SHGetKnownFolderPath(FOLDERID_RoamingAppData, 0, nullptr, &raw);
    std::unique_ptr<wchar_t, CoTaskMemDeleter> path(raw);  // freed even on failure
    if (FAILED(hr) || path == nullptr) {
        return {};
    }
    return Narrow(path.get());
}

}  // namespace
}  // namespace mxt

extern "C" {

int QLN_CALL qln_FileUmu(const char* path) {
    if (path == nullptr || path[0] == '\0') {
        return 0;
    }
    const DWORD attributes = GetFileAttributesW(mxt::ForSystemCall(mxt::Widen(path)).c_str());
    return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY) == 0
               ? 1
               : 0;
}

int QLN_CALL qln_OsChkAndAppPath(char* buffer, int size) {
    if (buffer == nullptr || size <= 0) {
        return -1;
    }
    buffer[0] = '\0';
    const int32_t code = mxt::RunningVersionCode();
    const std::string folder = mxt::RoamingAppDataFolder();
    if (code == -1 || folder.empty() || !mxt::CopyOut(folder, buffer, size)) {
        buffer[0] = '\0';
        return -1;
    }
    return code;
}

int QLN_CALL qln_FolderMake(const char* path) {
    if (path == nullptr || path[0] == '\0') {
        return ERROR_INVALID_PARAMETER;
    }
    return static_cast<int>(mxt::MakeFolderTree(mxt::Widen(path)));
}

int QLN_CALL qln_VerNumGet(char* buffer, int size) {
    return mxt::CopyOut(mxt::kVersionText, buffer, size) ? 0 : -1;
}

}  // extern "C"

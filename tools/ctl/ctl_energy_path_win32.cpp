#include <windows.h>
#include <shlobj.h>

#include <memory>
#include <string>

#include "common/module_path.h"
#include "common/utf.h"
#include "ctl_energy.h"
#include "automation/event_log.h"
#include "energy/energy_store.h"
#include "settings/settings_load_save.h"

namespace mxt::ctl {
namespace {

// The program's executable and its settings file, which name the log.
constexpr char kProgramName[] = "MXT52";

struct CoTaskMemDeleter {
    void operator()(wchar_t* p) const { CoTaskMemFree(p); }
};

std::string RoamingAppData() {
    wchar_t* raw = nullptr;
    const HRESULT hr = SHGetKnownFolderPath(FOLDERID_RoamingAppData, 0, nullptr, &raw);
    std::unique_ptr<wchar_t, CoTaskMemDeleter> path(raw);
    return FAILED(hr) || path == nullptr ? std::string() : Narrow(path.get());
}

std::string ProgramSettingsPath() {
    // The program's rule for its settings file: beside the executable (this
    // one is installed beside MXT52.EXE) when a file is there, else the
    // per-user folder.
    std::string folder;
    SplitModulePath(&folder, nullptr, nullptr);
    const std::string beside = folder + kProgramName + ".ini";
    const DWORD attributes = GetFileAttributesW(Widen(beside).c_str());
    if (attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY) == 0) {
        return beside;
    }
    std::string user = RoamingAppData();
    if (!user.empty() && user.back() != '\\') {
        user += '\\';
    }
    return user + kUserSettingsSubfolder + kProgramName + ".ini";
}

}  // namespace

std::string DefaultEnergyLogPath() {
    return EnergyLogPathFor(ProgramSettingsPath());
}

std::string DefaultEventLogPath() {
    return EventLogPathFor(ProgramSettingsPath());
}

}  // namespace mxt::ctl

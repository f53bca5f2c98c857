// The settings loader's view of the environment library (Quillon.dll), with
// the library's 520-byte buffers.
#pragma once

#include "settings/settings_load_save.h"

namespace mxt {

class QuillonEnvironment : public SettingsEnvironment {
public:
    int FileExists(const std::string& path) override;
    int OsCodeAndAppFolder(std::string& folder) override;
    int MakeFolder(const std::string& folder) override;
};

}  // namespace mxt

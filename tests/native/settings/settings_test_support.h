// Helpers for the settings tests: a temporary folder, whole-file access, and
// stand-ins for the environment library and the dialog.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <random>
#include <string>
#include <vector>

#include "settings/settings_load_save.h"
#include "settings/settings_storage.h"

namespace mxt::testing {

namespace fs = std::filesystem;

// A string literal's bytes, NULs included.
template <size_t N>
std::string Bytes(const char (&literal)[N]) {
    return std::string(literal, N - 1);
}

// Paths as the settings code takes them: UTF-8, and on POSIX the backslash
// may stand for "/" (PlatformPath).
inline fs::path ToFsPath(const std::string& path) {
    return fs::u8path(PlatformPath(path));
}

inline std::string ReadBytes(const std::string& path) {
    std::ifstream in(ToFsPath(path), std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

inline void WriteBytes(const std::string& path, const std::string& bytes) {
    std::ofstream out(ToFsPath(path), std::ios::binary | std::ios::trunc);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    ASSERT_TRUE(out.good()) << path;
}

inline bool Exists(const std::string& path) {
    std::error_code ec;
    return fs::exists(ToFsPath(path), ec);
}

// A fresh folder under the system's temporary folder, removed afterwards.
class TempFolder {
public:
    TempFolder() {
        std::random_device rd;
        const fs::path base = fs::temp_directory_path();
        for (int attempt = 0; attempt < 100; ++attempt) {
            const fs::path p = base / ("mxt-settings-" + std::to_string(rd()));
            std::error_code ec;
            if (fs::create_directory(p, ec)) {
                m_path = p;
                return;
            }
        }
        ADD_FAILURE() << "no temporary folder";
    }
    ~TempFolder() {
        std::error_code ec;
        fs::permissions(m_path, fs::perms::owner_all, fs::perm_options::add, ec);
        fs::remove_all(m_path, ec);
    }
    TempFolder(const TempFolder&) = delete;
    TempFolder& operator=(const TempFolder&) = delete;

    const fs::path& FsPath() const { return m_path; }
    std::string Path() const { return m_path.u8string(); }
    // `name` inside this folder, joined with a backslash as the location
    // rules join them.
    std::string File(const std::string& name) const { return Path() + "\\" + name; }

private:
    fs::path m_path;
};

// The environment library, scripted: what each call returns, and what the
// loader asked. MakeFolder creates the folder for real unless told to fail.
class StandInEnvironment : public SettingsEnvironment {
public:
    int fileExistsResult = 0;  // below 0: look at the disk
    int osCode = 10;
    std::string appFolder;
    int makeFolderResult = 0;
    bool createFolders = false;  // MakeFolder makes the folder on disk

    std::vector<std::string> fileExistsCalls;
    int osCalls = 0;
    std::vector<std::string> makeFolderCalls;

    int FileExists(const std::string& path) override {
        fileExistsCalls.push_back(path);
        if (fileExistsResult < 0) {
            return Exists(path) ? 1 : 0;
        }
        return fileExistsResult;
    }
    int OsCodeAndAppFolder(std::string& folder) override {
        ++osCalls;
        folder = appFolder;
        return osCode;
    }
    int MakeFolder(const std::string& folder) override {
        makeFolderCalls.push_back(folder);
        if (makeFolderResult != 0 || !createFolders) {
            return makeFolderResult;
        }
        std::error_code ec;
        fs::create_directories(ToFsPath(folder), ec);
        return ec ? 1 : 0;
    }
};

// The dialog: records what the loader tells it, answers the saver.
class RecordingDialog : public SettingsDialogSide {
public:
    std::vector<std::string> notices;
    std::vector<int> filledPorts;
    int selectedPort = 3;
    int32_t checkedAutoSet = 0;
    int32_t checkedEndMessage = 0;
    int writeChecksCalls = 0;
    int readChecksCalls = 0;
    std::vector<std::string> events;  // what was called, in order

    void ShowNotice(const std::string& text) override {
        notices.push_back(text);
        events.push_back("notice");
    }
    int FillPorts(int port) override {
        filledPorts.push_back(port);
        events.push_back("fill");
        return port >= 1 && port <= 255 ? 1 : 0;
    }
    int GetSelectedPort() override {
        events.push_back("selected port");
        return selectedPort;
    }
    void ReadChecks(int32_t& autoSet, int32_t& endMessage) override {
        ++readChecksCalls;
        events.push_back("read checks");
        autoSet = checkedAutoSet;
        endMessage = checkedEndMessage;
    }
    void WriteChecks(int32_t autoSet, int32_t endMessage) override {
        ++writeChecksCalls;
        events.push_back("write checks");
        checkedAutoSet = autoSet;
        checkedEndMessage = endMessage;
    }
};

}  // namespace mxt::testing

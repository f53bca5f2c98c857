// Where the settings engine's bytes come from and go to: whole files, read at
// once and replaced atomically. The platform files (settings_storage_posix.cpp,
// settings_storage_win32.cpp) give the real one; tests and the fuzz target
// put their own in its place.
//
// Paths are UTF-8 and use the backslash as the folder separator on every
// platform, as the location rules build them; the POSIX storage reads each
// backslash as "/" (so a file name there cannot hold a real backslash).
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace mxt {

// Bigger files are refused: reading them gives the defaults and nothing is
// written over them.
constexpr size_t kMaxSettingsFileBytes = size_t{128} << 20;

enum class StoredRead {
    kRead,     // the content was read
    kMissing,  // there is no such file (or folder)
    kFailed,   // it exists but could not be read whole: not a file, no access, too big
    kBusy,     // another program holds it open without sharing it (Windows)
};

enum class StoreResult {
    kStored,  // the file now holds the content
    kFailed,  // it does not, and trying again will not help
    kBusy,    // another program holds it open without sharing it; worth another try
};

class SettingsStorage {
public:
    virtual ~SettingsStorage() = default;

    // The whole file.
    virtual StoredRead Read(const std::string& path, std::string& content) = 0;

    // Opens the file for reading and writing, creating it empty when it does
    // not exist and never truncating it, then reads it whole. False when it
    // cannot be opened that way (no write access) or read.
    virtual bool ReadOrCreate(const std::string& path, std::string& content) = 0;

    // Replaces the file with `content`. Normally atomically: a temporary file
    // beside it (path + ".tmp") is written, flushed to the disk and put in
    // the old one's place, keeping the old file's attributes, permissions and
    // owner where the platform allows; readers see the old file or the new
    // one, never a part. When the temporary file cannot be made (a folder
    // without write access) but the file itself is writable, the file is
    // written in place instead: emptied, written and flushed, which is not
    // atomic. On failure the old file is untouched and the temporary file is
    // removed. A read-only file is not replaced. The platform files say how
    // links are treated.
    virtual StoreResult Replace(const std::string& path, std::string_view content) = 0;
};

// The files of this machine.
SettingsStorage& FileSettingsStorage();

// The name the operating system gets for a settings path: unchanged on
// Windows; on POSIX every backslash becomes "/".
std::string PlatformPath(std::string_view path);

// The temporary file Replace writes beside `path`. One fixed name, so a file
// left by a killed save is taken over by the next save instead of piling up.
inline std::string ReplacementPath(std::string_view path) {
    return std::string(path) + ".tmp";
}

}  // namespace mxt

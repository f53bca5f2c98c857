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

    // Replaces the file with `content` atomically: a temporary file beside it
    // (path + ".tmp") is written, flushed to the disk and renamed over the old
    // one. Readers see the old file or the new one, never a part. On failure
    // the old file is untouched and the temporary file is removed. A read-only
    // file is not replaced.
    virtual bool Replace(const std::string& path, std::string_view content) = 0;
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

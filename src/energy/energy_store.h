// Where the energy ledger's bytes live: the log (the CSV file the user
// opens), only ever appended to, and the pending file, a small file replaced
// whole, that holds what is not in the log yet (the hour in progress, and
// rows the log refused). The file store below is the real one; tests put
// their own in its place.
//
// Paths are UTF-8 with backslashes, as the settings location rules build
// them (settings/settings_storage.h: PlatformPath maps them on POSIX).
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>

#include "settings/settings_storage.h"

namespace mxt {

class EnergyStore {
public:
    virtual ~EnergyStore() = default;

    // The whole log, handed to `onPiece` a block at a time in file order (a
    // block may end anywhere, inside a line too), so that a big log is
    // never in memory whole. Nothing is handed over unless it returns kRead;
    // kFailed may come after some blocks (a read that failed part-way), and
    // then what they held is not the log.
    using LogPieceSink = std::function<void(std::string_view piece)>;
    virtual StoredRead ReadLog(const LogPieceSink& onPiece) = 0;
    // The whole log in one string, for a log that stays small.
    StoredRead ReadWholeLog(std::string& content);
    // Appends `bytes` at the end of the log (created when missing, never
    // truncated) and flushes them to the disk. False when that failed: the
    // log may then hold a part of `bytes`.
    virtual bool AppendLog(std::string_view bytes) = 0;
    // The log's size in bytes; 0 when there is none, -1 when it cannot be
    // found out.
    virtual int64_t LogSize() = 0;

    virtual StoredRead ReadPending(std::string& content) = 0;
    // Replaces the pending file atomically (whole old or whole new).
    virtual bool WritePending(std::string_view content) = 0;
    // True when no pending file is left.
    virtual bool RemovePending() = 0;
};

// The log beside the settings file: the settings file's folder and base
// name + "-energy.csv" ("C:\x\MXT52.ini" -> "C:\x\MXT52-energy.csv").
std::string EnergyLogPathFor(const std::string& settingsFilePath);
// The pending file beside the log ("...\MXT52-energy.pending").
std::string EnergyPendingPathFor(const std::string& logPath);
// The folder holding a file, with its closing backslash.
std::string FolderOfPath(const std::string& path);

std::unique_ptr<EnergyStore> MakeFileEnergyStore(const std::string& logPath);

// One small call each, per platform (energy_file_posix.cpp,
// energy_file_win32.cpp).
bool AppendToFile(const std::string& path, std::string_view bytes);
// Reads a file a block (kFileBlockBytes) at a time, as ReadLog does.
constexpr size_t kFileBlockBytes = 64 * 1024;
StoredRead ReadFileInBlocks(const std::string& path, const EnergyStore::LogPieceSink& onPiece);
int64_t FileSize(const std::string& path);
bool RemoveFileIfPresent(const std::string& path);

}  // namespace mxt

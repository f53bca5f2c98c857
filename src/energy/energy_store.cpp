/*
 * Keeps the energy log and its pending file on disk by passing each store call on to a file
 * function. The log is read in blocks and only appended to, while the pending file is read and
 * replaced whole through the settings storage. Both paths follow from the one log path given at
 * construction.
 */
#include "energy/energy_store.h"

#include <utility>

#include "common/module_path.h"

namespace mxt {
namespace {

constexpr char kLogSuffix[] = "-energy.csv";
constexpr char kPendingExtension[] = ".pending";

class FileEnergyStore final : public EnergyStore {
public:
    // The pending path is built from m_logPath because logPath has been moved from by then; this
    // relies on m_logPath being declared first.
    explicit FileEnergyStore(std::string logPath)
        : m_logPath(std::move(logPath)), m_pendingPath(EnergyPendingPathFor(m_logPath)) {}

    StoredRead ReadLog(const LogPieceSink& onPiece) override {
        return ReadFileInBlocks(m_logPath, onPiece);
    }
    bool AppendLog(std::string_view bytes) override { return AppendToFile(m_logPath, bytes); }
    int64_t LogSize() override { return FileSize(m_logPath); }
    StoredRead ReadPending(std::string& content) override {
        return FileSettingsStorage().Read(m_pendingPath, content);
    }
    bool WritePending(std::string_view content) override {
        return FileSettingsStorage().Replace(m_pendingPath, content) == StoreResult::kStored;
    }
    bool RemovePending() override { return RemoveFileIfPresent(m_pendingPath); }

private:
    std::string m_logPath;
    std::string m_pendingPath;
};

}  // namespace

StoredRead EnergyStore::ReadWholeLog(std::string& content) {
    content.clear();
    // A read can fail after some blocks have arrived, so what was gathered is dropped unless the
    // result is kRead.
    const StoredRead read = ReadLog([&content](std::string_view piece) { content.append(piece); });
    if (read != StoredRead::kRead) {
        content.clear();
    }
    return read;
}

std::string EnergyLogPathFor(const std::string& settingsFilePath) {
    std::string dir;
    std::string name;
    SplitPath(settingsFilePath, &dir, &name, nullptr);
    return dir + name + kLogSuffix;
}

std::string EnergyPendingPathFor(const std::string& logPath) {
    std::string dir;
    std::string name;
    SplitPath(logPath, &dir, &name, nullptr);
    return dir + name + kPendingExtension;
}

std::string FolderOfPath(const std::string& path) {
    std::string dir;
    SplitPath(path, &dir, nullptr, nullptr);
    return dir;
}

// Only works out the two paths; no file is touched until a call on the store.
std::unique_ptr<EnergyStore> MakeFileEnergyStore(const std::string& logPath) {
    return std::make_unique<FileEnergyStore>(logPath);
}

}  // namespace mxt

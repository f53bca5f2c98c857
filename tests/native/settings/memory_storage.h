// Settings storage in memory, with failures on demand and a count of the
// replacements, for tests that need to see what the engine asks of its files.
#pragma once

#include <map>
#include <string>

#include "settings/settings_storage.h"

namespace mxt::testing {

class MemoryStorage : public SettingsStorage {
public:
    std::map<std::string, std::string> files;
    bool failRead = false;     // Read gives kFailed for an existing file
    bool failReplace = false;  // Replace refuses
    int busyReads = 0;         // so many Reads answer kBusy first
    int busyReplaces = 0;      // so many Replaces answer kBusy first
    bool failOpen = false;     // ReadOrCreate refuses
    int replaceCalls = 0;
    int readCalls = 0;

    StoredRead Read(const std::string& path, std::string& content) override {
        ++readCalls;
        if (busyReads > 0) {
            --busyReads;
            return StoredRead::kBusy;
        }
        const auto it = files.find(path);
        if (it == files.end()) {
            return StoredRead::kMissing;
        }
        if (failRead) {
            return StoredRead::kFailed;
        }
        content = it->second;
        return StoredRead::kRead;
    }
    bool ReadOrCreate(const std::string& path, std::string& content) override {
        if (failOpen) {
            return false;
        }
        content = files[path];
        return true;
    }
    StoreResult Replace(const std::string& path, std::string_view content) override {
        ++replaceCalls;
        if (busyReplaces > 0) {
            --busyReplaces;
            return StoreResult::kBusy;
        }
        if (failReplace) {
            return StoreResult::kFailed;
        }
        files[path] = std::string(content);
        return StoreResult::kStored;
    }
};

}  // namespace mxt::testing

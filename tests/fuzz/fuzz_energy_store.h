// The energy store the fuzz targets give their code: the log and the
// pending file in memory, every write done unless an append is told to stop
// part-way.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "energy/energy_store.h"

namespace mxt::fuzz {

class Files : public EnergyStore {
public:
    std::string log;
    std::string pending;
    bool pendingExists = false;
    long failAfterBytes = -1;  // the next append stops after that many bytes

    size_t readPieceBytes = 4096;  // the log is handed over in pieces this big

    StoredRead ReadLog(const LogPieceSink& onPiece) override {
        for (size_t at = 0; at < log.size(); at += readPieceBytes) {
            onPiece(std::string_view(log).substr(at, readPieceBytes));
        }
        return StoredRead::kRead;
    }
    bool AppendLog(std::string_view bytes) override {
        if (failAfterBytes >= 0) {
            log.append(bytes.substr(0, static_cast<size_t>(failAfterBytes)));
            failAfterBytes = -1;
            return false;
        }
        log.append(bytes);
        return true;
    }
    int64_t LogSize() override { return static_cast<int64_t>(log.size()); }
    StoredRead ReadPending(std::string& content) override {
        content = pending;
        return pendingExists ? StoredRead::kRead : StoredRead::kMissing;
    }
    bool WritePending(std::string_view content) override {
        pending = std::string(content);
        pendingExists = true;
        return true;
    }
    bool RemovePending() override {
        pendingExists = false;
        return true;
    }
};

}  // namespace mxt::fuzz

/*
 * Turns a BridgeState into one line of JSON and back, and moves that text to and from disk through
 * FileSettingsStorage. Loading is all or nothing: the text is parsed into a separate object, and
 * the caller's state is replaced only when every field passes.
 */
#include "bridge_state.h"

#include <nlohmann/json.hpp>

#include "settings/settings_storage.h"

namespace mxt::mqtt {
namespace {

using nlohmann::json;

// A wrong length or a non-integer element rejects the whole file. A failure can leave out half
// written, so the caller passes a scratch object.
template <class Array>
bool ReadArray(const json& doc, const char* key, Array& out) {
    const auto it = doc.find(key);
    if (it == doc.end()) {
        return true;  // an older file without it: the default stays
    }
    if (!it->is_array() || it->size() != out.size()) {
        return false;
    }
    for (size_t i = 0; i < out.size(); ++i) {
        const json& v = (*it)[i];
        if (!v.is_number_integer()) {
            return false;
        }
        out[i] = v.get<typename Array::value_type>();
    }
    return true;
}

}  // namespace

std::string BridgeStateText(const BridgeState& state) {
    json doc{{"outlets", state.outlets},
             {"energy_published_mwh", state.energyPublished},
             {"energy_offset_mwh", state.energyOffsets},
             {"tripped", state.tripped}};
    return doc.dump() + "\n";
}

bool ParseBridgeState(const std::string& text, BridgeState& state) {
    // The last argument turns exceptions off, so broken JSON comes back as a discarded value.
    const json doc = json::parse(text, nullptr, false);
    if (doc.is_discarded() || !doc.is_object()) {
        return false;
    }
    BridgeState read;
    if (!ReadArray(doc, "outlets", read.outlets) ||
        !ReadArray(doc, "energy_published_mwh", read.energyPublished) ||
        !ReadArray(doc, "energy_offset_mwh", read.energyOffsets) ||
        !ReadArray(doc, "tripped", read.tripped)) {
        return false;
    }
    // Any nonzero number counts as on: 7 becomes 1.
    for (int32_t& outlet : read.outlets) {
        outlet = outlet != 0 ? 1 : 0;
    }
    for (int32_t& latch : read.tripped) {
        latch = latch != 0 ? 1 : 0;
    }
    // One negative energy value rejects the file, outlet states included.
    for (size_t i = 0; i < read.energyPublished.size(); ++i) {
        if (read.energyPublished[i] < 0 || read.energyOffsets[i] < 0) {
            return false;
        }
    }
    state = read;
    return true;
}

// The reset comes first, and ParseBridgeState leaves state alone when it fails, so the defaults
// remain.
StateLoad LoadBridgeState(const std::string& path, BridgeState& state) {
    state = BridgeState{};
    std::string text;
    switch (FileSettingsStorage().Read(StoragePath(path), text)) {
        case StoredRead::kRead:
            break;
        case StoredRead::kMissing:
            return StateLoad::Missing;
        default:
            return StateLoad::Unreadable;
    }
    return ParseBridgeState(text, state) ? StateLoad::Loaded : StateLoad::Unreadable;
}

bool SaveBridgeState(const std::string& path, const BridgeState& state) {
    return FileSettingsStorage().Replace(StoragePath(path), BridgeStateText(state)) ==
           StoreResult::kStored;
}

// "/var/lib/x" becomes "\var\lib\x". Loading and saving both go through here, so they name the
// same file.
std::string StoragePath(const std::string& posixPath) {
    std::string path = posixPath;
    for (char& c : path) {
        if (c == '\\') {
            return "";
        }
        if (c == '/') {
            c = '\\';
        }
    }
    return path;
}

}  // namespace mxt::mqtt

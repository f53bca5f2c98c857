// What the bridge keeps between runs, in one small JSON file in its state
// folder, replaced atomically at every save (a crash or power cut leaves the
// old file or the new one, never a part):
//
//   {"outlets":[1,0,0,0,0,1],
//    "energy_published_mwh":[...6], "energy_offset_mwh":[...6],
//    "tripped":[0,0,1,0,0,0]}
//
// outlets: the states the device last confirmed while running, restored at
// start when so configured (the switch-off at stop does not change them).
// The energy fields belong to EnergyMeter. tripped: the overpower trips'
// latches (an outlet that tripped stays off until a person switches it on).
#pragma once

#include <array>
#include <cstdint>
#include <string>

#include "mqtt/energy_meter.h"

namespace mxt::mqtt {

struct BridgeState {
    std::array<int32_t, kOutletCount> outlets{};
    Totals energyPublished{};
    Totals energyOffsets{};
    std::array<int32_t, kOutletCount> tripped{};
};

enum class StateLoad { Loaded, Missing, Unreadable };

// Reads the state file at `path` (a POSIX path). On anything but Loaded,
// `state` holds the defaults (all off, no energy).
StateLoad LoadBridgeState(const std::string& path, BridgeState& state);
bool SaveBridgeState(const std::string& path, const BridgeState& state);

std::string BridgeStateText(const BridgeState& state);
bool ParseBridgeState(const std::string& text, BridgeState& state);

// A POSIX path in the form the project's file storage takes (backslashes as
// the separator); empty when the path holds a backslash of its own.
std::string StoragePath(const std::string& posixPath);

}  // namespace mxt::mqtt

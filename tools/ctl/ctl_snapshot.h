// What mxt52ctl shows of the strip, from the program's reply or read off the
// port, and how it is printed (a table, JSON, the watch lines).
#pragma once

#include <array>
#include <cstdint>
#include <string>

#include "ctl_options.h"
#include "common/product.h"

namespace mxt::ctl {

struct OutletReading {
    // The commanded state; unknown (-1) when the port is read directly: the
    // device cannot tell.
    int on = -1;
    int32_t watts = -1;  // -1: no reading
    int32_t costTenths = 0;
    bool alarm = false;
};

struct Snapshot {
    bool direct = false;     // read off the port, not through MXT52.EXE
    std::string connection;  // "connected", "not-connected", "link-lost", "exiting"
    std::string port;        // empty when none
    std::array<OutletReading, kOutletCount> outlets{};
};

std::string StatusTable(const Snapshot& snapshot);
// One line of JSON (with its newline).
std::string StatusJson(const Snapshot& snapshot);

// The CSV header line (with its newline); empty for the other formats.
std::string WatchHeader(WatchFormat format);
// One watch line (with its newline); `time` as ISO 8601.
std::string WatchLine(const Snapshot& snapshot, WatchFormat format, const std::string& time);
// The present time in UTC, as 2026-01-31T12:00:00.123Z.
std::string UtcNow();

}  // namespace mxt::ctl

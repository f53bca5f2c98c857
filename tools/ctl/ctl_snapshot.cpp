/*
 * Turns a Snapshot into the text the tool prints: a table or a JSON line for a single status, and
 * CSV, JSON or plain lines for a watch. Negative watts mean no reading, and the cost then counts
 * as missing too, shown as a dash, null or an empty field according to the format. OutletsJson
 * builds the outlet list for both JSON forms. WatchHeader and WatchLine must keep the same column
 * order, since the header is printed once and the lines follow it. The functions only build
 * strings; printing is left to the caller.
 */
#include "ctl_snapshot.h"

#include <chrono>
#include <cstdio>
#include <ctime>
#include <nlohmann/json.hpp>

namespace mxt::ctl {
namespace {

using nlohmann::json;

// Tenths to one decimal: 123 gives "12.3" and 5 gives "0.5".
std::string Cost(int32_t tenths) {
    char text[32];
    std::snprintf(text, sizeof text, "%.1f", tenths / 10.0);
    return text;
}

// Outlets are numbered from 1 in the output, though the array starts at 0. The watch passes false
// for `withStates`, which leaves the "on" key out altogether instead of writing null.
json OutletsJson(const Snapshot& snapshot, bool withStates) {
    json outlets = json::array();
    for (int i = 0; i < kOutletCount; ++i) {
        const OutletReading& o = snapshot.outlets[static_cast<size_t>(i)];
        json outlet = {{"outlet", i + 1}};
        if (withStates) {
            // Null keeps an unknown state apart from an outlet that is off.
            outlet["on"] = o.on < 0 ? json(nullptr) : json(o.on != 0);
        }
        outlet["watts"] = o.watts < 0 ? json(nullptr) : json(o.watts);
        // Tested on the watts because costTenths has no value of its own for "no reading": its
        // default 0 would pass for a real cost of nothing.
        outlet["cost_per_hour"] = o.watts < 0 ? json(nullptr) : json(o.costTenths / 10.0);
        outlet["alarm"] = o.alarm;
        outlets.push_back(std::move(outlet));
    }
    return outlets;
}

}  // namespace

std::string StatusTable(const Snapshot& snapshot) {
    std::string text = "MXT-52";
    if (!snapshot.port.empty()) {
        text += " on " + snapshot.port;
    }
    text += ": " + snapshot.connection;
    text += snapshot.direct ? " (port opened directly)\n" : " (through MXT52.EXE)\n";
    text += "outlet  state    watts  yen/h  alarm\n";
    for (int i = 0; i < kOutletCount; ++i) {
        const OutletReading& o = snapshot.outlets[static_cast<size_t>(i)];
        char line[96];
        const char* state = o.on < 0 ? "unknown" : o.on != 0 ? "on" : "off";
        const std::string watts = o.watts < 0 ? "-" : std::to_string(o.watts);
        const std::string cost = o.watts < 0 ? "-" : Cost(o.costTenths);
        // The widths match the heading above: 6 for the outlet, 7 for the state (as long as
        // "unknown"), 5 each for watts and cost.
        std::snprintf(line, sizeof line, "%-6d  %-7s  %5s  %5s  %s\n", i + 1, state, watts.c_str(),
                      cost.c_str(), o.alarm ? "ALARM" : "");
        text += line;
    }
    return text;
}

std::string StatusJson(const Snapshot& snapshot) {
    json doc = {{"source", snapshot.direct ? "port" : "program"},
                {"connection", snapshot.connection},
                {"port", snapshot.port.empty() ? json(nullptr) : json(snapshot.port)},
                {"outlets", OutletsJson(snapshot, true)}};
    // An indent of -1 keeps the document on one line. The replace handler puts a substitute
    // character where a string is not valid UTF-8; the default handler would throw.
    return doc.dump(-1, ' ', false, json::error_handler_t::replace) + "\n";
}

std::string WatchHeader(WatchFormat format) {
    if (format != WatchFormat::Csv) {
        return "";
    }
    std::string header = "time,connection";
    for (int i = 1; i <= kOutletCount; ++i) {
        header += ",watts" + std::to_string(i);
    }
    for (int i = 1; i <= kOutletCount; ++i) {
        header += ",yen_per_hour" + std::to_string(i);
    }
    return header + ",total_watts\n";
}

// The total adds up only the outlets that have a reading: 60, none and 40 give 100. `any` tells a
// true total of 0 W from no reading at all.
std::string WatchLine(const Snapshot& snapshot, WatchFormat format, const std::string& time) {
    int32_t total = 0;
    bool any = false;
    for (const OutletReading& o : snapshot.outlets) {
        if (o.watts >= 0) {
            total += o.watts;
            any = true;
        }
    }
    switch (format) {
        case WatchFormat::Json: {
            json doc = {{"time", time},
                        {"connection", snapshot.connection},
                        {"outlets", OutletsJson(snapshot, false)},
                        {"total_watts", any ? json(total) : json(nullptr)}};
            return doc.dump(-1, ' ', false, json::error_handler_t::replace) + "\n";
        }
        case WatchFormat::Csv: {
            std::string line = time + "," + snapshot.connection;
            for (const OutletReading& o : snapshot.outlets) {
                // A missing reading still writes its comma, so later columns stay under their
                // headings.
                line += "," + (o.watts < 0 ? std::string() : std::to_string(o.watts));
            }
            for (const OutletReading& o : snapshot.outlets) {
                line += "," + (o.watts < 0 ? std::string() : Cost(o.costTenths));
            }
            return line + "," + (any ? std::to_string(total) : std::string()) + "\n";
        }
        case WatchFormat::Text:
            break;
    }
    std::string line = time;
    for (int i = 0; i < kOutletCount; ++i) {
        const OutletReading& o = snapshot.outlets[static_cast<size_t>(i)];
        char field[32];
        if (o.watts < 0) {
            // The dash is padded to five characters like the %5d below, which keeps the outlets
            // aligned from line to line.
            std::snprintf(field, sizeof field, "  %d:    - W", i + 1);
        } else {
            std::snprintf(field, sizeof field, "  %d:%5d W%s", i + 1, static_cast<int>(o.watts),
                          o.alarm ? "!" : "");
        }
        line += field;
    }
    // With no reading there is nothing to total, so the connection state is shown in its place.
    line += any ? "  total " + std::to_string(total) + " W" : "  " + snapshot.connection;
    return line + "\n";
}

std::string UtcNow() {
    const auto now = std::chrono::system_clock::now();
    const std::time_t seconds = std::chrono::system_clock::to_time_t(now);
    const auto millis =
        std::chrono::duration_cast<std::chrono::milliseconds>(now.time_since_epoch()).count() %
        1000;
    char text[40];
    // One thread here, so the shared result of gmtime is safe to use.
    const std::tm* utc = std::gmtime(&seconds);
    if (utc == nullptr) {
        return "";
    }
    // strftime returns the length written, 19 for this pattern with a four-digit year, so the
    // milliseconds go right behind it, over the terminator. %03d keeps the leading zeros: 7 ms
    // becomes ".007Z".
    const size_t length = std::strftime(text, sizeof text, "%Y-%m-%dT%H:%M:%S", utc);
    std::snprintf(text + length, sizeof text - length, ".%03dZ", static_cast<int>(millis));
    return text;
}

}  // namespace mxt::ctl

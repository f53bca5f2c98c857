/*
 * Turns the event log file into text or JSON, newest event first. RunLog has ParseSince make a UTC
 * limit of --since, reads the file into a string, lets NewestEvents pick the events and passes
 * them to EventsText or EventsJson. Nothing is printed here: the caller gets the text or an error
 * message, and the exit code tells which.
 */
#include "ctl_log.h"

#include <CLI/CLI.hpp>
#include <optional>
#include <ctime>
#include <nlohmann/json.hpp>

#include "ctl_energy.h"
#include "ctl_exit.h"
#include "settings/settings_storage.h"

namespace mxt::ctl {

CLI::App* AddLogCommand(CLI::App& app, LogOptions& options) {
    auto* log =
        app.add_subcommand("log", "every switch of every outlet with its cause, newest first");
    log->add_option("--log", options.path,
                    "the event log file (default: the program's MXT52-events.csv, on Linux the "
                    "MQTT bridge's mxt52-mqtt-events.csv)");
    log->add_option("--since", options.since,
                    "only events at or after this local time (2027-01-03 or 2027-01-03 08:00)");
    log->add_flag("--json", options.json, "a JSON array instead of lines");
    log->add_option("--limit", options.limit, "at most this many events (default 300)")
        ->check(CLI::Range(1, 1000000));
    return log;
}

bool ParseSince(const std::string& text, int64_t& utcMs) {
    // "YYYY-MM-DD", then " HH:MM" or "THH:MM", then ":SS": digits where the
    // pattern has 9, separators where it has them, nothing after.
    static const std::string kPattern = "9999-99-99 99:99:99";
    // Date alone, with minutes, or with seconds. A half-written time such as "2027-01-03 08" (13
    // characters) is refused here, and no accepted text is longer than the pattern indexed below.
    if (text.size() != 10 && text.size() != 16 && text.size() != 19) {
        return false;
    }
    for (size_t i = 0; i < text.size(); ++i) {
        const char want = kPattern[i];
        const char c = text[i];
        const bool ok = want == '9'   ? c >= '0' && c <= '9'
                        : want == ' ' ? c == ' ' || c == 'T'
                                      : c == want;
        if (!ok) {
            return false;
        }
    }
    const auto number = [&text](size_t at, size_t digits) {
        // A field beyond the end counts as 0, so a bare date means midnight. stoi sees digits
        // only, as the loop above has checked them.
        return text.size() < at + digits ? 0 : std::stoi(text.substr(at, digits));
    };
    const int y = number(0, 4);
    const int mo = number(5, 2);
    const int d = number(8, 2);
    const int h = number(11, 2);
    const int mi = number(14, 2);
    const int s = number(17, 2);
    // The month is tested before DaysInMonth gets it. Without these tests mktime would quietly
    // carry a wrong date over, 2027-02-30 becoming 2 March.
    if (mo < 1 || mo > 12 || d < 1 || d > DaysInMonth(y, mo) || h > 23 || mi > 59 || s > 59) {
        return false;
    }
    std::tm local{};
    local.tm_year = y - 1900;
    local.tm_mon = mo - 1;
    local.tm_mday = d;
    local.tm_hour = h;
    local.tm_min = mi;
    local.tm_sec = s;
    local.tm_isdst = -1;  // the zone's rules decide
    const std::time_t t = std::mktime(&local);
    if (t == static_cast<std::time_t>(-1)) {
        return false;
    }
    // Widened before multiplying, so the product is 64-bit. In a zone at +09:00, 2027-01-03 08:00
    // is 1798930800 seconds, so 1798930800000.
    utcMs = static_cast<int64_t>(t) * 1000;
    return true;
}

std::string EventsText(const std::vector<SwitchEvent>& events) {
    std::string out;
    for (const SwitchEvent& e : events) {
        out += LocalTimeText(e.time) + "  " + std::to_string(e.outlet) + "  " +
               std::string(SwitchCauseName(e.cause)) + "  " + (e.askedOn ? "on" : "off") +
               "  confirmed " + std::string(ConfirmedName(e.confirmed)) + "\n";
    }
    return out;
}

std::string EventsJson(const std::vector<SwitchEvent>& events) {
    // Stays [] when no event matches, so a script still gets an array.
    nlohmann::json array = nlohmann::json::array();
    for (const SwitchEvent& e : events) {
        array.push_back({{"time", EventTimeText(e)},
                         {"outlet", e.outlet},
                         {"cause", std::string(SwitchCauseName(e.cause))},
                         {"asked", e.askedOn ? "on" : "off"},
                         {"confirmed", std::string(ConfirmedName(e.confirmed))}});
    }
    return array.dump() + "\n";
}

int RunLog(const LogOptions& options, std::string& out, std::string& error) {
    // Left empty without --since, which differs from a limit of 0, the start of 1970.
    std::optional<int64_t> since;
    if (!options.since.empty()) {
        int64_t utcMs = 0;
        if (!ParseSince(options.since, utcMs)) {
            error = "\"" + options.since + "\" is no time: 2027-01-03 or 2027-01-03 08:00";
            return kExitUsage;
        }
        since = utcMs;
    }
    const std::string path = options.path.empty() ? DefaultEventLogPath() : options.path;
    std::string content;
    const StoredRead read = FileSettingsStorage().Read(path, content);
    // A missing file has its own wording; both cases give the same exit code.
    if (read != StoredRead::kRead) {
        error = (read == StoredRead::kMissing ? "no event log at " : "cannot read ") + path;
        return kExitFailure;
    }
    // The cast keeps its value because --limit accepts 1 to 1000000 only, and its default is 300.
    const std::vector<SwitchEvent> events =
        NewestEvents(content, static_cast<size_t>(options.limit), since);
    out = options.json ? EventsJson(events) : EventsText(events);
    return kExitOk;
}

}  // namespace mxt::ctl

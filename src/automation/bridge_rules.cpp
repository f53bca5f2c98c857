/*
 * Reads the outlets' rules from a config text through CLI11 and writes them back into such a text.
 * Reading fills plain inputs through one subcommand per outlet, then checks and converts them.
 * Writing edits the text line by line instead, so that comments and other keys survive, and then
 * runs the result through the reader; the caller's text is replaced only if the same rules come
 * back. The options, the list of rule keys and the lines written must therefore name the same
 * keys.
 */
#include "automation/bridge_rules.h"

#include <CLI/CLI.hpp>
#include <sstream>
#include <string_view>

namespace mxt {
namespace {

// The keys a rewrite drops from an outlet's section. A new option that is written by KeyLines but
// missing here would leave its old line standing beside the new one.
constexpr const char* kRuleKeys[] = {"schedule",   "standby-watts", "standby-minutes",
                                     "trip-watts", "trip-seconds",  "timer-minutes"};

// The result is a view into `text`, so the caller's characters must outlive it.
std::string_view Trimmed(std::string_view text) {
    const size_t begin = text.find_first_not_of(" \t");
    if (begin == std::string_view::npos) {
        return {};
    }
    const size_t end = text.find_last_not_of(" \t\r");
    return text.substr(begin, end - begin + 1);
}

// "[outlet3]" (blanks around allowed) -> 3; 0 for another section; -1 for a
// line that is no section header.
int SectionOf(std::string_view line) {
    const std::string_view t = Trimmed(line);
    if (t.empty() || t.front() != '[') {
        return -1;
    }
    for (int n = 1; n <= kOutletCount; ++n) {
        if (t == "[outlet" + std::to_string(n) + "]") {
            return n;
        }
    }
    // A header in any other form, such as one with a comment behind the bracket, also ends up
    // here. Its keys are then left alone, and the read-back in WriteBridgeRulesText decides
    // whether the result is still right.
    return 0;
}

bool IsRuleKeyLine(std::string_view line) {
    const std::string_view t = Trimmed(line);
    const size_t equals = t.find('=');
    if (equals == std::string_view::npos) {
        return false;
    }
    // The key is everything before the first "=", so a commented-out "# trip-watts = 5" has the
    // key "# trip-watts", matches nothing and is kept.
    const std::string_view key = Trimmed(t.substr(0, equals));
    for (const char* name : kRuleKeys) {
        if (key == name) {
            return true;
        }
    }
    return false;
}

// A rule that is not enabled gives no line, so an outlet without rules gives an empty list; the
// writer relies on that to add no section for it.
std::vector<std::string> KeyLines(const OutletRules& rules) {
    std::vector<std::string> lines;
    if (!rules.schedules.empty()) {
        std::string list = "schedule = [";
        for (size_t i = 0; i < rules.schedules.size(); ++i) {
            // The comma goes before each entry but the first: two entries give ["on 07:30
            // mon-fri", "off 23:00 daily"].
            list += (i > 0 ? ", \"" : "\"") + FormatScheduleEntry(rules.schedules[i]) + "\"";
        }
        lines.push_back(list + "]");
    }
    if (rules.standby.Enabled()) {
        lines.push_back("standby-watts = " + std::to_string(rules.standby.watts));
        lines.push_back("standby-minutes = " + std::to_string(rules.standby.minutes));
    }
    if (rules.trip.Enabled()) {
        lines.push_back("trip-watts = " + std::to_string(rules.trip.watts));
        lines.push_back("trip-seconds = " + std::to_string(rules.trip.seconds));
    }
    if (rules.timerMinutes > 0) {
        lines.push_back("timer-minutes = " + std::to_string(rules.timerMinutes));
    }
    return lines;
}

}  // namespace

void AddBridgeRuleSections(CLI::App& app, BridgeRuleInputs& inputs) {
    for (int outlet = 1; outlet <= kOutletCount; ++outlet) {
        BridgeRuleInput& in = inputs[static_cast<size_t>(outlet - 1)];
        CLI::App* section = app.add_subcommand("outlet" + std::to_string(outlet),
                                               "Rules of outlet " + std::to_string(outlet));
        // Lets a config section of this name trigger the subcommand, as naming it on a command
        // line would.
        section->configurable();
        section->group("");  // a section of the config file, not a command
        section->add_option("--schedule", in.schedule, "on|off HH:MM days");
        section->add_option("--standby-watts", in.standbyWatts);
        section->add_option("--standby-minutes", in.standbyMinutes);
        section->add_option("--trip-watts", in.tripWatts);
        section->add_option("--trip-seconds", in.tripSeconds);
        section->add_option("--timer-minutes", in.timerMinutes);
    }
}

bool BridgeRulesFrom(const BridgeRuleInputs& inputs, StripRules& rules, std::string& error) {
    // The rules are collected in a copy, so `rules` is untouched when a later outlet turns out to
    // be wrong.
    StripRules out{};
    for (size_t i = 0; i < inputs.size(); ++i) {
        const BridgeRuleInput& in = inputs[i];
        OutletRules& r = out[i];
        const std::string section = "[outlet" + std::to_string(i + 1) + "] ";
        for (const std::string& text : in.schedule) {
            ScheduleEntry entry;
            if (!ParseScheduleEntry(text, entry)) {
                error = section + "schedule \"" + text +
                        "\": expected on|off HH:MM days (daily, mon-fri, sat,sun)";
                return false;
            }
            r.schedules.push_back(entry);
        }
        // One key of the pair is enough to get here: "standby-watts = 5" alone makes {5, -1}, and
        // the validity check sees the missing half as -1.
        if (in.standbyWatts != -1 || in.standbyMinutes != -1) {
            r.standby = {in.standbyWatts, in.standbyMinutes};
            if (!IsValidStandby(r.standby)) {
                error =
                    section + "standby-watts (0..1000) and standby-minutes (1..1440) go together";
                return false;
            }
        }
        if (in.tripWatts != -1 || in.tripSeconds != -1) {
            r.trip = {in.tripWatts, in.tripSeconds};
            if (!IsValidTrip(r.trip)) {
                error = section + "trip-watts (0..1000) and trip-seconds (0..3600) go together";
                return false;
            }
        }
        if (in.timerMinutes != -1) {
            if (!IsValidTimerMinutes(in.timerMinutes)) {
                error = section + "timer-minutes must be 1..10080";
                return false;
            }
            r.timerMinutes = in.timerMinutes;
        }
    }
    rules = out;
    return true;
}

bool ParseBridgeRules(std::istream& config, StripRules& rules, std::string& error) {
    CLI::App app;
    // The bridge's own keys are its parser's business: they are set aside,
    // and so is a misspelt key of a section, which is an error here.
    app.allow_extras();
    app.allow_config_extras(CLI::config_extras_mode::capture);
    BridgeRuleInputs inputs;
    AddBridgeRuleSections(app, inputs);
    try {
        app.parse_from_stream(config);
    } catch (const CLI::Error& e) {
        // CLI11 reports by exception, for broken syntax as well as for a value that does not
        // convert to a number; callers get a text and false instead.
        error = e.what();
        return false;
    }
    // The argument true also collects what the subcommands left over. A captured key carries its
    // section in front, so "trip-wat" under [outlet3] arrives as "outlet3.trip-wat", and the
    // prefix tells it from the bridge's own keys. A key in a section such as [outlet9] is refused
    // the same way.
    for (const std::string& extra : app.remaining(true)) {
        if (extra.rfind("outlet", 0) == 0) {
            error = "unknown key " + extra;
            return false;
        }
    }
    return BridgeRulesFrom(inputs, rules, error);
}

bool WriteBridgeRulesText(std::string& text, const StripRules& rules, std::string& error) {
    // A single CR LF anywhere decides for the whole text: lines are split without their ends and
    // all get this one back, so mixed line ends come out uniform.
    const std::string newline = text.find("\r\n") != std::string::npos ? "\r\n" : "\n";
    std::vector<std::string> lines;
    for (size_t begin = 0; begin < text.size();) {
        const size_t end = text.find('\n', begin);
        const size_t stop = end == std::string::npos ? text.size() : end;
        std::string line = text.substr(begin, stop - begin);
        if (!line.empty() && line.back() == '\r') {
            line.pop_back();
        }
        lines.push_back(std::move(line));
        begin = end == std::string::npos ? text.size() : end + 1;
    }
    std::string out;
    // Marks the outlets whose keys have been put in. If a header occurs twice, the second one
    // loses its rule keys too but gets none added, so no key is written double.
    std::array<bool, kOutletCount> written{};
    int section = 0;
    for (const std::string& line : lines) {
        const int header = SectionOf(line);
        if (header >= 0) {
            section = header;
        }
        // `section` holds the outlet whose section the line is in, or 0. Outside the outlet
        // sections a key of the same name belongs to somebody else and stays.
        if (section > 0 && header < 0 && IsRuleKeyLine(line)) {
            continue;  // replaced after the header
        }
        out += line + newline;
        if (header > 0 && !written[static_cast<size_t>(header - 1)]) {
            written[static_cast<size_t>(header - 1)] = true;
            for (const std::string& key : KeyLines(rules[static_cast<size_t>(header - 1)])) {
                out += key + newline;
            }
        }
    }
    for (int n = 1; n <= kOutletCount; ++n) {
        const std::vector<std::string> keys = KeyLines(rules[static_cast<size_t>(n - 1)]);
        // Only an outlet that has rules and had no header gets a new section.
        if (written[static_cast<size_t>(n - 1)] || keys.empty()) {
            continue;
        }
        // A blank line before the new section, unless the text ends in one.
        const std::string blank = newline + newline;
        // The size is compared first because out.size() - blank.size() is unsigned and would wrap
        // for a shorter text. An empty text gets no blank line at all.
        if (!out.empty() && (out.size() < blank.size() ||
                             out.compare(out.size() - blank.size(), blank.size(), blank) != 0)) {
            out += newline;
        }
        out += "[outlet" + std::to_string(n) + "]" + newline;
        for (const std::string& key : keys) {
            out += key + newline;
        }
    }
    // The proof of the edit: the new text must parse and give exactly `rules`. This catches forms
    // the line-by-line edit does not see, such as a dotted key that still sets an old value.
    std::istringstream check(out);
    StripRules read{};
    std::string problem;
    if (!ParseBridgeRules(check, read, problem) || !(read == rules)) {
        // An empty `problem` means the text parsed but gave other rules; otherwise it holds the
        // parser's own message.
        error = "the file's outlet sections are in a form this does not rewrite (" +
                (problem.empty() ? std::string("they read otherwise afterwards") : problem) +
                "); edit them by hand";
        return false;
    }
    text = std::move(out);
    return true;
}

}  // namespace mxt

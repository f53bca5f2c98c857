/*
 * Runs the `rules` command, which lists, sets or clears the outlets' rules in one of three places:
 * the running program, its settings file or the MQTT bridge's config file. AddRulesCommand binds
 * the command line to a RulesOptions, RulesParsed then derives the action from the subcommand, and
 * RunRules, called last, picks the place. Each path ends in an OutletList, so Print shows them all
 * in the same form. The two file paths share Change and FileView and write nothing unless the
 * whole change was accepted. Results go to stdout; notes on a stored change go to stderr, so that
 * --json output stays parseable.
 */
#include "ctl_rules.h"

#include <CLI/CLI.hpp>
#include <cstdio>
#include <nlohmann/json.hpp>
#include <sstream>
#include <utility>

#include "automation/bridge_rules.h"
#include "automation/rule_keys.h"
#include "automation/rules_ini.h"
#include "control/control_program_ops.h"
#include "control/control_protocol.h"
#include "ctl_channel.h"
#include "ctl_exit.h"
#include "ctl_reply.h"
#include "ctl_strip.h"
#include "settings/profile_text.h"
#include "settings/settings_storage.h"

namespace mxt::ctl {
namespace {

using nlohmann::json;
using OutletList = std::vector<std::pair<int, control::OutletRulesView>>;

// A rules request is answered at once (no device is waited for); this is
// only for a program that hangs.
constexpr int kRulesReplyWaitMs = 15000;

// Decides by the last four characters alone which of the two file formats is read. The length test
// guards the subtraction, which would wrap round for a shorter path.
bool IsSettingsFile(const std::string& path) {
    return path.size() >= 4 &&
           ProfileNamesEqual(std::string_view(path).substr(path.size() - 4), ".ini");
}

// "Key=Value" lines into pairs; false naming the first that is none.
bool SplitKeys(const std::vector<std::string>& lines, std::vector<RuleKeyValue>& keys,
               std::string& bad) {
    for (const std::string& line : lines) {
        // Only the first equals sign splits, so the value may hold others. "TimerMinutes=" gives
        // an empty value, which is how a key is removed; "=5" has no key and is refused.
        const size_t equals = line.find('=');
        if (equals == std::string::npos || equals == 0) {
            bad = line;
            return false;
        }
        keys.emplace_back(line.substr(0, equals), line.substr(equals + 1));
    }
    return true;
}

// 125 gives "2 min 5 s" and 45 gives "45 s". There is no hour step, so 7200 reads "120 min 0 s".
std::string LeftText(int64_t seconds) {
    const int64_t minutes = seconds / 60;
    return minutes > 0 ? std::to_string(minutes) + " min " + std::to_string(seconds % 60) + " s"
                       : std::to_string(seconds) + " s";
}

// The settings file's sections, the state as comments.
std::string Text(const OutletList& outlets) {
    // Whatever is not a section or a key starts with ";", so the text keeps the form of a settings
    // file.
    std::string text;
    for (const auto& [outlet, o] : outlets) {
        if (!text.empty()) {
            text += "\n";
        }
        text += "[" + RulesSectionName(outlet) + "]\n";
        for (const std::string& line : o.lines) {
            text += line + "\n";
        }
        if (o.lines.empty()) {
            text += "; no rules\n";
        }
        if (o.tripped) {
            text += "; TRIPPED: stays off until a person switches it on\n";
        }
        const auto state = [&](const char* name, const std::string& s, int64_t left) {
            // "tripped" is left out when the TRIPPED line above has already said it. If the latch
            // is not set, the state is still printed.
            if (s.empty() || s == "none" || (s == "tripped" && o.tripped)) {
                return;
            }
            text += std::string("; ") + name + ": " + s;
            // A negative `left` means no countdown, so only the state is written. Trip passes -1
            // outright, as it has no time left to show.
            text += left >= 0 ? ", " + LeftText(left) + " left\n" : "\n";
        };
        state("trip", o.trip, -1);
        state("standby cut-off", o.standby, o.standbyLeftS);
        state("timer", o.timer, o.timerLeftS);
        if (!o.nextSwitchAt.empty()) {
            // Position 10 holds the "T" of "2027-01-05T07:30", which becomes "2027-01-05 07:30".
            // ReadRules has checked that shape for the program's replies; a view from elsewhere
            // must keep it too.
            std::string at = o.nextSwitchAt;
            at[10] = ' ';
            text += std::string("; next switch: ") + (o.nextSwitchOn ? "on " : "off ") + at + "\n";
        }
    }
    return text;
}

std::string Json(const OutletList& outlets, const std::string& file) {
    json doc = {{"source", file.empty() ? "program" : "file"}};
    if (!file.empty()) {
        doc["file"] = file;
    }
    // The protocol's own writer makes the outlets, so this output has the same fields as the
    // program's reply. It returns text, which is parsed again to be nested as JSON and not as a
    // quoted string.
    doc["outlets"] = json::parse(control::RulesOutletsJson(outlets));
    return doc.dump() + "\n";
}

// stdout is buffered, so a failed write, on a full disk for instance, may show only at the flush.
// Without it the tool would report success for output that was lost.
int Print(const OutletList& outlets, const RulesOptions& options) {
    const std::string text = options.json ? Json(outlets, options.file) : Text(outlets);
    std::fputs(text.c_str(), stdout);
    return std::fflush(stdout) == 0 ? kExitOk : kExitFailure;
}

// The running program's rules, changed as `options` says.
int ThroughProgram(const RulesOptions& options, const std::vector<RuleKeyValue>& keys) {
    json request = {{"v", control::kProtocolVersion}};
    if (options.action == RulesOptions::Action::List) {
        request["op"] = "rules";
    } else {
        // The keys go out as "KEY=VALUE" lines, joined again from the pairs; `outlet` is sent for
        // a change only.
        request["op"] = options.action == RulesOptions::Action::Set ? "rules-set" : "rules-clear";
        request["outlet"] = options.outlet;
        if (options.action == RulesOptions::Action::Set) {
            json lines = json::array();
            for (const auto& [key, value] : keys) {
                lines.push_back(key + "=" + value);
            }
            request["keys"] = std::move(lines);
        }
    }
    json reply;
    bool noProgram = false;
    const Outcome asked = AskProgram(request, reply, kRulesReplyWaitMs, &noProgram);
    // Tested before the exit code, because AskProgram reports a missing program as a lost link.
    // For this command it is an ordinary failure with advice, and the advice depends on whether
    // the program's window exists.
    if (noProgram) {
        return Fail(kExitFailure,
                    ProgramChannel::ProgramWindowExists()
                        ? "MXT52.EXE runs but its control channel is unavailable"
                        : "MXT52.EXE is not running; give --file with its settings file "
                          "(MXT52.ini) to list or change the rules there (it takes them at its "
                          "next start)");
    }
    if (asked.code != kExitOk) {
        return Fail(asked.code, asked.message);
    }
    OutletList outlets;
    // Starts as true because a list carries no "saved": ReadRules gets a null pointer then and
    // leaves it alone, so a list never ends in kExitNotSaved.
    bool saved = true;
    const bool change = options.action != RulesOptions::Action::List;
    const Outcome read =
        ReadRules(reply, change ? options.outlet : 0, outlets, change ? &saved : nullptr);
    if (read.code != kExitOk) {
        return Fail(read.code, read.message);
    }
    // Printed before `saved` is looked at, since the rules are in force either way. When storing
    // failed, kExitNotSaved takes precedence over the result of printing.
    const int printed = Print(outlets, options);
    if (!saved) {
        return Fail(kExitNotSaved,
                    "NOT SAVED: the rules are in force in MXT52.EXE until it ends, but it "
                    "could not store them in its settings file (it could not be read or "
                    "written); they are gone at its next start");
    }
    return printed;
}

// The rules of a file as a reply shows them: no state, the latch as the
// file says (the bridge keeps its latches in its state file).
OutletList FileView(const StripRules& rules, const std::array<bool, kOutletCount>& tripped,
                    int only) {
    // `only` is an outlet number, or 0 for all of them; the numbers count from 1 and the arrays
    // from 0.
    OutletList outlets;
    for (int n = 1; n <= kOutletCount; ++n) {
        if (only == 0 || only == n) {
            const size_t i = static_cast<size_t>(n - 1);
            outlets.emplace_back(n, control::RulesViewOf(rules[i], tripped[i], nullptr));
        }
    }
    return outlets;
}

// Applies the change to `rules`; the exit code.
int Change(StripRules& rules, const RulesOptions& options, const std::vector<RuleKeyValue>& keys) {
    // Needs options.outlet from 1 to kOutletCount, which the range check in AddRulesCommand
    // ensures for `set` and `clear`. The action List must not come here: its outlet is not given
    // on the command line.
    OutletRules& outlet = rules[static_cast<size_t>(options.outlet - 1)];
    if (options.action == RulesOptions::Action::Clear) {
        // Default rules replace the outlet's rules as a whole. The tripped latch is held outside
        // StripRules, so clearing does not touch it.
        outlet = OutletRules{};
        return kExitOk;
    }
    std::string error;
    if (!ChangeRuleKeys(outlet, options.outlet, keys, error)) {
        return Fail(kExitUsage, "outlet " + std::to_string(options.outlet) + ": " + error +
                                    "; nothing was changed");
    }
    return kExitOk;
}

int InSettingsFile(const RulesOptions& options, const std::vector<RuleKeyValue>& keys) {
    SettingsStorage& storage = FileSettingsStorage();
    std::string raw;
    // Read only to give a missing file its own message; the content is dropped, and ReadRulesFile
    // reads the file again.
    if (storage.Read(options.file, raw) == StoredRead::kMissing) {
        return Fail(kExitFailure, options.file + ": there is no such file");
    }
    RulesSettings settings;
    std::vector<std::string> problems;
    if (!ReadRulesFile(storage, options.file, settings, problems)) {
        return Fail(kExitFailure, "cannot read " + options.file);
    }
    // Printed for a list too, which goes on with the rules that do read. A change stops below if
    // there was even one problem.
    for (const std::string& problem : problems) {
        std::fprintf(stderr, "mxt52ctl: %s: %s (left out, as MXT52.EXE leaves it out)\n",
                     options.file.c_str(), problem.c_str());
    }
    if (options.action == RulesOptions::Action::List) {
        return Print(FileView(settings.rules, settings.tripped, 0), options);
    }
    if (!problems.empty()) {
        // Writing would empty the keys that do not read: the user's text.
        return Fail(kExitFailure, options.file +
                                      " holds rules that do not read (above); mend them first, "
                                      "nothing was changed");
    }
    if (const int changed = Change(settings.rules, options, keys); changed != kExitOk) {
        return changed;
    }
    // `settings` goes back as it was read, with the latches, apart from the one outlet that Change
    // altered.
    if (!WriteRulesFile(storage, options.file, settings)) {
        return Fail(kExitFailure, "cannot write " + options.file + "; nothing was changed");
    }
    std::fputs(
        "mxt52ctl: stored; MXT52.EXE takes them at its next start (while it runs, "
        "leave out --file to change its rules at once)\n",
        stderr);
    return Print(FileView(settings.rules, settings.tripped, options.outlet), options);
}

int InBridgeConfig(const RulesOptions& options, const std::vector<RuleKeyValue>& keys) {
    SettingsStorage& storage = FileSettingsStorage();
    std::string text;
    const StoredRead read = storage.Read(options.file, text);
    if (read != StoredRead::kRead) {
        return Fail(kExitFailure, read == StoredRead::kMissing
                                      ? options.file + ": there is no such file"
                                      : "cannot read " + options.file);
    }
    // The stream works on its own copy of the text. `text` itself is kept, because
    // WriteBridgeRulesText later puts the new rules into it and Replace stores the result as the
    // whole file.
    std::istringstream config(text);
    StripRules rules{};
    std::string error;
    // One rule that does not parse ends the command here, even for a list, unlike the settings
    // file, where such rules are reported and left out.
    if (!ParseBridgeRules(config, rules, error)) {
        return Fail(kExitFailure, options.file + ": " + error);
    }
    // A config file carries no latches, so none of its outlets is shown as tripped.
    const std::array<bool, kOutletCount> noLatches{};
    if (options.action == RulesOptions::Action::List) {
        return Print(FileView(rules, noLatches, 0), options);
    }
    if (const int changed = Change(rules, options, keys); changed != kExitOk) {
        return changed;
    }
    if (!WriteBridgeRulesText(text, rules, error)) {
        return Fail(kExitFailure, options.file + ": " + error + "; nothing was changed");
    }
    if (storage.Replace(options.file, text) != StoreResult::kStored) {
        return Fail(kExitFailure, "cannot write " + options.file + "; nothing was changed");
    }
    std::fputs(
        "mxt52ctl: stored; the running bridge takes them at its next start "
        "(systemctl restart mxt52-mqtt, or mxt52-mqtt@NAME)\n",
        stderr);
    return Print(FileView(rules, noLatches, options.outlet), options);
}

}  // namespace

// The options are bound by reference and filled during parsing, so `options` must outlive the
// parse of `app`. The action is not set here; RulesParsed does that afterwards.
CLI::App* AddRulesCommand(CLI::App& app, RulesOptions& options) {
    auto* rules = app.add_subcommand(
        "rules", "each outlet's rules (schedules, standby cut-off, trip, timer) and their state");
    // Set before `set` and `clear` are added, because a CLI11 subcommand takes this setting from
    // its parent when it is created. It lets --json and --file also stand after the subcommand, as
    // in `rules set 3 TripWatts=500 --json`.
    rules->fallthrough();
    rules->add_flag("--json", options.json, "one JSON object");
    rules->add_option("--file", options.file,
                      "a settings file (*.ini) or the MQTT bridge's config file, instead of "
                      "the running MXT52.EXE");
    const auto outletOption = [&options](CLI::App* sub) {
        sub->add_option("outlet", options.outlet, "the outlet, 1 to 6")
            ->required()
            ->check(CLI::Range(1, kOutletCount));
    };
    auto* set = rules->add_subcommand("set", "changes an outlet's rules, a key at a time");
    outletOption(set);
    set->add_option("keys", options.keys,
                    "KEY=VALUE: Schedule1..Schedule16 (\"on 07:30 mon-fri\"), StandbyWatts, "
                    "StandbyMinutes, TripWatts, TripSeconds, TimerMinutes; an empty value "
                    "removes the key")
        ->required();
    auto* clear = rules->add_subcommand("clear", "removes all of an outlet's rules");
    outletOption(clear);
    rules->footer(
        "A change is checked whole, as the settings file is read: a key or value that is "
        "none changes nothing (exit code 2). Standby and trip take both their keys. A trip's "
        "latch is cleared only by switching the outlet on. Exit code 8: the rules are in force "
        "in MXT52.EXE but it could not store them.");
    return rules;
}

// Call it after parsing, when CLI11 knows which subcommand was given. `rules` with neither of them
// is a list.
void RulesParsed(CLI::App& rules, RulesOptions& options) {
    options.action = rules.got_subcommand("set")     ? RulesOptions::Action::Set
                     : rules.got_subcommand("clear") ? RulesOptions::Action::Clear
                                                     : RulesOptions::Action::List;
}

// The keys are split before a place is chosen, so a malformed one fails with the same message
// everywhere and before a file or the program is touched. For a list or a clear there are none,
// and this passes.
int RunRules(const RulesOptions& options) {
    std::vector<RuleKeyValue> keys;
    std::string bad;
    if (!SplitKeys(options.keys, keys, bad)) {
        return Fail(kExitUsage, "\"" + bad + "\" is no KEY=VALUE");
    }
    if (!options.file.empty()) {
        return IsSettingsFile(options.file) ? InSettingsFile(options, keys)
                                            : InBridgeConfig(options, keys);
    }
    // Tested only after --file, so the file paths also work on a platform where the program cannot
    // run.
    if (!ProgramChannel::ProgramPossible()) {
        return Fail(kExitUsage,
                    "give --file with the MQTT bridge's config file (no MXT52.EXE runs here)");
    }
    return ThroughProgram(options, keys);
}

}  // namespace mxt::ctl

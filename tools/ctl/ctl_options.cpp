/*
 * Turns argv into an Options with one command chosen. ParseOptions first declares the commands and
 * options, then lets CLI11 parse, which writes most values straight into Options, and last
 * converts what CLI11 cannot judge: outlet names, the set pattern and the output format. A mistake
 * found in either stage ends with kExitUsage and a message, before any command runs.
 */
#include "ctl_options.h"

#include <CLI/CLI.hpp>
#include <cstdlib>

#include "control/control_protocol.h"
#include "ctl_exit.h"
#include "mxt52_version.h"

namespace mxt::ctl {
namespace {

constexpr char kPortHelp[] =
    "COM port (COM3) or, on Linux, the device (/dev/ttyUSB0). Without it, on Windows, the "
    "running MXT52.EXE is asked; else $MXT52_PORT names the port";

// Shown under the main help and under on, off and toggle; the leading newline parts it from the
// text before it.
constexpr char kDirectNote[] =
    "\nOpening the port itself (no program running, or --port), mxt52ctl can switch all six "
    "outlets at once only (set, on all, off all): the device cannot tell the others' states, "
    "so switching one outlet would switch the rest blindly, and is refused (exit code 5).";

// "1".."6" or "all" into a mask.
bool OutletMask(const std::vector<std::string>& names, int32_t& mask, bool& all, std::string& bad) {
    // Bit 0 is outlet 1, so "1 3" gives 1 | 4 = 5. Naming an outlet twice sets the same bit again,
    // so "toggle 3 3" switches it once. "all" sets every bit, and further valid names change
    // nothing.
    mask = 0;
    all = false;
    for (const std::string& name : names) {
        if (name == "all") {
            all = true;
            mask = (1 << kOutletCount) - 1;
        } else if (name.size() == 1 && name[0] >= '1' && name[0] <= '0' + kOutletCount) {
            mask |= 1 << (name[0] - '1');
        } else {
            bad = name;
            return false;
        }
    }
    return true;
}

}  // namespace

ParseResult ParseOptions(int argc, const char* const* argv, Options& options, int& exitCode) {
    CLI::App app{"mxt52ctl " MXT_VERSION_TEXT
                 ": switch and read an MXT-52 power strip, through the running MXT52.EXE or "
                 "on its port"};
    app.name("mxt52ctl");
    // Exactly one command, so at most one branch of the chain after the parse can match.
    app.require_subcommand(1);
    // Lets --port stand after the command too, as in "status --port COM3". Commands take this
    // setting over when they are added, so it must come before them.
    app.fallthrough();
    app.footer(std::string("Exit codes: 0 done, 1 other failure, 2 usage, 3 no device, 4 port "
                           "busy, 5 refused, 6 link lost, 7 untrusted pipe, 8 rules not saved.") +
               kDirectNote);
    app.add_option("--port", options.port, kPortHelp);
    app.set_version_flag("--version", std::string("mxt52ctl ") + MXT_VERSION_TEXT);

    auto* status = app.add_subcommand("status",
                                      "connection, port, and each outlet's state, "
                                      "watts, cost per hour and alarm");
    status->add_flag("--json", options.json, "one JSON object instead of a table");
    status
        ->add_option("--price", options.unitPrice,
                     "yen per kWh for the cost when reading the port directly (default 27)")
        ->check(CLI::Range(0, 1000000));

    // Bound by reference like `pattern` below, so it must live until the parse is done. The three
    // switching commands can share it because only one of them is parsed.
    std::vector<std::string> outlets;
    const auto addSwitch = [&](const char* name, const char* what) {
        auto* sub = app.add_subcommand(name, what);
        sub->add_option("outlets", outlets, "outlet numbers 1 to 6, or all")
            ->required()
            ->expected(1, kOutletCount);
        sub->footer(kDirectNote);
        return sub;
    };
    auto* on = addSwitch("on", "switch outlets on");
    auto* off = addSwitch("off", "switch outlets off");
    auto* toggle = addSwitch("toggle", "switch outlets over (on to off, off to on)");

    std::string pattern;
    auto* set = app.add_subcommand("set", "set all six outlets at once");
    set->add_option("pattern", pattern, "six digits 0 or 1, outlet 1 first (101000: 1 and 3 on)")
        ->required();

    auto* watch = app.add_subcommand("watch", "a line per reading until interrupted (Ctrl+C)");
    watch->add_option("--interval", options.intervalSeconds, "seconds between lines (default 1.2)")
        ->check(CLI::Range(0.2, 86400.0));
    // Neither flag is bound to a variable; their counts are read after the parse to set the
    // format.
    auto* csv = watch->add_flag("--csv", "comma-separated values, a header line first");
    auto* jsonLines = watch->add_flag("--json", "one JSON object per line");
    csv->excludes(jsonLines);
    watch->add_option("--count", options.count, "end after this many lines")
        ->check(CLI::Range(1L, 1000000000L));
    watch
        ->add_option("--price", options.unitPrice,
                     "yen per kWh for the cost when reading the port directly (default 27)")
        ->check(CLI::Range(0, 1000000));

    // Log and energy options are complete once parsed, while rules needs the RulesParsed call
    // further down.
    auto* log = AddLogCommand(app, options.log);
    auto* energy = AddEnergyCommand(app, options.energy);
    auto* rules = AddRulesCommand(app, options.rules);

    try {
        // CLI11 reports --help and --version as exceptions too, so they leave through the same
        // catch as real mistakes.
        app.parse(argc, argv);
    } catch (const CLI::ParseError& e) {
        // Help and the version go to stdout with 0; a mistake to stderr.
        exitCode = app.exit(e) == 0 ? kExitOk : kExitUsage;
        return ParseResult::Exit;
    }

    // For mistakes that show only after the parse; it ends them with the same exit code as CLI11's
    // own.
    const auto usage = [&](const std::string& message) {
        std::fprintf(stderr, "mxt52ctl: %s\nRun with --help for more information.\n",
                     message.c_str());
        exitCode = kExitUsage;
        return ParseResult::Exit;
    };
    if (status->parsed()) {
        options.command = Command::Status;
    } else if (on->parsed() || off->parsed() || toggle->parsed()) {
        options.command = on->parsed()    ? Command::On
                          : off->parsed() ? Command::Off
                                          : Command::Toggle;
        std::string bad;
        if (!OutletMask(outlets, options.mask, options.all, bad)) {
            return usage("\"" + bad + "\" is no outlet: 1 to 6, or all");
        }
    } else if (set->parsed()) {
        options.command = Command::Set;
        // The pattern is kept as text until here, so a wrong one gets a message that quotes it.
        if (!control::ParsePattern(pattern, options.pattern)) {
            return usage("\"" + pattern + "\" is no pattern: six digits 0 or 1, outlet 1 first");
        }
    } else if (log->parsed()) {
        options.command = Command::Log;
    } else if (watch->parsed()) {
        options.command = Command::Watch;
        options.format = csv->count() > 0         ? WatchFormat::Csv
                         : jsonLines->count() > 0 ? WatchFormat::Json
                                                  : WatchFormat::Text;
    } else if (energy->parsed()) {
        options.command = Command::Energy;
    } else if (rules->parsed()) {
        options.command = Command::Rules;
        RulesParsed(*rules, options.rules);
    }
    // The variable goes into a field of its own, so an explicit --port can still be told from it.
    // It is not looked up when --port is given, and an empty one leaves the field empty, as if
    // unset.
    if (options.port.empty()) {
        if (const char* fromEnvironment = std::getenv("MXT52_PORT"); fromEnvironment != nullptr) {
            options.environmentPort = fromEnvironment;
        }
    }
    return ParseResult::Run;
}

}  // namespace mxt::ctl

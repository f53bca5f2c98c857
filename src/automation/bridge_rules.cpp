#include "automation/bridge_rules.h"

#include <CLI/CLI.hpp>

namespace mxt {

void AddBridgeRuleSections(CLI::App& app, BridgeRuleInputs& inputs) {
    for (int outlet = 1; outlet <= kOutletCount; ++outlet) {
        BridgeRuleInput& in = inputs[static_cast<size_t>(outlet - 1)];
        CLI::App* section = app.add_subcommand("outlet" + std::to_string(outlet),
                                               "Rules of outlet " + std::to_string(outlet));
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
        error = e.what();
        return false;
    }
    for (const std::string& extra : app.remaining(true)) {
        if (extra.rfind("outlet", 0) == 0) {
            error = "unknown key " + extra;
            return false;
        }
    }
    return BridgeRulesFrom(inputs, rules, error);
}

}  // namespace mxt

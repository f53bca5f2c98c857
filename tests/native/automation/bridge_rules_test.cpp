// The rules in the bridge's config file, read as the bridge reads it.
#include <gtest/gtest.h>

#include <CLI/CLI.hpp>
#include <sstream>

#include "automation/bridge_rules.h"

namespace mxt {
namespace {

ScheduleEntry Entry(const char* text) {
    ScheduleEntry e;
    EXPECT_TRUE(ParseScheduleEntry(text, e)) << text;
    return e;
}

TEST(BridgeRulesTest, SectionsBesideTheBridgesOwnKeys) {
    std::istringstream config(R"(# mxt52-mqtt settings
port = "/dev/ttyUSB0"
unit-price = 27

[outlet1]
schedule = ["on 07:30 mon-fri", "off 23:00 daily"]
timer-minutes = 45

[outlet3]
standby-watts = 5
standby-minutes = 10
trip-watts = 900
trip-seconds = 3
)");
    StripRules rules;
    std::string error;
    ASSERT_TRUE(ParseBridgeRules(config, rules, error)) << error;
    StripRules expect{};
    expect[0].schedules = {Entry("on 07:30 mon-fri"), Entry("off 23:00 daily")};
    expect[0].timerMinutes = 45;
    expect[2].standby = {5, 10};
    expect[2].trip = {900, 3};
    EXPECT_EQ(rules, expect);
}

TEST(BridgeRulesTest, WhatStopsTheServiceFromStarting) {
    struct Case {
        const char* config;
        const char* errorHas;
    };
    const Case cases[] = {
        {"[outlet2]\ntrip-wats = 900\n", "outlet2.trip-wats"},
        {"[outlet2]\ntrip-watts = 900\n", "trip-seconds"},
        {"[outlet2]\nstandby-watts = 5\nstandby-minutes = 0\n", "standby-minutes"},
        {"[outlet2]\ntimer-minutes = 10081\n", "timer-minutes"},
        {"[outlet2]\nschedule = \"on 7 daily\"\n", "on 7 daily"},
        {"[outlet2]\ntrip-watts = lots\ntrip-seconds = 3\n", "lots"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.config);
        std::istringstream config(c.config);
        StripRules rules;
        std::string error;
        EXPECT_FALSE(ParseBridgeRules(config, rules, error));
        EXPECT_NE(error.find(c.errorHas), std::string::npos) << error;
    }
}

// In the bridge's own strict parser the sections are known keys, and a
// misspelt one is an error as everywhere else in its file.
TEST(BridgeRulesTest, TheBridgesStrictParserTakesTheSections) {
    for (const bool misspelt : {false, true}) {
        CLI::App app;
        app.allow_config_extras(CLI::config_extras_mode::error);
        std::string port;
        app.add_option("--port", port);
        BridgeRuleInputs inputs;
        AddBridgeRuleSections(app, inputs);
        std::istringstream config(misspelt ? "port = \"/dev/x\"\n[outlet4]\ntimer-minute = 5\n"
                                           : "port = \"/dev/x\"\n[outlet4]\ntimer-minutes = 5\n");
        if (misspelt) {
            EXPECT_THROW(app.parse_from_stream(config), CLI::ConfigError);
            continue;
        }
        ASSERT_NO_THROW(app.parse_from_stream(config));
        EXPECT_EQ(port, "/dev/x");
        StripRules rules;
        std::string error;
        ASSERT_TRUE(BridgeRulesFrom(inputs, rules, error)) << error;
        EXPECT_EQ(rules[3].timerMinutes, 5);
    }
}

// mxt52ctl rules --file on a bridge config: the rule keys replaced in
// their sections, everything else (the bridge's keys, comments, other
// sections) kept, and what it writes reads back as the rules given.
TEST(BridgeRulesTest, RulesWrittenIntoAConfigKeepEverythingElse) {
    const std::string config =
        "# mxt52-mqtt settings\r\nport = \"/dev/ttyUSB0\"\r\n\r\n[outlet1]\r\n# the kettle\r\n"
        "timer-minutes = 45\r\n[outlet2]\r\ntrip-watts = 900\r\ntrip-seconds = 3\r\n";
    StripRules rules{};
    rules[0].schedules = {Entry("on 07:30 mon-fri"), Entry("off 23:00 daily")};
    rules[0].timerMinutes = 10;
    rules[4].standby = {5, 10};  // a section of its own, at the end
    std::string text = config;
    std::string error;
    ASSERT_TRUE(WriteBridgeRulesText(text, rules, error)) << error;
    EXPECT_EQ(text,
              "# mxt52-mqtt settings\r\nport = \"/dev/ttyUSB0\"\r\n\r\n[outlet1]\r\n"
              "schedule = [\"on 07:30 mon-fri\", \"off 23:00 daily\"]\r\ntimer-minutes = 10\r\n"
              "# the kettle\r\n[outlet2]\r\n\r\n[outlet5]\r\nstandby-watts = 5\r\n"
              "standby-minutes = 10\r\n");
    std::istringstream again(text);
    StripRules read;
    ASSERT_TRUE(ParseBridgeRules(again, read, error)) << error;
    EXPECT_EQ(read, rules);

    // Keys it does not rewrite (dotted, beside the sections): refused, the
    // text left as it was.
    text = "port = \"/dev/ttyUSB0\"\noutlet2.trip-watts = 900\noutlet2.trip-seconds = 3\n";
    const std::string dotted = text;
    EXPECT_FALSE(WriteBridgeRulesText(text, StripRules{}, error));
    EXPECT_FALSE(error.empty());
    EXPECT_EQ(text, dotted);
}

}  // namespace
}  // namespace mxt

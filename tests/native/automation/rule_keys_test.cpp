// An outlet's rules changed a few keys at a time, as mxt52ctl and the
// control channel change them: what the settings file's reader takes goes
// in, anything it would leave out is refused whole with the key named, and
// what the file would silently misread (a misspelt key, "5x", a value with
// a line end in it) is refused too.
#include "automation/rule_keys.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace mxt {
namespace {

OutletRules Start() {
    OutletRules rules;
    ScheduleEntry morning;
    EXPECT_TRUE(ParseScheduleEntry("on 07:30 mon-fri", morning));
    rules.schedules.push_back(morning);
    rules.trip = {900, 3};
    return rules;
}

std::vector<std::string> Lines(const OutletRules& rules) {
    std::vector<std::string> lines;
    for (const auto& [key, value] : RuleKeysOf(rules)) {
        lines.push_back(key + "=" + value);
    }
    return lines;
}

TEST(RuleKeysTest, ListsTheKeysInUseInTheFilesOrder) {
    OutletRules rules = Start();
    rules.standby = {5, 10};
    rules.timerMinutes = 30;
    EXPECT_EQ(Lines(rules), (std::vector<std::string>{
                                "Schedule1=on 07:30 mon-fri", "StandbyWatts=5", "StandbyMinutes=10",
                                "TripWatts=900", "TripSeconds=3", "TimerMinutes=30"}));
    EXPECT_TRUE(Lines(OutletRules{}).empty());
}

TEST(RuleKeysTest, ChangesTakenAsTheFileTakesThem) {
    struct Case {
        const char* name;
        std::vector<RuleKeyValue> changes;
        std::vector<std::string> lines;
    };
    const Case cases[] = {
        {"a timer added",
         {{"TimerMinutes", "30"}},
         {"Schedule1=on 07:30 mon-fri", "TripWatts=900", "TripSeconds=3", "TimerMinutes=30"}},
        {"a schedule replaced, another added, in any letter case",
         {{"schedule1", "OFF 23:00 Daily"}, {"Schedule2", "on 18:00 sat,sun"}},
         {"Schedule1=off 23:00 daily", "Schedule2=on 18:00 sat,sun", "TripWatts=900",
          "TripSeconds=3"}},
        {"a schedule after a gap is numbered on",
         {{"Schedule5", "off 22:00 mon"}},
         {"Schedule1=on 07:30 mon-fri", "Schedule2=off 22:00 mon", "TripWatts=900",
          "TripSeconds=3"}},
        {"empty values remove", {{"Schedule1", ""}, {"TripWatts", ""}, {"TripSeconds", ""}}, {}},
        {"a pair given whole",
         {{"StandbyWatts", "0"}, {"StandbyMinutes", "1440"}},
         {"Schedule1=on 07:30 mon-fri", "StandbyWatts=0", "StandbyMinutes=1440", "TripWatts=900",
          "TripSeconds=3"}},
        {"a trip at its edges",
         {{"TripWatts", "1000"}, {"TripSeconds", "0"}},
         {"Schedule1=on 07:30 mon-fri", "TripWatts=1000", "TripSeconds=0"}},
        {"TimerMinutes=0 is no timer",
         {{"TimerMinutes", "0"}},
         {"Schedule1=on 07:30 mon-fri", "TripWatts=900", "TripSeconds=3"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        OutletRules rules = Start();
        std::string error;
        ASSERT_TRUE(ChangeRuleKeys(rules, 3, c.changes, error)) << error;
        EXPECT_EQ(Lines(rules), c.lines);
    }
}

TEST(RuleKeysTest, AChangeThatIsNotOneIsRefusedWholeWithTheKeyNamed) {
    struct Case {
        std::vector<RuleKeyValue> changes;
        const char* named;
    };
    const Case cases[] = {
        // A valid key beside the wrong one is not applied either.
        {{{"TimerMinutes", "30"}, {"StandbyWats", "5"}}, "StandbyWats"},
        {{{"Tripped", "0"}}, "Tripped"},  // the latch is a person's to clear, by switching on
        {{{"Schedule17", "on 07:00 daily"}}, "Schedule17"},
        {{{"Schedule0", "on 07:00 daily"}}, "Schedule0"},
        {{{"Schedule01", "on 07:00 daily"}}, "Schedule01"},
        {{{"Schedule2", "on 25:00 daily"}}, "Schedule2=on 25:00 daily"},
        {{{"Schedule2", "on 07:00"}}, "Schedule2"},
        {{{"TimerMinutes", "5x"}}, "TimerMinutes"},
        {{{"TimerMinutes", "-5"}}, "TimerMinutes"},
        {{{"TimerMinutes", "10081"}}, "TimerMinutes"},
        {{{"TripSeconds", " 3"}}, "TripSeconds"},
        {{{"TripWatts", ""}}, "TripWatts"},  // half a trip
        {{{"StandbyWatts", "5"}}, "StandbyMinutes"},
        {{{"TripWatts", "1001"}}, "TripWatts"},
        {{{"Schedule2", "on 07:00 daily\r\nTripped=0"}}, "Schedule2"},
        {{{"Schedule2", std::string("on 07:00 daily\0x", 16)}}, "Schedule2"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.named);
        OutletRules rules = Start();
        std::string error;
        EXPECT_FALSE(ChangeRuleKeys(rules, 3, c.changes, error));
        EXPECT_NE(error.find(c.named), std::string::npos) << error;
        EXPECT_EQ(rules, Start());
    }
}

}  // namespace
}  // namespace mxt

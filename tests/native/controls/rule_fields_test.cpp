// The automation window's edit fields: the rules put into them read back the
// same, and every entry that does not read is refused whole, naming the
// outlet and the field.
#include "controls/rule_fields.h"

#include <gtest/gtest.h>

namespace mxt {
namespace {

// Converts an outlet's rules to the text of the edit fields with FieldsOf and back with
// ParseRuleFields, which either fills the rules or returns false with a FieldProblem. The sample
// built here serves twice: as the rules that must survive the round trip, and as the earlier
// contents that a refused entry must leave untouched. Schedules share one multi-line field, one
// entry a line, and the numbers have a field each.
OutletRules Sample() {
    OutletRules rules;
    ScheduleEntry on;
    EXPECT_TRUE(ParseScheduleEntry("on 07:30 mon-fri", on));
    ScheduleEntry off;
    EXPECT_TRUE(ParseScheduleEntry("off 23:00 daily", off));
    rules.schedules = {on, off};
    rules.standby = {5, 10};
    // Zero seconds has to come out as "0": a blank would read back as a missing part of the rule,
    // while an outlet without a trip rule leaves both trip fields blank.
    rules.trip = {900, 0};
    rules.timerMinutes = 30;
    return rules;
}

TEST(RuleFields, RulesGoIntoTheFieldsAndReadBackTheSame) {
    const OutletRules rules = Sample();
    const OutletRuleFields fields = FieldsOf(rules);
    EXPECT_EQ(fields.schedules, "on 07:30 mon-fri\r\noff 23:00 daily");
    EXPECT_EQ(fields.standbyWatts, "5");
    EXPECT_EQ(fields.standbyMinutes, "10");
    EXPECT_EQ(fields.tripWatts, "900");
    EXPECT_EQ(fields.tripSeconds, "0") << "a trip of 0 s is a rule, not an empty field";
    EXPECT_EQ(fields.timerMinutes, "30");
    OutletRules back;
    FieldProblem problem;
    ASSERT_TRUE(ParseRuleFields(1, fields, back, problem)) << problem.message;
    EXPECT_EQ(back, rules);

    EXPECT_EQ(FieldsOf(OutletRules{}), OutletRuleFields{}) << "no rules: every field empty";
}

TEST(RuleFields, BlankFieldsAndLinesMeanNoRuleAndNumbersMayHaveBlanksAround) {
    OutletRuleFields fields;
    // Blank lines, tabs, capitals, a one-digit hour and a bare \n are all accepted, and formatting
    // the entry again gives the normal form, on 07:30 sat,sun.
    fields.schedules = "\r\n  ON 7:30 Sat,Sun  \r\n\r\n\toff 23:00 daily\n";
    // Zero watts is a valid standby limit. The other two numbers are the highest accepted: 1440
    // minutes are a day and 10080 a week.
    fields.standbyWatts = " 0 ";
    fields.standbyMinutes = "1440";
    fields.timerMinutes = "10080";
    OutletRules rules;
    FieldProblem problem;
    ASSERT_TRUE(ParseRuleFields(2, fields, rules, problem)) << problem.message;
    ASSERT_EQ(rules.schedules.size(), 2u);
    EXPECT_EQ(FormatScheduleEntry(rules.schedules[0]), "on 07:30 sat,sun");
    EXPECT_EQ(rules.standby, (StandbyRule{0, 1440}));
    EXPECT_FALSE(rules.trip.Enabled());
    EXPECT_EQ(rules.timerMinutes, 10080);
}

TEST(RuleFields, AnEntryThatDoesNotReadIsRefusedNamingTheOutletAndTheField) {
    // The texts stand in the order schedules, standby watts, standby minutes, trip watts, trip
    // seconds, timer minutes. Standby and trip each need both their fields, and when one is blank
    // the problem names the blank one, not the one filled in. For schedules the message also gives
    // the line, counted from 1.
    const struct {
        const char* name;
        OutletRuleFields fields;
        RuleField field;
        const char* message;  // its first part
    } cases[] = {
        {"a schedule of a time that is none",
         {"on 07:30 mon-fri\r\non 25:00 mon", "", "", "", "", ""},
         RuleField::kSchedules,
         "コンセント3の「スケジュール」の 2 行目を読めません。"},
        {"a schedule without days",
         {"off 23:00", "", "", "", "", ""},
         RuleField::kSchedules,
         "コンセント3の「スケジュール」の 1 行目を読めません。"},
        {"standby watts over the meter",
         {"", "1001", "10", "", "", ""},
         RuleField::kStandbyWatts,
         "コンセント3の「待機電力カットの W」は 0 から 1000 までの整数で入れてください。"},
        {"standby of no minutes",
         {"", "5", "0", "", "", ""},
         RuleField::kStandbyMinutes,
         "コンセント3の「待機電力カットの分」は 1 から 1440 までの整数で入れてください。"},
        {"standby without its minutes",
         {"", "5", "", "", "", ""},
         RuleField::kStandbyMinutes,
         "コンセント3の「待機電力カットの分」を入れてください。"},
        {"a trip without its watts",
         {"", "", "", "", "3", ""},
         RuleField::kTripWatts,
         "コンセント3の「過電力遮断の W」を入れてください。"},
        {"trip seconds over an hour",
         {"", "", "", "900", "3601", ""},
         RuleField::kTripSeconds,
         "コンセント3の「過電力遮断の秒」は 0 から 3600 までの整数で入れてください。"},
        {"a negative number",
         {"", "", "", "-5", "3", ""},
         RuleField::kTripWatts,
         "コンセント3の「過電力遮断の W」は"},
        {"a decimal point",
         {"", "", "", "", "", "1.5"},
         RuleField::kTimerMinutes,
         "コンセント3の「オフタイマーの分」は 1 から 10080 までの整数で入れてください。"},
        {"a number beyond 32 bits",
         {"", "", "", "", "", "99999999999"},
         RuleField::kTimerMinutes,
         "コンセント3の「オフタイマーの分」は"},
        {"full-width digits",
         {"", "", "", "", "", "３０"},
         RuleField::kTimerMinutes,
         "コンセント3の「オフタイマーの分」は"},
        {"a timer of 0",
         {"", "", "", "", "", "0"},
         RuleField::kTimerMinutes,
         "コンセント3の「オフタイマーの分」は"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Starts from filled rules, so that the last check also catches a parser that clears its
        // output or writes the fields before the bad one.
        OutletRules rules = Sample();
        FieldProblem problem;
        EXPECT_FALSE(ParseRuleFields(3, c.fields, rules, problem));
        EXPECT_EQ(problem.field, c.field);
        // rfind with position 0 tests that the message begins with the expected text.
        EXPECT_EQ(problem.message.rfind(c.message, 0), 0u) << problem.message;
        EXPECT_NE(problem.message.find("規則は何も変えていません。"), std::string::npos);
        EXPECT_EQ(rules, Sample()) << "nothing is half-applied";
    }
}

TEST(RuleFields, AtMostSixteenSchedulesAnOutlet) {
    OutletRuleFields fields;
    for (int i = 0; i < 16; ++i) {
        // The hour is i % 10, so entries 11 to 16 repeat the first six; duplicates are kept and
        // count towards the limit. The line break after the last entry adds no seventeenth.
        fields.schedules += "on 0" + std::to_string(i % 10) + ":00 daily\r\n";
    }
    OutletRules rules;
    FieldProblem problem;
    ASSERT_TRUE(ParseRuleFields(1, fields, rules, problem)) << problem.message;
    EXPECT_EQ(rules.schedules.size(), 16u);
    // This is the seventeenth entry, valid in itself, so the number of schedules is what gets it
    // refused.
    fields.schedules += "off 23:00 daily";
    EXPECT_FALSE(ParseRuleFields(1, fields, rules, problem));
    EXPECT_EQ(problem.field, RuleField::kSchedules);
    EXPECT_EQ(
        problem.message.rfind("コンセント1の「スケジュール」は 1 コンセントに 16 件までです。", 0),
        0u)
        << problem.message;
}

}  // namespace
}  // namespace mxt

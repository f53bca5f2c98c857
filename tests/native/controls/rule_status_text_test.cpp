// The automation window's table cells: each rule's numbers and its state at
// a glance, and the time left while a rule counts.
#include "controls/rule_status_text.h"

#include <gtest/gtest.h>

namespace mxt {
namespace {

// RemainingText rounds part seconds up: 580001 ms is 580 s and 1 ms, which counts as 581 s and
// reads 9:41, the same as 581000. The hours part appears from 3600000 ms on, and a negative time
// reads 0:00.
TEST(RuleStatusText, TimeLeftIsRoundedUpToTheSecond) {
    const struct {
        int64_t ms;
        const char* text;
    } cases[] = {{0, "0:00"},          {1, "0:01"},          {5000, "0:05"},
                 {581000, "9:41"},     {580001, "9:41"},     {3599000, "59:59"},
                 {3600000, "1:00:00"}, {3723000, "1:02:03"}, {-5, "0:00"}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.ms);
        EXPECT_EQ(RemainingText(c.ms), c.text);
    }
}

TEST(RuleStatusText, EachRuleWithItsNumbersAndItsState) {
    OutletRules rules;
    ScheduleEntry entry;
    ASSERT_TRUE(ParseScheduleEntry("on 07:30 mon-fri", entry));
    // The same entry twice, so the (2件) at the end of the schedule cell is the number of entries,
    // whether or not they differ.
    rules.schedules = {entry, entry};
    rules.standby = {5, 10};
    rules.trip = {900, 3};
    rules.timerMinutes = 30;

    OutletRuleStatus armed;
    armed.standby = armed.trip = armed.timer = RuleState::kArmed;
    armed.hasNextSwitch = true;
    // The weekday in the cell must come from the date, since these fields hold none that the test
    // names.
    armed.nextSwitch = LocalTime{2027, 1, 4, 7, 30, 0, 0};  // a Monday
    armed.nextSwitchOn = true;
    EXPECT_EQ(RuleCellText(0, rules, armed), "1/4(月) 07:30 ON (2件)");
    EXPECT_EQ(RuleCellText(1, rules, armed), "5 W以下 10分: 監視中");
    EXPECT_EQ(RuleCellText(2, rules, armed), "900 W超 3秒: 監視中");
    EXPECT_EQ(RuleCellText(3, rules, armed), "30分: 監視中");

    OutletRuleStatus counting;
    counting.standby = counting.trip = counting.timer = RuleState::kCounting;
    counting.standbyRemainingMs = 581000;
    // 1750000 ms are 1750 s, which is 29 min 10 s. The trip rule gets no time left here, and its
    // cell says 超過中 instead of a countdown.
    counting.timerRemainingMs = 1750000;
    counting.hasNextSwitch = true;
    counting.nextSwitch = LocalTime{2027, 1, 10, 23, 0, 0, 0};  // a Sunday
    counting.nextSwitchOn = false;
    EXPECT_EQ(RuleCellText(0, rules, counting), "1/10(日) 23:00 OFF (2件)");
    EXPECT_EQ(RuleCellText(1, rules, counting), "5 W以下 10分: あと 9:41");
    EXPECT_EQ(RuleCellText(2, rules, counting), "900 W超 3秒: 超過中");
    EXPECT_EQ(RuleCellText(3, rules, counting), "30分: あと 29:10");

    OutletRuleStatus tripped;
    // hasNextSwitch keeps its default, so the schedule cell reads 予定なし yet still counts the two
    // entries.
    tripped.trip = RuleState::kTripped;
    EXPECT_EQ(RuleCellText(2, rules, tripped), "900 W超 3秒: 遮断中");
    EXPECT_EQ(RuleCellText(0, rules, tripped), "予定なし (2件)");
}

TEST(RuleStatusText, AnOutletWithoutRulesShowsNoneButALatchStillShows) {
    const OutletRules none;
    OutletRuleStatus status;
    for (int cell = 0; cell < kRuleCellCount; ++cell) {
        SCOPED_TRACE(cell);
        EXPECT_EQ(RuleCellText(cell, none, status), "なし");
    }
    // The latch has to win over なし, or an outlet held off would look as if nothing acted on it.
    status.trip = RuleState::kTripped;  // its rule removed since it tripped
    EXPECT_EQ(RuleCellText(2, none, status), "遮断中");
}

}  // namespace
}  // namespace mxt

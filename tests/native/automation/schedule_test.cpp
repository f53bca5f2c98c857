// Schedules on a real time zone: their edges, sleeps across them, clocks
// set back, the daylight-saving days, and the link.
#include <gtest/gtest.h>

#include <vector>

#include "automation/rule_engine.h"
#include "rule_test_support.h"
#include "zone_clock.h"

namespace mxt {
namespace {

using testing::Utc;
using testing::ZoneClock;

// Both zones are tz database names: ZoneClock puts them in TZ and expects a file of that name
// under /usr/share/zoneinfo. They change to summer time on different dates and at different UTC
// times, 07:00 UTC on 2026-03-08 for New York and 01:00 UTC on 2026-03-29 for Berlin.
constexpr const char* kNewYork = "America/New_York";
constexpr const char* kBerlin = "Europe/Berlin";
constexpr int64_t kSecond = 1000;
constexpr int64_t kMinute = 60 * kSecond;
constexpr int64_t kHour = 60 * kMinute;

// Requests number outlets from 1, so outlet 1 here is index 0 in the rules and the view built
// below. The cause is part of what is compared: a switch asked for another reason would not match.
const RuleRequest kOn{1, true, SwitchCause::kSchedule};
const RuleRequest kOff{1, false, SwitchCause::kSchedule};

// Gives all entries to outlet 1 and leaves the other outlets without rules, so a request for one
// of those fails a test too. The parse check does not stop the test; it names the text that did
// not parse.
StripRules RulesOf(const std::vector<const char*>& entries) {
    StripRules rules{};
    for (const char* text : entries) {
        ScheduleEntry entry;
        EXPECT_TRUE(ParseScheduleEntry(text, entry)) << text;
        rules[0].schedules.push_back(entry);
    }
    return rules;
}

// Commanded and confirmed state are set alike, so the engine sees a settled outlet and not a
// switch still under way.
StripView ViewOf(bool on, bool linkUp = true, bool releasing = false) {
    StripView view;
    view.linkUp = linkUp;
    view.releasing = releasing;
    view.outlets[0].commanded = on;
    view.outlets[0].confirmed = on;
    return view;
}

// One move of the clock and the exact requests the next Update must return. For kAdvance and
// kSleep, ms is a duration; for kSetUtc it is an absolute time in UTC milliseconds. The link and
// release flags hold for this step alone, so a link that stays down must be given as down in each
// step.
struct Step {
    enum Kind { kAdvance, kSleep, kSetUtc } kind;
    int64_t ms;
    std::vector<RuleRequest> expect;
    bool linkUp = true;
    bool releasing = false;
};

// The outlet's state is fixed for the whole case and does not follow the requests. An outlet asked
// to go on is still shown as off in the next step, so a request made twice would show.
struct ScheduleCase {
    const char* name;
    const char* zone;
    std::vector<const char*> entries;
    bool outletOn;
    int64_t startUtc;
    std::vector<Step> steps;
};

// EST is five hours behind UTC, so an off at 23:00 on 5 January is 04:00 UTC on the 6th. In the
// case that drops the on, 17 hours after 07:30 is 00:30 the next day, and the link's return then
// brings no request. In the case set back, the clock goes to 06:30 and runs on to 07:30:30,
// passing the switch time again with nothing asked.
TEST(ScheduleTest, SwitchesAtItsTimeAndNeverTwice) {
    // Monday 2026-01-05 07:30 EST is 12:30 UTC.
    const std::vector<ScheduleCase> cases = {
        {"on at its minute",
         kNewYork,
         {"on 07:30 mon-fri"},
         false,
         Utc(2026, 1, 5, 12, 29, 59),
         {{Step::kAdvance, kSecond, {kOn}}}},
        {"not a second early",
         kNewYork,
         {"on 07:30 mon-fri"},
         false,
         Utc(2026, 1, 5, 12, 29, 58),
         {{Step::kAdvance, kSecond, {}}}},
        {"not on a day it does not run (Saturday)",
         kNewYork,
         {"on 07:30 mon-fri"},
         false,
         Utc(2026, 1, 10, 12, 29, 59),
         {{Step::kAdvance, kSecond, {}}}},
        {"off when on",
         kNewYork,
         {"off 23:00 daily"},
         true,
         Utc(2026, 1, 6, 3, 59, 59),
         {{Step::kAdvance, kSecond, {kOff}}}},
        {"off when off already asks nothing",
         kNewYork,
         {"off 23:00 daily"},
         false,
         Utc(2026, 1, 6, 3, 59, 59),
         {{Step::kAdvance, kSecond, {}}}},
        {"on when on already asks nothing",
         kNewYork,
         {"on 07:30 daily"},
         true,
         Utc(2026, 1, 5, 12, 29, 59),
         {{Step::kAdvance, kSecond, {}}}},
        {"an off and an on at one minute: off",
         kNewYork,
         {"on 07:30 daily", "off 07:30 daily"},
         true,
         Utc(2026, 1, 5, 12, 29, 59),
         {{Step::kAdvance, kSecond, {kOff}}}},
        {"nothing due before the start is made up for",
         kNewYork,
         {"on 07:30 daily"},
         false,
         Utc(2026, 1, 5, 12, 31),
         {{Step::kAdvance, kSecond, {}}}},
        // 22:00 EST, asleep until 08:00: the off at 23:00 and the on at 07:00
        // were missed; the latest, today's on, says what is wanted now.
        {"sleep across an off and an on: today's on",
         kNewYork,
         {"off 23:00 daily", "on 07:00 daily"},
         false,
         Utc(2026, 1, 6, 3),
         {{Step::kSleep, 10 * kHour, {kOn}}}},
        {"sleep across an off: off, though it was yesterday",
         kNewYork,
         {"off 23:00 daily"},
         true,
         Utc(2026, 1, 6, 3),
         {{Step::kSleep, 10 * kHour, {kOff}}}},
        // Saturday 22:00 to Monday 06:00: Sunday's on is stale by then.
        {"sleep across an on of an earlier day: nothing",
         kNewYork,
         {"on 07:00 sun"},
         false,
         Utc(2026, 1, 11, 3),
         {{Step::kSleep, 32 * kHour, {}}}},
        {"a wall clock set forward is a sleep",
         kNewYork,
         {"on 07:00 daily"},
         false,
         Utc(2026, 1, 6, 3),
         {{Step::kSetUtc, Utc(2026, 1, 6, 13), {kOn}}}},
        {"a clock set back repeats nothing",
         kNewYork,
         {"on 07:30 daily"},
         false,
         Utc(2026, 1, 5, 12, 29, 59),
         {{Step::kAdvance, kSecond, {kOn}},
          {Step::kSetUtc, Utc(2026, 1, 5, 11, 30), {}},
          {Step::kAdvance, kHour + 30 * kSecond, {}}}},
        // 2026-03-08: New York's clocks go from 02:00 EST to 03:00 EDT.
        {"spring forward: 02:30 is switched at 03:00",
         kNewYork,
         {"on 02:30 daily"},
         false,
         Utc(2026, 3, 8, 6, 59, 59),
         {{Step::kAdvance, 0, {}}, {Step::kAdvance, kSecond, {kOn}}}},
        // 2026-03-29: Berlin's clocks go from 02:00 CET to 03:00 CEST.
        {"Berlin spring forward: off 02:15 at 03:00",
         kBerlin,
         {"off 02:15 daily"},
         true,
         Utc(2026, 3, 29, 0, 59, 59),
         {{Step::kAdvance, kSecond, {kOff}}}},
        {"link down: the on waits for the link",
         kNewYork,
         {"on 07:30 daily"},
         false,
         Utc(2026, 1, 5, 12, 29, 59),
         {{Step::kAdvance, kSecond, {}, false},
          {Step::kAdvance, 10 * kMinute, {}, false},
          {Step::kAdvance, kSecond, {kOn}},
          {Step::kAdvance, kSecond, {}}}},
        {"link down until the next day: the on is dropped",
         kNewYork,
         {"on 07:30 daily"},
         false,
         Utc(2026, 1, 5, 12, 29, 59),
         {{Step::kAdvance, kSecond, {}, false},
          {Step::kAdvance, 17 * kHour, {}, false},
          {Step::kAdvance, kSecond, {}}}},
        {"strip being released: no on",
         kNewYork,
         {"on 07:30 daily"},
         false,
         Utc(2026, 1, 5, 12, 29, 59),
         {{Step::kAdvance, kSecond, {}, true, true}}},
        {"link down: an off is asked all the same",
         kNewYork,
         {"off 23:00 daily"},
         true,
         Utc(2026, 1, 6, 3, 59, 59),
         {{Step::kAdvance, kSecond, {kOff}, false}}},
        {"strip being released: an off is asked",
         kNewYork,
         {"off 23:00 daily"},
         true,
         Utc(2026, 1, 6, 3, 59, 59),
         {{Step::kAdvance, kSecond, {kOff}, true, true}}},
    };
    for (const ScheduleCase& c : cases) {
        SCOPED_TRACE(c.name);
        // The clock is declared before the engine that reads it, so it outlives it. Its destructor
        // puts TZ back before the next case sets its own zone.
        ZoneClock clock(c.zone, c.startUtc);
        RuleEngine engine(clock);
        engine.SetRules(RulesOf(c.entries));
        // The first Update fixes the moment from which entries count as due, so it must come
        // before the clock moves and must ask nothing. A failure here ends the whole test, not
        // just this case.
        ASSERT_TRUE(engine.Update(ViewOf(c.outletOn)).empty());
        for (size_t i = 0; i < c.steps.size(); ++i) {
            SCOPED_TRACE("step " + std::to_string(i + 1));
            const Step& step = c.steps[i];
            if (step.kind == Step::kAdvance) {
                clock.Advance(step.ms);
            } else if (step.kind == Step::kSleep) {
                clock.Sleep(step.ms);
            } else {
                // Only the wall clock jumps, to the given time; the monotonic clock stays where it
                // was, as it does in a sleep.
                clock.SetUtc(step.ms);
            }
            EXPECT_EQ(engine.Update(ViewOf(c.outletOn, step.linkUp, step.releasing)), step.expect);
        }
    }
}

// A time that occurs twice is switched once, at its first occurrence.
TEST(ScheduleTest, AnHourThatOccursTwiceSwitchesOnce) {
    // The two occurrences lie an hour apart in UTC: 01:30 in New York is 05:30 UTC in EDT and
    // 06:30 UTC in EST; 02:30 in Berlin is 00:30 UTC in CEST and 01:30 UTC in CET.
    struct Case {
        const char* zone;
        const char* entry;
        bool outletOn;
        int64_t fromUtc;
        int64_t firstOccurrenceUtc;
    };
    const Case cases[] = {
        // 2026-11-01: New York from 02:00 EDT back to 01:00 EST.
        {kNewYork, "on 01:30 daily", false, Utc(2026, 11, 1, 4, 50), Utc(2026, 11, 1, 5, 30)},
        // 2026-10-25: Berlin from 03:00 CEST back to 02:00 CET.
        {kBerlin, "off 02:30 daily", true, Utc(2026, 10, 24, 23, 50), Utc(2026, 10, 25, 0, 30)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.zone);
        ZoneClock clock(c.zone, c.fromUtc);
        RuleEngine engine(clock);
        engine.SetRules(RulesOf({c.entry}));
        engine.Update(ViewOf(c.outletOn));
        std::vector<int64_t> switchedAt;
        // Three hours in steps of a minute cover both occurrences. New York runs from 04:50 to
        // 07:50 UTC, and its 40th step lands exactly on 05:30, so the recorded time can be
        // compared to the millisecond.
        for (int minute = 0; minute < 3 * 60; ++minute) {
            clock.Advance(kMinute);
            // The outlet stays as it was, so a second switch would be asked.
            if (!engine.Update(ViewOf(c.outletOn)).empty()) {
                switchedAt.push_back(clock.UtcMs());
            }
        }
        // Comparing the whole list catches a missing switch, a late one and a second one alike.
        EXPECT_EQ(switchedAt, std::vector<int64_t>{c.firstOccurrenceUtc});
    }
}

TEST(ScheduleTest, APersonsSwitchCancelsAnOnWaitingForTheLink) {
    ZoneClock clock(kNewYork, Utc(2026, 1, 5, 12, 29, 59));
    RuleEngine engine(clock);
    engine.SetRules(RulesOf({"on 07:30 daily"}));
    engine.Update(ViewOf(false));
    clock.Advance(kSecond);
    EXPECT_TRUE(engine.Update(ViewOf(false, false)).empty());
    // The on is held back by the link at this point. Without this call, the link's return would
    // bring it, as the table's case of an on waiting for the link shows.
    engine.NoteConfirmed(1, false, SwitchCause::kMenu);
    clock.Advance(kSecond);
    EXPECT_TRUE(engine.Update(ViewOf(false)).empty());
}

TEST(ScheduleTest, StatusGivesTheNextSwitchInLocalTime) {
    // Friday 2026-01-09 20:00 EST; the next of "on 07:30 mon-fri" and
    // "off 23:00 fri" is Friday's off, then Monday's on.
    ZoneClock clock(kNewYork, Utc(2026, 1, 10, 1));
    RuleEngine engine(clock);
    engine.SetRules(RulesOf({"on 07:30 mon-fri", "off 23:00 fri"}));
    engine.Update(ViewOf(true));
    OutletRuleStatus status = engine.Status(1);
    ASSERT_TRUE(status.hasNextSwitch);
    EXPECT_FALSE(status.nextSwitchOn);
    // The day is the local one: 23:00 on Friday the 9th is already 04:00 on the 10th in UTC.
    EXPECT_EQ(status.nextSwitch.day, 9);
    EXPECT_EQ(status.nextSwitch.hour, 23);

    clock.Advance(4 * kHour);  // 00:00 Saturday
    // The four hours passed Friday's off, so the outlet is now shown as off. The next switch skips
    // the weekend, the 10th and 11th, to Monday the 12th.
    engine.Update(ViewOf(false));
    status = engine.Status(1);
    ASSERT_TRUE(status.hasNextSwitch);
    EXPECT_TRUE(status.nextSwitchOn);
    EXPECT_EQ(status.nextSwitch.month, 1);
    EXPECT_EQ(status.nextSwitch.day, 12);
    EXPECT_EQ(status.nextSwitch.hour, 7);
    EXPECT_EQ(status.nextSwitch.minute, 30);
    // Outlet 2 has no schedule, so outlet 1's next switch must not appear under it.
    EXPECT_FALSE(engine.Status(2).hasNextSwitch);
}

}  // namespace
}  // namespace mxt

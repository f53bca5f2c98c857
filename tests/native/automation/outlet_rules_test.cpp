// Trip, standby cut-off and auto-off timer on a fake clock and recorded
// readings (one per outlet every 1.2 s, as the worker reads them), the trip's
// latch through restore and reconnect, and two rules at once.
#include <gtest/gtest.h>

#include <vector>

#include "automation/rule_engine.h"
#include "rule_test_support.h"
#include "zone_clock.h"

namespace mxt {
namespace {

using testing::Utc;
using testing::ZoneClock;

constexpr int64_t kReadingMs = 1200;
constexpr int64_t kMinute = 60000;
const int64_t kStart = Utc(2026, 6, 1, 12);  // a Monday, 08:00 in New York

// One outlet under test (outlet 3), the others off with live 0 W readings.
class RuleFixture {
public:
    explicit RuleFixture(const OutletRules& rules)
        : clock("America/New_York", kStart), engine(clock) {
        StripRules all{};
        all[2] = rules;
        engine.SetRules(all);
        view.linkUp = true;
        for (OutletView& o : view.outlets) {
            o.readingLive = true;
        }
        SetOn(true);
    }

    void SetOn(bool on) {
        view.outlets[2].commanded = on;
        view.outlets[2].confirmed = on;
    }

    // A reading of outlet 3 arrives now and the engine is updated.
    std::vector<RuleRequest> Reading(int32_t watts, bool live = true) {
        view.outlets[2].watts = watts;
        view.outlets[2].readingLive = live;
        view.outlets[2].readingMs = clock.MonotonicMs();
        return engine.Update(view);
    }

    // Readings of `watts` every 1.2 s for `ms`; the time and requests of
    // the first reading that brought any (time -1: none).
    struct Outcome {
        int64_t atMs = -1;
        std::vector<RuleRequest> requests;
    };
    Outcome Hold(int32_t watts, int64_t ms) {
        Outcome out;
        for (int64_t t = 0; t < ms; t += kReadingMs) {
            clock.Advance(kReadingMs);
            std::vector<RuleRequest> r = Reading(watts);
            if (!r.empty() && out.atMs < 0) {
                out.atMs = clock.MonotonicMs();
                out.requests = r;
                SetOn(false);  // the strip did as asked
            }
        }
        return out;
    }

    ZoneClock clock;
    RuleEngine engine;
    StripView view;
};

OutletRules TripRules(int32_t watts, int32_t seconds) {
    OutletRules r;
    r.trip = {watts, seconds};
    return r;
}

const RuleRequest kTripOff{3, false, SwitchCause::kTrip};

TEST(TripTest, SwitchesOffWithinItsTimeAndOneReadingOfTheOverpowerStarting) {
    // Overpower starting anywhere between two readings: the off comes no
    // later than Y s + 1.2 s after it began, and never before the readings
    // have shown it for Y - 1.2 s.
    for (const int32_t seconds : {0, 1, 3, 10}) {
        for (const int64_t phaseMs : {1, 300, 600, 1199}) {
            SCOPED_TRACE("Y " + std::to_string(seconds) + " s, start " + std::to_string(phaseMs) +
                         " ms after a reading");
            RuleFixture f(TripRules(900, seconds));
            ASSERT_EQ(f.Hold(100, 5 * kReadingMs).atMs, -1);
            const int64_t begin = f.clock.MonotonicMs() + phaseMs;
            const RuleFixture::Outcome out = f.Hold(1000, int64_t{seconds} * 1000 + 3 * kReadingMs);
            ASSERT_GE(out.atMs, 0);
            EXPECT_EQ(out.requests, std::vector<RuleRequest>{kTripOff});
            EXPECT_LE(out.atMs - begin, int64_t{seconds} * 1000 + kReadingMs);
            EXPECT_GE(out.atMs - begin, int64_t{seconds} * 1000 - kReadingMs);
            EXPECT_TRUE(f.engine.Tripped(3));
        }
    }
}

TEST(TripTest, EdgesOfTheCondition) {
    struct Case {
        const char* name;
        std::vector<std::pair<int32_t, bool>> readings;  // watts, live; 1.2 s apart
        bool trips;
    };
    // Trip above 900 W for 3 s.
    const std::vector<Case> cases = {
        {"at the threshold is not over",
         {{900, true}, {900, true}, {900, true}, {900, true}, {900, true}},
         false},
        {"a dip starts the count again",
         {{100, true}, {901, true}, {901, true}, {800, true}, {901, true}, {901, true}},
         false},
        {"held long enough", {{100, true}, {901, true}, {901, true}, {901, true}}, true},
        {"a stale reading starts the count again",
         {{100, true}, {901, true}, {901, true}, {901, false}, {901, true}, {901, true}},
         false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        RuleFixture f(TripRules(900, 3));
        bool tripped = false;
        for (const auto& [watts, live] : c.readings) {
            f.clock.Advance(kReadingMs);
            tripped = !f.Reading(watts, live).empty() || tripped;
        }
        EXPECT_EQ(tripped, c.trips);
        EXPECT_EQ(f.engine.Tripped(3), c.trips);
    }
}

TEST(TripTest, OnlyTheOutletOverItsLimitIsSwitchedOff) {
    RuleFixture f(TripRules(500, 0));
    StripRules all = f.engine.Rules();
    all[0] = TripRules(500, 0);  // outlet 1: same rule, under its limit
    f.engine.SetRules(all);
    for (OutletView& o : f.view.outlets) {
        o.commanded = o.confirmed = true;
        o.watts = 400;
    }
    f.view.outlets[5].watts = 1000;  // outlet 6: over, but it has no trip rule
    f.clock.Advance(kReadingMs);
    EXPECT_EQ(f.Reading(800), std::vector<RuleRequest>{kTripOff});
    for (int outlet = 1; outlet <= kOutletCount; ++outlet) {
        EXPECT_EQ(f.engine.Tripped(outlet), outlet == 3) << outlet;
    }
}

TEST(TripTest, LatchedThroughScheduleRestoreAndReconnectUntilAPersonSwitchesOn) {
    OutletRules rules = TripRules(900, 0);
    ScheduleEntry on;
    ASSERT_TRUE(ParseScheduleEntry("on 08:01 daily", on));
    rules.schedules.push_back(on);
    RuleFixture f(rules);
    f.clock.Advance(kReadingMs);
    ASSERT_EQ(f.Reading(1000), std::vector<RuleRequest>{kTripOff});
    f.SetOn(false);
    EXPECT_EQ(f.engine.Status(3).trip, RuleState::kTripped);

    // Restore at start and reconnect give the strip every outlet but 3.
    EXPECT_EQ(f.engine.FilterRestore(0x3F), 0x3B);
    EXPECT_EQ(f.engine.FilterRestore(0x04), 0x00);
    // Neither they nor a rule clear the latch.
    for (SwitchCause cause : {SwitchCause::kRestore, SwitchCause::kReconnect,
                              SwitchCause::kSchedule, SwitchCause::kTimer}) {
        f.engine.NoteConfirmed(3, true, cause);
    }
    EXPECT_TRUE(f.engine.Tripped(3));
    // A person switching it off does not clear it either.
    f.engine.NoteConfirmed(3, false, SwitchCause::kMenu);
    EXPECT_TRUE(f.engine.Tripped(3));
    // The schedule's on at 08:01 is not asked.
    f.clock.Advance(kMinute);
    EXPECT_TRUE(f.Reading(0).empty());

    // The latch outlives the program: a new engine is told at start.
    RuleEngine next(f.clock);
    next.SetTripped(3, f.engine.Tripped(3));
    EXPECT_EQ(next.FilterRestore(0x3F), 0x3B);

    for (SwitchCause person : {SwitchCause::kMenu, SwitchCause::kControl, SwitchCause::kMqtt}) {
        SCOPED_TRACE(SwitchCauseName(person));
        f.engine.SetTripped(3, true);
        f.engine.NoteConfirmed(3, true, person);
        EXPECT_FALSE(f.engine.Tripped(3));
        EXPECT_EQ(f.engine.FilterRestore(0x04), 0x04);
    }
}

// The count never reaches back past a latch or a rule's change: an outlet a
// person switched on again, or a rule set again, is counted from then.
TEST(TripTest, CountedAfreshAfterALatchOrANewRule) {
    const int64_t y = 3000;
    {
        SCOPED_TRACE("switched on again by a person");
        RuleFixture f(TripRules(900, 3));
        ASSERT_GE(f.Hold(1000, 3 * y).atMs, 0);
        EXPECT_EQ(f.Hold(0, 10 * kReadingMs).atMs, -1);  // off, latched
        f.SetOn(true);
        f.engine.NoteConfirmed(3, true, SwitchCause::kMenu);
        const int64_t on = f.clock.MonotonicMs();
        const RuleFixture::Outcome again = f.Hold(1000, 3 * y);
        EXPECT_EQ(again.requests, std::vector<RuleRequest>{kTripOff});
        EXPECT_GE(again.atMs - on, y);
        EXPECT_LE(again.atMs - on, y + kReadingMs);
    }
    {
        SCOPED_TRACE("rule removed for an hour, then set again");
        RuleFixture f(TripRules(900, 3));
        EXPECT_EQ(f.Hold(100, 5 * kReadingMs).atMs, -1);
        f.engine.SetRules(StripRules{});
        EXPECT_EQ(f.Hold(1000, 60 * kMinute).atMs, -1);
        StripRules again{};
        again[2] = TripRules(900, 3);
        f.engine.SetRules(again);
        const int64_t set = f.clock.MonotonicMs();
        const RuleFixture::Outcome trip = f.Hold(1000, 3 * y);
        EXPECT_GE(trip.atMs - set, y);
    }
}

TEST(TripTest, AskedOffWhileTheLinkIsLostAndWhileReleasing) {
    for (const bool releasing : {false, true}) {
        RuleFixture f(TripRules(900, 0));
        SCOPED_TRACE(releasing ? "releasing" : "link lost");
        f.view.linkUp = releasing;  // a release starts with the link up
        f.view.releasing = releasing;
        f.clock.Advance(kReadingMs);
        EXPECT_EQ(f.Reading(1000), std::vector<RuleRequest>{kTripOff});
    }
}

OutletRules StandbyRules(int32_t watts, int32_t minutes) {
    OutletRules r;
    r.standby = {watts, minutes};
    return r;
}

TEST(StandbyTest, EdgesOfTheCutOff) {
    const RuleRequest off{3, false, SwitchCause::kStandby};
    struct Case {
        const char* name;
        int32_t watts;
        bool outletOn;
        bool expectOff;
    };
    // At or below 5 W for 10 minutes.
    const Case cases[] = {
        {"below", 3, true, true},
        {"at the threshold", 5, true, true},
        {"above", 6, true, false},
        {"an outlet that is off", 0, false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        RuleFixture f(StandbyRules(5, 10));
        f.SetOn(c.outletOn);
        // The first reading starts the count: nothing before 10 minutes from it.
        f.clock.Advance(kReadingMs);
        EXPECT_TRUE(f.Reading(c.watts).empty());
        const int64_t first = f.clock.MonotonicMs();
        const RuleFixture::Outcome out = f.Hold(c.watts, 11 * kMinute);
        if (c.expectOff) {
            EXPECT_EQ(out.requests, std::vector<RuleRequest>{off});
            EXPECT_GE(out.atMs - first, 10 * kMinute);
            EXPECT_LT(out.atMs - first, 10 * kMinute + kReadingMs);
        } else {
            EXPECT_EQ(out.atMs, -1);
        }
    }
}

TEST(StandbyTest, AnyReadingAboveOrAStaleOneStartsTheCountAgain) {
    for (const bool stale : {false, true}) {
        SCOPED_TRACE(stale ? "stale" : "above");
        RuleFixture f(StandbyRules(5, 10));
        EXPECT_EQ(f.Hold(3, 9 * kMinute).atMs, -1);
        f.clock.Advance(kReadingMs);
        EXPECT_TRUE(f.Reading(stale ? 3 : 60, !stale).empty());
        EXPECT_EQ(f.Hold(3, 9 * kMinute).atMs, -1);
        EXPECT_EQ(f.engine.Status(3).standby, RuleState::kCounting);
        EXPECT_GE(f.Hold(3, 2 * kMinute).atMs, 0);
    }
}

OutletRules TimerRules(int32_t minutes) {
    OutletRules r;
    r.timerMinutes = minutes;
    return r;
}

TEST(TimerTest, SwitchesOffItsMinutesAfterTheOutletWentOn) {
    const RuleRequest off{3, false, SwitchCause::kTimer};
    RuleFixture f(TimerRules(30));
    f.SetOn(false);
    f.Reading(0);
    f.clock.Advance(5 * kMinute);
    f.SetOn(true);
    EXPECT_TRUE(f.Reading(1000).empty());
    f.clock.Advance(30 * kMinute - 1);
    EXPECT_TRUE(f.Reading(1000).empty());
    EXPECT_EQ(f.engine.Status(3).timer, RuleState::kCounting);
    EXPECT_EQ(f.engine.Status(3).timerRemainingMs, 1);
    f.clock.Advance(1);
    EXPECT_EQ(f.Reading(1000), std::vector<RuleRequest>{off});
    // Asked once: the strip has not confirmed yet.
    f.clock.Advance(kReadingMs);
    EXPECT_TRUE(f.Reading(1000).empty());
}

TEST(TimerTest, ClockCases) {
    const RuleRequest off{3, false, SwitchCause::kTimer};
    struct Case {
        const char* name;
        void (*move)(ZoneClock&);
        bool expectOff;
    };
    const Case cases[] = {
        {"a PC that slept past it switches off at wake",
         [](ZoneClock& c) { c.Sleep(2 * 60 * kMinute); }, true},
        {"a wall clock set back does not hold it up",
         [](ZoneClock& c) {
             c.Advance(31 * kMinute);
             c.SetUtc(c.UtcMs() - 3 * 60 * kMinute);
         },
         true},
        {"before its time nothing", [](ZoneClock& c) { c.Advance(29 * kMinute); }, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        RuleFixture f(TimerRules(30));
        EXPECT_TRUE(f.Reading(500).empty());
        c.move(f.clock);
        EXPECT_EQ(f.Reading(500),
                  c.expectOff ? std::vector<RuleRequest>{off} : std::vector<RuleRequest>{});
    }
}

TEST(TimerTest, SwitchedOffBeforeItsTimeAndOnAgainStartsAfresh) {
    RuleFixture f(TimerRules(30));
    f.Reading(500);
    f.clock.Advance(20 * kMinute);
    f.SetOn(false);
    EXPECT_TRUE(f.Reading(0).empty());
    f.clock.Advance(kMinute);
    f.SetOn(true);
    f.Reading(500);
    f.clock.Advance(29 * kMinute);
    EXPECT_TRUE(f.Reading(500).empty());
    f.clock.Advance(kMinute);
    EXPECT_EQ(f.Reading(500).size(), 1u);
}

TEST(TwoRulesTest, OneOffPerOutletWithTheFirstCauseAndOffBeatsAScheduledOn) {
    // Standby and timer come due together: one request, standby's.
    OutletRules both = StandbyRules(5, 10);
    both.timerMinutes = 10;
    RuleFixture f(both);
    f.Reading(2);
    f.clock.Advance(10 * kMinute);
    EXPECT_EQ(f.Reading(2), (std::vector<RuleRequest>{{3, false, SwitchCause::kStandby}}));

    // A schedule's on and a trip at one moment: only the trip's off.
    OutletRules tripAndOn = TripRules(900, 0);
    ScheduleEntry on;
    ASSERT_TRUE(ParseScheduleEntry("on 08:10 daily", on));
    tripAndOn.schedules.push_back(on);
    RuleFixture g(tripAndOn);
    g.SetOn(false);
    g.Reading(0);
    g.clock.Advance(10 * kMinute);
    EXPECT_EQ(g.Reading(1000), std::vector<RuleRequest>{kTripOff});
    EXPECT_TRUE(g.engine.Tripped(3));
}

TEST(TwoRulesTest, TimerAndTripOnOneOutletEachActInTurn) {
    OutletRules rules = TripRules(900, 3);
    rules.timerMinutes = 1;
    RuleFixture f(rules);
    // The timer first.
    const RuleFixture::Outcome timer = f.Hold(500, 2 * kMinute);
    EXPECT_EQ(timer.requests, (std::vector<RuleRequest>{{3, false, SwitchCause::kTimer}}));
    EXPECT_FALSE(f.engine.Tripped(3));
    // On again by a person, then overpower: the trip.
    f.SetOn(true);
    f.engine.NoteConfirmed(3, true, SwitchCause::kMenu);
    const RuleFixture::Outcome trip = f.Hold(1000, 10000);
    EXPECT_EQ(trip.requests, std::vector<RuleRequest>{kTripOff});
    EXPECT_TRUE(f.engine.Tripped(3));
}

}  // namespace
}  // namespace mxt

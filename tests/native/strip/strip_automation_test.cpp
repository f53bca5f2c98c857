// The outlets' own rules and the event log hooked to the strip, against the
// simulator with the real worker: every cause writes its line, a trip
// switches that outlet only and stays off through a reconnection, a restore
// and the schedule until a person switches it on, and it acts within its
// time plus one reading interval.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "../automation/zone_clock.h"
#include "automation/event_log.h"
#include "automation/rule_engine.h"
#include "controller_fixture.h"
#include "energy/energy_store.h"
#include "strip/strip_automation.h"

namespace mxt {
namespace {

using namespace test;
namespace fs = std::filesystem;

// Monday 4 January 2027, 10:00:00 in Tokyo.
const int64_t kMondayTen = mxt::testing::Utc(2027, 1, 4, 1, 0, 0);

// Watts the simulator's load values give, and the rules' thresholds between.
constexpr int kHighLoad = 200;  // about 780 W
// A load of 0 reads below both limits and kHighLoad above both, so one load command carries outlet
// 3 across a limit.
constexpr int32_t kTripWatts = 500;
constexpr int32_t kStandbyWatts = 10;

// Runs the real worker against the simulator while the rules go by a clock the test moves by hand.
// A test starts the device, then calls Hook, then ConnectWith: hooked any later, the automation
// would miss the restore and its rows.
class AutomatedStrip : public ControllerTest {
protected:
    void SetUp() override {
        ControllerTest::SetUp();
        // The process id and the test's name keep the logs of tests running side by side apart.
        m_dir = fs::temp_directory_path() /
                ("mxt-autowire-" + std::to_string(::getpid()) + "-" +
                 ::testing::UnitTest::GetInstance()->current_test_info()->name());
        fs::remove_all(m_dir);
        // The name of a parameterised test holds a slash ("WritesItsRow.../Menu"), so there can be
        // two levels to create.
        fs::create_directories(m_dir);
        m_logPath = EventLogPathFor((m_dir / "MXT52.ini").string());
        m_store = MakeFileEnergyStore(m_logPath);
        m_log = std::make_unique<EventLog>(*m_store);
        ASSERT_TRUE(m_log->Open());
    }
    void TearDown() override {
        // The worker stops first, so that it has nothing more to report while the automation goes.
        // The automation goes before the controller's own teardown, and the engine and the log it
        // was built on are still there.
        controller.StopWorker();
        m_automation.reset();
        ControllerTest::TearDown();
        fs::remove_all(m_dir);
    }

    // The engine and its hook on `clock` (the fake one unless told).
    void Hook(const StripRules& rules, AutomationClock* clock = nullptr) {
        AutomationClock& used = clock != nullptr ? *clock : fake;
        // The engine and the automation get the same clock, so one Advance moves the rules' time
        // and the automation's time together. The engine comes first because the automation takes
        // a reference to it.
        m_engine = std::make_unique<RuleEngine>(used);
        m_engine->SetRules(rules);
        m_automation = std::make_unique<StripAutomation>(controller, *m_engine, used, m_log.get());
        m_automation->OnLatchChanged([this] { ++latchStores; });
        // A later call to OnRuleActed on the automation takes the place of this one; a test that
        // does so finds `acted` empty.
        m_automation->OnRuleActed([this](const RuleRequest& r) { acted.push_back(r); });
        m_automation->OnSwitchEvent([this](const SwitchEvent& e) { heard.push_back(e); });
    }

    void ConnectWith(std::initializer_list<int32_t> outlets, const std::string& line) {
        SetOutlets(outlets);
        Connect();
        // `line` is the command expected for `outlets`, a hexadecimal mask with outlet 1 in bit 0:
        // {0, 0, 1} is 0b000100, "SC04", and all six are "SC3F". It is awaited first, because an
        // empty pendingMask alone does not show that the restore was sent.
        ASSERT_TRUE(WaitForLine(line));
        ASSERT_TRUE(Pump([&] { return controller.Snapshot().pendingMask == 0; }));
    }

    // Outlet `n` (1..6) read live with `watts` meeting `ok`.
    template <class Condition>
    bool ReadingOf(int n, Condition ok) {
        // Watts counts outlets from 0. A negative value is no live reading and must not reach
        // `ok`: a standby condition such as w <= 10 would take it for a low load.
        return Pump([&] {
            const int32_t w = controller.Snapshot().Watts(n - 1);
            return w >= 0 && ok(w);
        });
    }

    // Time passes on the fake clock and the rules look; then the strip
    // settles.
    void Pass(int64_t ms) {
        // Pass(0) moves no time but shows the rules the present reading, so that a limit's time
        // starts to count there. The Pass after it then lets that time run out.
        fake.Advance(ms);
        controller.EvaluateRules();
        Pump([&] { return controller.Snapshot().pendingMask == 0; });
    }

    // The waits here run in real time, up to 8 s each, while the fake clock is not advanced, so
    // losing the link does not bring a timer or a schedule closer.
    void LoseAndRegain() {
        ASSERT_TRUE(sim.Ok("fault silent"));
        ASSERT_TRUE(Pump([&] { return controller.State() == Connection::LinkLost; }, 8000));
        ASSERT_TRUE(sim.Ok("fault none"));
        ASSERT_TRUE(Pump([&] { return controller.State() == Connection::Connected; }, 8000));
        ASSERT_TRUE(Pump([&] { return controller.Snapshot().pendingMask == 0; }));
    }

    // The log's events, oldest first.
    std::vector<SwitchEvent> Logged() {
        // Newest gives the latest event first, hence the reversal; the limit of 1000 is far above
        // the few rows a test writes.
        std::vector<SwitchEvent> events = m_log->Newest(1000);
        std::reverse(events.begin(), events.end());
        return events;
    }

    // The log's rows, oldest first: "3 trip off off".
    std::vector<std::string> Rows() {
        std::vector<std::string> rows;
        for (const SwitchEvent& e : m_log->Newest(1000)) {
            // "none" stands for a switch the strip confirmed neither way, so a row tells a missing
            // answer from a confirmed off.
            const char* confirmed = e.confirmed == Confirmed::kOn    ? "on"
                                    : e.confirmed == Confirmed::kOff ? "off"
                                                                     : "none";
            // Inserting each row at the front turns the newest-first order round, as Logged does
            // with reverse.
            rows.insert(rows.begin(), std::to_string(e.outlet) + " " +
                                          std::string(SwitchCauseName(e.cause)) + " " +
                                          (e.askedOn ? "on" : "off") + " " + confirmed);
        }
        return rows;
    }

    // Starts at 10:00:00 on a Monday, so an entry for 10:01 falls due after exactly 60 s. It is
    // declared before the engine and the automation and so destroyed after them, as they refer to
    // it.
    mxt::testing::ZoneClock fake{"Asia/Tokyo", kMondayTen};
    std::unique_ptr<RuleEngine> m_engine;
    std::unique_ptr<StripAutomation> m_automation;
    std::vector<RuleRequest> acted;
    std::vector<SwitchEvent> heard;  // told for MQTT, as they were logged
    int latchStores = 0;

private:
    fs::path m_dir;
    std::string m_logPath;
    // Declared before the log, which works on it, so that the log is destroyed first.
    std::unique_ptr<EnergyStore> m_store;
    std::unique_ptr<EventLog> m_log;
};

// `outlet` counts from 1, the array from 0. The other five outlets keep default rules, so a switch
// by a rule can only be meant for this one.
StripRules RulesOf(int outlet, const OutletRules& rules) {
    StripRules all{};
    all[static_cast<size_t>(outlet - 1)] = rules;
    return all;
}

// The check is an EXPECT because a function that returns a value cannot use ASSERT. A text that
// does not parse marks the test failed, yet an entry is still added.
OutletRules Schedule(const char* text) {
    OutletRules rules;
    ScheduleEntry entry;
    EXPECT_TRUE(ParseScheduleEntry(text, entry)) << text;
    rules.schedules.push_back(entry);
    return rules;
}

// The time is in seconds here, but in minutes for Timer and Standby: Trip(1) is over after
// Pass(2000), Timer(1) only after Pass(61 * 1000).
OutletRules Trip(int32_t seconds) {
    OutletRules rules;
    rules.trip = TripRule{kTripWatts, seconds};
    return rules;
}

enum class Act {
    Menu,
    Control,
    Mqtt,
    Reconnect,
    Disconnect,
    Exit,
    SessionEnd,
    Schedule,
    Timer,
    Standby,
    Trip
};

// `row` has the form that Rows builds: outlet, cause, asked, confirmed. `outletsAfter` reads from
// outlet 1 on the left, so "011000" means outlets 2 and 3 are on.
struct CauseCase {
    const char* name;
    Act act;
    OutletRules rulesOfOutlet3;
    const char* row;           // the last row the act writes
    const char* outletsAfter;  // the strip's outlets afterwards
};

// Each act starts with outlet 3 alone on and must change exactly one outlet, since the test allows
// a single new row.
class EveryCause : public AutomatedStrip, public ::testing::WithParamInterface<CauseCase> {
protected:
    void Do(Act act) {
        switch (act) {
            case Act::Menu:
                // The command turns the outlet's state round; outlet 2 is off at this point, so it
                // comes on.
                controller.OnOutletCommand(2);
                break;
            case Act::Control:
                // The mask names all the outlets wanted on, not just the change. Outlet 3 is in it
                // because it is on already; 0b000010 would switch it off and write a second row.
                controller.Change(StatesOf(0b000110), Cause::Control);
                break;
            case Act::Mqtt:
                controller.Change(StatesOf(0b000110), Cause::Mqtt);
                break;
            case Act::Reconnect:
                // The strip comes back with outlet 3 off: it is given back the
                // commanded states.
                ASSERT_TRUE(sim.Ok("fault silent"));
                ASSERT_TRUE(Pump([&] { return controller.State() == Connection::LinkLost; }, 8000));
                // Switched while the strip is silent, so the controller cannot learn of it before
                // the link is back. After "fault none" it could see the outlet off too early or
                // not at all.
                ASSERT_TRUE(sim.Ok("outlet 3 off"));
                ASSERT_TRUE(sim.Ok("fault none"));
                ASSERT_TRUE(
                    Pump([&] { return controller.State() == Connection::Connected; }, 8000));
                break;
            case Act::Disconnect:
                // The row expected for this act carries the cause "exit", the same as for the Exit
                // command.
                controller.OnDisconnect();
                break;
            case Act::Exit:
                controller.PrepareExit(0);
                break;
            case Act::SessionEnd:
                // Both values have to be in place before PrepareExit. Its flag of 1 means the end
                // of the session, where the 0 above means the Exit command, and the row's cause
                // differs accordingly.
                view.checkEndMessage = 1;
                controller.m_osCode = 6;
                controller.PrepareExit(1);
                break;
            case Act::Schedule:
                // Takes the clock from 10:00:00 to 10:01:00, the very minute of the entry "off
                // 10:01 mon".
                Pass(60 * 1000);
                break;
            case Act::Timer:
                Pass(61 * 1000);
                break;
            case Act::Standby:
                ASSERT_TRUE(sim.Ok("load 3 0"));
                // The low load must have been read before Pass(0), or the standby minute would
                // start from an older, higher reading. The 61 s then go one second past the rule's
                // minute.
                ASSERT_TRUE(ReadingOf(3, [](int32_t w) { return w <= kStandbyWatts; }));
                Pass(0);
                Pass(61 * 1000);
                break;
            case Act::Trip:
                // As with standby, the reading comes first, then Pass(0) starts the count, and 2 s
                // outlast the one second of Trip(1).
                ASSERT_TRUE(sim.Ok("load 3 " + std::to_string(kHighLoad)));
                ASSERT_TRUE(ReadingOf(3, [](int32_t w) { return w > kTripWatts; }));
                Pass(0);
                Pass(2000);
                break;
        }
        Pump([&] { return controller.Snapshot().pendingMask == 0; });
    }
};

TEST_P(EveryCause, WritesItsRowWithWhatWasAskedAndConfirmed) {
    const CauseCase& c = GetParam();
    StartDevice();
    Hook(RulesOf(3, c.rulesOfOutlet3));
    ConnectWith({0, 0, 1}, "SC04");
    const std::vector<std::string> restored = Rows();
    // The first restore writes a row even for the outlets that stay off, in outlet order, so index
    // 2 is outlet 3. Later only a real change adds a row, which gives 7 in the end.
    ASSERT_EQ(restored.size(), 6u) << "a line per outlet: nothing was known before";
    EXPECT_EQ(restored[2], "3 restore on on");
    EXPECT_EQ(restored[0], "1 restore off off");

    ASSERT_NO_FATAL_FAILURE(Do(c.act));
    EXPECT_TRUE(Outlets(sim, c.outletsAfter));
    const std::vector<std::string> rows = Rows();
    ASSERT_EQ(rows.size(), restored.size() + 1) << "one switch, one row";
    EXPECT_EQ(rows.back(), c.row);
    // Compares whole events and not just the four words of a row, so a field that differs between
    // the log and the hook shows up here.
    EXPECT_EQ(heard, Logged()) << "every row told on, as it was written, and nothing else";
}

OutletRules Timer(int32_t minutes) {
    OutletRules rules;
    rules.timerMinutes = minutes;
    return rules;
}

OutletRules Standby(int32_t minutes) {
    OutletRules rules;
    rules.standby = StandbyRule{kStandbyWatts, minutes};
    return rules;
}

INSTANTIATE_TEST_SUITE_P(
    Cases, EveryCause,
    ::testing::Values(CauseCase{"Menu", Act::Menu, {}, "2 menu on on", "011000"},
                      CauseCase{"Control", Act::Control, {}, "2 control on on", "011000"},
                      CauseCase{"Mqtt", Act::Mqtt, {}, "2 mqtt on on", "011000"},
                      CauseCase{"Reconnect", Act::Reconnect, {}, "3 reconnect on on", "001000"},
                      CauseCase{"Disconnect", Act::Disconnect, {}, "3 exit off off", "000000"},
                      CauseCase{"Exit", Act::Exit, {}, "3 exit off off", "000000"},
                      CauseCase{
                          "SessionEnd", Act::SessionEnd, {}, "3 session-end off off", "000000"},
                      CauseCase{"Schedule", Act::Schedule, Schedule("off 10:01 mon"),
                                "3 schedule off off", "000000"},
                      CauseCase{"Timer", Act::Timer, Timer(1), "3 timer off off", "000000"},
                      CauseCase{"Standby", Act::Standby, Standby(1), "3 standby off off", "000000"},
                      CauseCase{"Trip", Act::Trip, Trip(1), "3 trip off off", "000000"}),
    [](const ::testing::TestParamInfo<CauseCase>& info) { return info.param.name; });

TEST_F(AutomatedStrip, ATripSwitchesThatOutletOnlyAndKeepsItOffUntilAPersonSwitchesItOn) {
    StartDevice();
    OutletRules rules = Trip(1);
    // Only the schedule is taken from the helper's rules, so that outlet 3 has both a trip and an
    // ON that will fall due against it.
    rules.schedules = Schedule("on 10:01 daily").schedules;
    Hook(RulesOf(3, rules));
    ConnectWith({1, 1, 1, 1, 1, 1}, "SC3F");

    ASSERT_TRUE(sim.Ok("load 3 " + std::to_string(kHighLoad)));
    ASSERT_TRUE(ReadingOf(3, [](int32_t w) { return w > kTripWatts; }));
    Pass(0);
    Pass(2000);
    EXPECT_TRUE(Outlets(sim, "110111")) << "the other five stay as they were";
    EXPECT_TRUE(m_engine->Tripped(3));
    EXPECT_EQ(latchStores, 1) << "the latch is stored once";
    EXPECT_EQ(acted, (std::vector<RuleRequest>{{3, false, SwitchCause::kTrip}}))
        << "told once, for a balloon";
    // The overload is taken away so that outlet 3 does not trip again when it is switched on at
    // the end.
    ASSERT_TRUE(sim.Ok("load 3 0"));

    // The schedule's ON comes due: the latch holds.
    Pass(60 * 1000);
    EXPECT_TRUE(Outlets(sim, "110111"));

    // A reconnection gives back the commanded states: outlet 3 stays off.
    ASSERT_NO_FATAL_FAILURE(LoseAndRegain());
    EXPECT_TRUE(Outlets(sim, "110111"));

    // A restore asking it on (as a settings file saved before the trip).
    controller.OnDisconnect();
    ASSERT_TRUE(Outlets(sim, "000000"));
    // Asks for all six, outlet 3 included, so it is the latch and not the saved states that keeps
    // it off.
    SetOutlets({1, 1, 1, 1, 1, 1});
    controller.OnConnect();
    ASSERT_TRUE(Pump([&] { return controller.Snapshot().pendingMask == 0; }));
    EXPECT_TRUE(Outlets(sim, "110111"));
    // The mask has outlet 1 at the right, the text of Outlets has it at the left: 0b111011 and
    // "110111" both say that outlet 3 alone is off.
    EXPECT_EQ(controller.Snapshot().commandedMask, 0b111011) << "the menu shows it off";

    // A person switches it on: the latch goes.
    controller.OnOutletCommand(3);
    ASSERT_TRUE(Pump([&] { return controller.Snapshot().pendingMask == 0; }));
    EXPECT_TRUE(Outlets(sim, "111111"));
    EXPECT_FALSE(m_engine->Tripped(3));
    // The first store was the trip setting the latch, the second is the switch-on clearing it.
    EXPECT_EQ(latchStores, 2);
}

TEST_F(AutomatedStrip, ARuleSwitchOffAskedWhileAChangeIsOnItsWayIsAskedAgainUntilTaken) {
    StartDevice({"--fault", "slow", "--delay", "300"});
    Hook(RulesOf(3, Timer(1)));
    ConnectWith({1, 0, 1}, "SC05");
    controller.OnOutletCommand(2);  // on its way for a while
    // Makes sure the slow answer is still awaited; with the strip free, the timer's OFF would be
    // taken at once and nothing would be asked again.
    ASSERT_TRUE(controller.Snapshot().changing);
    fake.Advance(61 * 1000);
    controller.EvaluateRules();
    // On counts from 0, so this is outlet 3, still commanded on although its minute is over.
    ASSERT_TRUE(controller.Snapshot().On(2)) << "refused now: a change is on its way";
    // The test neither advances the clock nor calls EvaluateRules from here on; the repeat has to
    // come while the reports are delivered.
    ASSERT_TRUE(Pump([&] { return Rows().back() == "3 timer off off"; }, 8000))
        << "asked again once the strip was free";
    EXPECT_TRUE(Outlets(sim, "110000"));
}

TEST_F(AutomatedStrip, ATripActsWithinItsTimePlusOneReadingInterval) {
    constexpr int kTripSeconds = 2;
    SystemAutomationClock real;
    StartDevice();
    std::chrono::steady_clock::time_point asked{};
    Hook(RulesOf(3, Trip(kTripSeconds)), &real);
    // Replaces Hook's recorder to note the moment of asking, which leaves out the time the strip
    // takes to confirm.
    m_automation->OnRuleActed(
        [&](const RuleRequest&) { asked = std::chrono::steady_clock::now(); });
    ConnectWith({1, 1, 1, 1, 1, 1}, "SC3F");
    // A live reading must exist before the clock starts, or the wait for the first round would
    // count as part of the trip's time.
    ASSERT_TRUE(Pump([&] { return controller.Snapshot().Watts(2) >= 0; }));

    const auto start = std::chrono::steady_clock::now();
    ASSERT_TRUE(sim.Ok("load 3 " + std::to_string(kHighLoad)));
    ASSERT_TRUE(Pump([&] { return controller.Snapshot().confirmedMask == 0b111011; }, 10000));
    const auto askedAfterMs =
        std::chrono::duration_cast<std::chrono::milliseconds>(asked - start).count();
    RecordProperty("askedAfterMs", std::to_string(askedAfterMs));
    // The bound itself, with room for a loaded machine's scheduling; never
    // earlier than one reading interval before the time.
    EXPECT_LE(askedAfterMs, kTripSeconds * 1000 + 1200 + 400);
    EXPECT_GE(askedAfterMs, kTripSeconds * 1000 - 1200 - 100);
    EXPECT_TRUE(Outlets(sim, "110111"));
}

}  // namespace
}  // namespace mxt

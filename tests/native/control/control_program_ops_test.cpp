// The control requests about the program: the energy figures from a ledger
// fed with readings (the hour in progress counted once, before and after it
// reaches the log) and the rules listed and changed on a rule engine (a
// change that is not one applies nothing; one that could not be stored says
// so).
#include "control/control_program_ops.h"

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "../automation/zone_clock.h"
#include "energy_fakes.h"

namespace mxt::control {
namespace {

using nlohmann::json;
using testing::MemoryStore;
using testing::WallMs;

// Runs control requests without a running program and checks the JSON that comes back. A request
// line goes through ParseRequest and then AnswerEnergy, AnswerRules or AnswerRulesChange, which
// reach the program through a ProgramParts pointer; the fake here gives them a ledger that may be
// null, a RuleEngine and a settable result for storing. Clocks moved by hand fix the dates and
// countdowns in the replies. State builds up within a test, so its steps have to keep their order.
// Outlets count from 1 in requests and replies but from 0 in the arrays.
class FakeParts final : public ProgramParts {
public:
    FakeParts(const EnergyLedger* ledger, AutomationClock& clock)
        : m_ledger(ledger), engine(clock) {}

    const EnergyLedger* Energy() const override { return m_ledger; }
    std::string EnergyLogPath() const override { return "C:\\Users\\u\\MXT52-energy.csv"; }
    const RuleEngine& Rules() const override { return engine; }
    // Sets the rules in the engine before reporting whether they were stored, so false means in
    // force but not saved. The counter lets a test tell a refused request, which makes no call,
    // from an applied one.
    bool ChangeRules(const StripRules& rules) override {
        ++changes;
        engine.SetRules(rules);
        return storable;
    }

    const EnergyLedger* m_ledger;
    RuleEngine engine;
    bool storable = true;
    int changes = 0;
};

// EXPECT rather than ASSERT, because a fatal gtest assertion needs a function returning void. A
// line that does not parse is reported, and the test goes on with whatever the request then holds.
Request Parse(const std::string& line) {
    Request request;
    Error error;
    EXPECT_TRUE(ParseRequest(line, request, error)) << line << ": " << error.message;
    return request;
}

json Energy(const std::string& line, const ProgramParts* parts) {
    return json::parse(AnswerEnergy(Parse(line), parts));
}

// Inside namespace mxt a bare testing:: finds the project's own helpers, so gtest's base class
// needs the leading ::.
class ProgramOpsTest : public ::testing::Test {
protected:
    mxt::testing::ZoneClock rulesClock{"Asia/Tokyo", mxt::testing::Utc(2027, 1, 4, 1)};
};

TEST_F(ProgramOpsTest, EnergyCountsTheHourInProgressOnceBeforeAndAfterItReachesTheLog) {
    // 1000 W on outlet 3 from 23:00 to 00:30: the hour before midnight is a
    // row of the log, the half hour after it is in progress.
    testing::FakeClock clock(WallMs(2024, 3, 31, 23));
    MemoryStore store;
    EnergyLedger ledger(store, clock);
    ledger.Open();
    // 4910 steps of 1100 ms make 5401 s, the first whole number of steps past 90 minutes, so 1801
    // s of the load fall after midnight.
    testing::ReadSteadily(ledger, clock, {0, 0, 1000, 0, 0, 0}, 27, 90 * 60000, 1100);
    FakeParts parts(&ledger, rulesClock);
    // Goes on only if the finished hour is in the log and the running one is not, the split this
    // test is about. Outlet 3 here is index 2 in the reply.
    ASSERT_EQ(testing::LogMilliWh(store.log, 3), 1000000);

    const json before = Energy(R"({"v":1,"op":"energy","days":2,"id":7})", &parts);
    ASSERT_EQ(before["ok"], true) << before;
    EXPECT_EQ(before["id"], 7);
    EXPECT_EQ(before["unit"], "day");
    EXPECT_EQ(before["log"], "C:\\Users\\u\\MXT52-energy.csv");
    ASSERT_EQ(before["columns"].size(), 2u);
    EXPECT_EQ(before["columns"][0]["period"], "2024-03-31");
    EXPECT_EQ(before["columns"][0]["milli_wh"][2], 1000000);
    EXPECT_EQ(before["columns"][0]["milli_yen"][2], 27000);
    EXPECT_EQ(before["columns"][0]["in_progress"], false);
    EXPECT_EQ(before["columns"][1]["period"], "2024-04-01");
    // 1000 W × 1801 s / 3600 is 500277.8 milliwatt-hours, rounded to 500278.
    EXPECT_EQ(before["columns"][1]["milli_wh"][2], 500278);  // 1801 s at 1000 W
    EXPECT_EQ(before["columns"][1]["in_progress"], true);
    EXPECT_EQ(before["columns"][1]["milli_wh"][0], 0);

    // The hour ends and its row goes into the log: the figures stay.
    clock.Advance(60 * 60000);
    ledger.Tick();
    ledger.Flush();
    ASSERT_EQ(testing::LogMilliWh(store.log, 3), 1500278);
    const json after = Energy(R"({"v":1,"op":"energy","days":2})", &parts);
    // Counting the hour both from its row and as still in progress would give 1000556 for 1 April.
    // The clock now reads 01:30 on that same day, so in_progress stays true as well and the whole
    // arrays compare equal.
    EXPECT_EQ(after["columns"], before["columns"]);

    const json months = Energy(R"({"v":1,"op":"energy","months":2})", &parts);
    EXPECT_EQ(months["unit"], "month");
    ASSERT_EQ(months["columns"].size(), 2u);
    EXPECT_EQ(months["columns"][0]["period"], "2024-03");
    EXPECT_EQ(months["columns"][1]["milli_wh"][2], 500278);

    // Up to a day before today: nothing in it is in progress.
    const json until = Energy(R"({"v":1,"op":"energy","until":"2024-03-31","days":3})", &parts);
    // The until day is the last column and the count runs back from it: 29, 30 and 31 March.
    ASSERT_EQ(until["columns"].size(), 3u);
    EXPECT_EQ(until["columns"][2]["period"], "2024-03-31");
    EXPECT_EQ(until["columns"][2]["in_progress"], false);
    EXPECT_EQ(until["columns"][2]["milli_wh"][2], 1000000);

    const json defaults = Energy(R"({"v":1,"op":"energy"})", &parts);
    EXPECT_EQ(defaults["columns"].size(), 31u);
}

// Parts whose Energy() is null and no parts at all give the same error. A rules request needs only
// the parts, which is why the tests below can pass a null ledger.
TEST_F(ProgramOpsTest, WithoutALedgerTheAnswerIsUnavailable) {
    FakeParts parts(nullptr, rulesClock);
    EXPECT_EQ(Energy(R"({"v":1,"op":"energy"})", &parts)["error"], error::kUnavailable);
    EXPECT_EQ(Energy(R"({"v":1,"op":"energy"})", nullptr)["error"], error::kUnavailable);
    EXPECT_EQ(json::parse(AnswerRules(Parse(R"({"v":1,"op":"rules"})"), nullptr))["error"],
              error::kUnavailable);
}

TEST_F(ProgramOpsTest, RulesAreListedInTheFilesKeysWithTheirState) {
    FakeParts parts(nullptr, rulesClock);
    StripRules rules{};
    ScheduleEntry on;
    // The clock stands at 10:00 on a Monday, past 07:30, so the next switch has to be on Tuesday 5
    // January.
    ASSERT_TRUE(ParseScheduleEntry("on 07:30 mon-fri", on));
    rules[0].schedules.push_back(on);
    rules[0].timerMinutes = 30;
    rules[2].trip = {900, 3};
    rules[4].standby = {5, 10};
    parts.engine.SetRules(rules);
    parts.engine.SetTripped(3, true);
    // Outlet 1 on since now (its timer counts), outlet 5 idling at 2 W.
    StripView strip;
    strip.linkUp = true;
    strip.outlets[0] = {true, true, true, 40, 0};
    strip.outlets[4] = {true, true, true, 2, 0};
    // This update starts both countdowns and the one a minute later shows them running: the timer
    // of outlet 1 goes from 30 minutes to 29, and the standby of outlet 5, whose 2 W are under its
    // 5 W limit, from 10 to 9.
    parts.engine.Update(strip);
    rulesClock.Advance(60000);
    parts.engine.Update(strip);

    const json reply = json::parse(AnswerRules(Parse(R"({"v":1,"op":"rules"})"), &parts));
    ASSERT_EQ(reply["ok"], true) << reply;
    ASSERT_EQ(reply["outlets"].size(), 6u);
    const json& first = reply["outlets"][0];
    EXPECT_EQ(first["outlet"], 1);
    EXPECT_EQ(first["rules"], json::array({"Schedule1=on 07:30 mon-fri", "TimerMinutes=30"}));
    EXPECT_EQ(first["timer"], "counting");
    EXPECT_EQ(first["timer_left_s"], 29 * 60);
    EXPECT_EQ(first["trip"], "none");
    // 2027-01-04 is a Monday; 10:00 in Tokyo now.
    EXPECT_EQ(first["next_switch"], (json{{"at", "2027-01-05T07:30"}, {"on", true}}));
    const json& third = reply["outlets"][2];
    EXPECT_EQ(third["tripped"], true);
    EXPECT_EQ(third["trip"], "tripped");
    // The key has to be present with a null value: operator[] on a const json may not be used with
    // a missing key.
    EXPECT_EQ(third["next_switch"], nullptr);
    const json& fifth = reply["outlets"][4];
    EXPECT_EQ(fifth["standby"], "counting");
    EXPECT_EQ(fifth["standby_left_s"], 9 * 60);
    EXPECT_EQ(reply["outlets"][1]["rules"], json::array());
    EXPECT_EQ(reply["outlets"][1]["standby"], "none");
    EXPECT_EQ(reply["outlets"][1]["standby_left_s"], nullptr);
}

TEST_F(ProgramOpsTest, AChangeIsInForceAtOnceAndSaysWhetherItWasStored) {
    FakeParts parts(nullptr, rulesClock);
    const auto ask = [&](const std::string& line) {
        return json::parse(AnswerRulesChange(Parse(line), &parts));
    };
    json reply =
        ask(R"({"v":1,"op":"rules-set","outlet":4,"keys":["TripWatts=800","TripSeconds=2"]})");
    ASSERT_EQ(reply["ok"], true) << reply;
    EXPECT_EQ(reply["saved"], true);
    EXPECT_EQ(reply["outlets"][0]["outlet"], 4);
    EXPECT_EQ(reply["outlets"][0]["rules"], json::array({"TripWatts=800", "TripSeconds=2"}));
    EXPECT_EQ(reply["outlets"][0]["trip"], "armed");
    EXPECT_EQ(parts.engine.Rules()[3].trip, (TripRule{800, 2}));

    // A valid key beside a wrong one: nothing applied, the key named.
    reply = ask(R"({"v":1,"op":"rules-set","outlet":4,"keys":["TimerMinutes=5","TripSecs=1"]})");
    EXPECT_EQ(reply["ok"], false);
    // TripSecs=1 has the form key=value, so ParseRequest accepts it and the answer refuses it with
    // kBadRule. An entry with no = or no key already fails in parsing, as kBadRequest.
    EXPECT_EQ(reply["error"], error::kBadRule);
    EXPECT_NE(reply["message"].get<std::string>().find("TripSecs"), std::string::npos);
    EXPECT_EQ(parts.engine.Rules()[3].timerMinutes, 0);
    // Still 1 from the first request: the refused one did not reach ChangeRules.
    EXPECT_EQ(parts.changes, 1);

    parts.storable = false;
    reply = ask(R"({"v":1,"op":"rules-set","outlet":4,"keys":["TimerMinutes=5"]})");
    EXPECT_EQ(reply["ok"], true);
    // A failure to store leaves ok true, since the rule was applied; only saved tells the client
    // about it.
    EXPECT_EQ(reply["saved"], false);
    EXPECT_EQ(parts.engine.Rules()[3].timerMinutes, 5);  // in force all the same

    parts.storable = true;
    parts.engine.SetTripped(4, true);
    reply = ask(R"({"v":1,"op":"rules-clear","outlet":4})");
    EXPECT_EQ(reply["saved"], true);
    EXPECT_EQ(reply["outlets"][0]["rules"], json::array());
    EXPECT_TRUE(parts.engine.Rules()[3].Empty());
    // Clearing the rules does not switch a tripped outlet back on by itself.
    EXPECT_EQ(reply["outlets"][0]["tripped"], true);
}

TEST(ProgramOpsParseTest, RequestsAreReadStrictly) {
    const char* bad[] = {
        R"({"v":1,"op":"energy","days":0})",
        R"({"v":1,"op":"energy","days":3701})",
        R"({"v":1,"op":"energy","months":122})",
        R"({"v":1,"op":"energy","days":3,"months":3})",
        R"({"v":1,"op":"energy","days":"3"})",
        R"({"v":1,"op":"energy","days":1.5})",
        R"({"v":1,"op":"energy","until":"2024-02-30"})",
        R"({"v":1,"op":"energy","until":"2024-2-3"})",
        R"({"v":1,"op":"rules-set","outlet":7,"keys":["TimerMinutes=5"]})",
        R"({"v":1,"op":"rules-set","outlet":"3","keys":["TimerMinutes=5"]})",
        R"({"v":1,"op":"rules-set","outlet":3,"keys":[]})",
        R"({"v":1,"op":"rules-set","outlet":3,"keys":"TimerMinutes=5"})",
        R"({"v":1,"op":"rules-set","outlet":3,"keys":["TimerMinutes"]})",
        R"({"v":1,"op":"rules-set","outlet":3,"keys":["=5"]})",
        R"({"v":1,"op":"rules-set","outlet":3,"keys":[5]})",
        R"({"v":1,"op":"rules-clear"})",
    };
    for (const char* line : bad) {
        Request request;
        Error error;
        EXPECT_FALSE(ParseRequest(line, request, error)) << line;
        EXPECT_EQ(error.code, error::kBadRequest) << line;
    }
    std::string many = R"({"v":1,"op":"rules-set","outlet":3,"keys":[)";
    // The <= makes one key more than kMaxRuleKeys.
    for (size_t i = 0; i <= kMaxRuleKeys; ++i) {
        many += std::string(i > 0 ? "," : "") + "\"TimerMinutes=5\"";
    }
    Request request;
    Error error;
    EXPECT_FALSE(ParseRequest(many + "]}", request, error));

    request = Parse(R"({"v":1,"op":"rules-set","outlet":2,"keys":["Schedule1=on 07:30 a=b"]})");
    EXPECT_EQ(request.op, Op::RulesSet);
    EXPECT_EQ(request.outlet, 2);
    ASSERT_EQ(request.ruleKeys.size(), 1u);
    EXPECT_EQ(request.ruleKeys[0].first, "Schedule1");
    // The split is at the first =, so a later one stays in the value. Parsing does not judge the
    // value: a=b names no days, yet the request is read.
    EXPECT_EQ(request.ruleKeys[0].second, "on 07:30 a=b");
    request = Parse(R"({"v":1,"op":"energy","months":12,"until":"2024-02-29"})");
    EXPECT_TRUE(request.months);
    EXPECT_EQ(request.count, 12);
    // Packed as year × 10000 + month × 100 + day; 29 February is accepted because 2024 is a leap
    // year.
    EXPECT_EQ(request.untilDay, 20240229);
}

}  // namespace
}  // namespace mxt::control

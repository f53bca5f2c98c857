// The rules in the settings file: golden files (plain and UTF-16), a round
// trip of every rule, what a hand-edited file may hold, and a file without
// rules left as it was.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "automation/rules_ini.h"
#include "memory_storage.h"
#include "settings/profile_encoding.h"
#include "settings_test_support.h"

namespace mxt {
namespace {

using testing::MemoryStorage;

const std::string kGolden = MXT_AUTOMATION_GOLDEN_DIR;
const std::string kSettingsGolden = MXT_SETTINGS_GOLDEN_DIR;

ScheduleEntry Entry(const char* text) {
    ScheduleEntry e;
    EXPECT_TRUE(ParseScheduleEntry(text, e)) << text;
    return e;
}

// Outlet 1: a schedule pair and a timer; outlet 3: standby, trip, latched.
RulesSettings Sample() {
    RulesSettings s;
    s.rules[0].schedules = {Entry("on 07:30 mon-fri"), Entry("off 23:00 daily")};
    s.rules[0].timerMinutes = 45;
    s.rules[2].standby = {5, 10};
    s.rules[2].trip = {900, 3};
    s.tripped[2] = true;
    return s;
}

TEST(RulesIniTest, TheRulesOfASettingsFileGiveTheGoldenFilesInTheirEncoding) {
    struct Case {
        const char* before;  // in the settings tests' golden folder
        const char* after;   // in ours
    };
    const Case cases[] = {
        {"first_run.ini", "rules_first_run.ini"},
        {"utf16le_before.ini", "rules_utf16le.ini"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.before);
        MemoryStorage storage;
        const std::string before = testing::ReadBytes(kSettingsGolden + "/" + c.before);
        ASSERT_FALSE(before.empty());
        storage.files["MXT52.ini"] = before;
        ASSERT_TRUE(WriteRulesFile(storage, "MXT52.ini", Sample()));
        const std::string golden = testing::ReadBytes(kGolden + "/" + c.after);
        ASSERT_FALSE(golden.empty());
        EXPECT_EQ(storage.files["MXT52.ini"], golden);
        EXPECT_EQ(DetectProfileEncoding(golden), DetectProfileEncoding(before));

        RulesSettings back;
        std::vector<std::string> problems;
        ASSERT_TRUE(ReadRulesFile(storage, "MXT52.ini", back, problems));
        EXPECT_EQ(back, Sample());
        EXPECT_TRUE(problems.empty());
        // Written again unchanged: the file is not replaced.
        const int replaced = storage.replaceCalls;
        ASSERT_TRUE(WriteRulesFile(storage, "MXT52.ini", Sample()));
        EXPECT_EQ(storage.replaceCalls, replaced);
    }
}

TEST(RulesIniTest, AFileWithoutRulesReadsAsNoneAndIsLeftAsItWas) {
    MemoryStorage storage;
    const std::string firstRun = testing::ReadBytes(kSettingsGolden + "/first_run.ini");
    storage.files["MXT52.ini"] = firstRun;
    RulesSettings read = Sample();
    std::vector<std::string> problems;
    ASSERT_TRUE(ReadRulesFile(storage, "MXT52.ini", read, problems));
    EXPECT_EQ(read, RulesSettings{});
    ASSERT_TRUE(WriteRulesFile(storage, "MXT52.ini", RulesSettings{}));
    EXPECT_EQ(storage.replaceCalls, 0);
    EXPECT_EQ(storage.files["MXT52.ini"], firstRun);
    // A missing file too, and it is not created for nothing.
    ASSERT_TRUE(ReadRulesFile(storage, "none.ini", read, problems));
    EXPECT_EQ(read, RulesSettings{});
    EXPECT_TRUE(problems.empty());
}

TEST(RulesIniTest, AFileThatCannotBeReadIsNeitherTakenAsEmptyNorWrittenOver) {
    MemoryStorage storage;
    storage.files["MXT52.ini"] = "[Outlet1]\r\nTimerMinutes=5\r\n";
    storage.failRead = true;
    RulesSettings read;
    std::vector<std::string> problems;
    EXPECT_FALSE(ReadRulesFile(storage, "MXT52.ini", read, problems));
    EXPECT_FALSE(WriteRulesFile(storage, "MXT52.ini", Sample()));
    EXPECT_EQ(storage.replaceCalls, 0);
}

TEST(RulesIniTest, FewerSchedulesThanBeforeEmptyTheSlotsLeft) {
    std::string text;
    RulesSettings s = Sample();
    ASSERT_TRUE(WriteRulesText(text, s));
    s.rules[0].schedules.pop_back();
    s.rules[2] = OutletRules{};  // every rule of outlet 3 removed, the latch kept
    ASSERT_TRUE(WriteRulesText(text, s));
    std::vector<std::string> problems;
    EXPECT_EQ(ReadRulesText(text, problems), s);
    EXPECT_NE(text.find("Schedule2=\r\n"), std::string::npos);
    EXPECT_NE(text.find("StandbyWatts=\r\n"), std::string::npos);
    // A section once written stays, emptied: the user may have commented it.
    s.tripped[2] = false;
    ASSERT_TRUE(WriteRulesText(text, s));
    EXPECT_EQ(ReadRulesText(text, problems), s);
    EXPECT_TRUE(problems.empty());
}

TEST(RulesIniTest, AStoreChangesOnlyTheKeysOfWhatChangedAndKeepsLinesThatDidNotRead) {
    // Outlet 2 holds a value that does not read (its rule is left out and the
    // user told); outlet 3 a trip rule written by hand with a comment.
    std::string text =
        "[Outlet2]\r\nStandbyWatts=5\r\nStandbyMinutes=0\r\nTimerMinutes=30\r\n"
        "[Outlet3]\r\n; the heater\r\nTripWatts=0900\r\nTripSeconds=3\r\n";
    std::vector<std::string> problems;
    RulesSettings s = ReadRulesText(text, problems);
    ASSERT_FALSE(problems.empty());
    ASSERT_EQ(s.rules[1].timerMinutes, 30);
    ASSERT_TRUE(s.rules[2].trip.Enabled());

    s.tripped[2] = true;           // a trip latched
    s.rules[1].timerMinutes = 20;  // and outlet 2's timer changed
    ASSERT_TRUE(WriteRulesText(text, s));
    EXPECT_EQ(text,
              "[Outlet2]\r\nStandbyWatts=5\r\nStandbyMinutes=0\r\nTimerMinutes=20\r\n"
              "[Outlet3]\r\n; the heater\r\nTripWatts=0900\r\nTripSeconds=3\r\nTripped=1\r\n");
}

TEST(RulesIniTest, WhatAHandEditedFileMayHold) {
    struct Case {
        const char* name;
        const char* section;  // the lines of [Outlet2]
        OutletRules expect;
        size_t problems;
    };
    OutletRules schedules;
    schedules.schedules = {Entry("on 06:00 sat,sun"), Entry("off 08:00 mon-fri")};
    OutletRules standby;
    standby.standby = {0, 1};
    OutletRules trip;
    trip.trip = {1000, 0};
    OutletRules timer;
    timer.timerMinutes = 10080;
    const std::vector<Case> cases = {
        {"gaps, letter case and blanks",
         "schedule3 = ON 6:00 Sat,Sun\r\nSCHEDULE9=off 08:00 MON-FRI\r\n", schedules, 0},
        {"a schedule that does not read is left out",
         "Schedule1=on 25:00 daily\r\nSchedule2=at noon\r\nSchedule3=on 07:00\r\n",
         {},
         3},
        {"the limits themselves", "StandbyWatts=0\r\nStandbyMinutes=1\r\n", standby, 0},
        {"half a standby rule is none", "StandbyWatts=5\r\n", {}, 1},
        {"a standby of 0 minutes is none", "StandbyWatts=5\r\nStandbyMinutes=0\r\n", {}, 1},
        {"trip at the limits", "TripWatts=1000\r\nTripSeconds=0\r\n", trip, 0},
        {"trip above the meter's range is none", "TripWatts=1001\r\nTripSeconds=3\r\n", {}, 1},
        {"a timer of a week", "TimerMinutes=10080\r\n", timer, 0},
        {"a timer beyond a week is none", "TimerMinutes=10081\r\n", {}, 1},
        {"a timer of 0 is no timer, said plainly", "TimerMinutes=0\r\n", {}, 0},
        {"a number beyond 32 bits is a missing key", "TimerMinutes=99999999999\r\n", {}, 0},
        {"a comment and a line without =", "; mine\r\nTimer\r\n", {}, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string text = std::string("[Setting]\r\nRun=1\r\n[Outlet2]\r\n") + c.section +
                                 "[Outlet3]\r\nTimerMinutes=5\r\n";
        std::vector<std::string> problems;
        const RulesSettings read = ReadRulesText(text, problems);
        EXPECT_EQ(read.rules[1], c.expect);
        EXPECT_EQ(problems.size(), c.problems);
        EXPECT_EQ(read.rules[2].timerMinutes, 5);  // the next section is read on its own
    }
}

}  // namespace
}  // namespace mxt

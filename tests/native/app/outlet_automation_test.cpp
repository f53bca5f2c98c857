// The program's rules from its settings file, against the simulator: a
// latch saved there keeps the outlet off at the start's restore, a person's
// switch-on clears it in the file, a trip writes it and is told once.
#include "app/outlet_automation.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>

#include "../automation/zone_clock.h"
#include "../strip/controller_fixture.h"

namespace mxt {
namespace {

using namespace test;
namespace fs = std::filesystem;

// Runs OutletAutomation on a settings file in a temporary folder and checks the rules in force,
// the file afterwards, the notices and the event log. OpenWith writes the file, builds the
// automation on the fixture's controller and opens it; tests that need the strip start the
// simulator and connect after that, so saved latches are known before the states are restored.
// Time for the trip rule comes from a clock the tests advance, while Pump waits for the real
// worker. Files are read back whole and in binary mode, so the \r\n line ends can be compared
// exactly.
std::string ReadAll(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

class ProgramRules : public ControllerTest {
protected:
    void SetUp() override {
        ControllerTest::SetUp();
        // The process id keeps test processes running side by side out of each other's folder; the
        // removal below clears what an earlier run with the same id left.
        dir = fs::temp_directory_path() / ("mxt-outlet-automation-" + std::to_string(::getpid()));
        fs::remove_all(dir);
        fs::create_directories(dir);
        settingsPath = dir / "MXT52.ini";
    }
    void TearDown() override {
        // The order matters: the worker stops, then the automation goes while the controller it
        // refers to still exists, and the folder is deleted last, when nothing uses its files.
        controller.StopWorker();
        automation.reset();
        ControllerTest::TearDown();
        fs::remove_all(dir);
    }
    void OpenWith(const std::string& settings) {
        // The temporary stream closes at the end of this statement, so the file is complete before
        // Open reads it.
        std::ofstream(settingsPath, std::ios::binary) << settings;
        automation = std::make_unique<OutletAutomation>(controller, FileSettingsStorage(), clock);
        // Registered before Open, so a notice given while the file is loaded would be caught too.
        automation->OnNotice([this](const std::string& text) { notices.push_back(text); });
        EXPECT_TRUE(automation->Open(settingsPath.string()).empty());
    }

    // 01:00 UTC is 10:00 in Tokyo. Tests move it with Advance, so a trip's hold time passes
    // without real waiting.
    mxt::testing::ZoneClock clock{"Asia/Tokyo", mxt::testing::Utc(2027, 1, 4, 1)};
    fs::path dir;
    fs::path settingsPath;
    std::unique_ptr<OutletAutomation> automation;
    std::vector<std::string> notices;
};

// Ends inside the [Outlet3] section, so a "Tripped=1" line appended to it belongs to outlet 3.
// Other sections have to go in front.
constexpr char kTripOn3[] = "[Outlet3]\r\nTripWatts=500\r\nTripSeconds=1\r\n";

TEST_F(ProgramRules, ASavedLatchKeepsTheOutletOffAtStartUntilAPersonSwitchesItOn) {
    StartDevice();
    OpenWith(std::string(kTripOn3) + "Tripped=1\r\n");
    SetOutlets({1, 1, 1, 1, 1, 1});
    Connect();
    // All six outlets would be 0x3F; without outlet 3, which is bit 2 or 0x04, the restore sends
    // 0x3B.
    ASSERT_TRUE(WaitForLine("SC3B")) << "restored without the tripped outlet";
    ASSERT_TRUE(Pump([&] { return controller.Snapshot().pendingMask == 0; }));

    // The same command toggles an outlet, so reaching six set bits also shows that the latch had
    // turned the commanded state of outlet 3 to off.
    controller.OnOutletCommand(3);
    ASSERT_TRUE(Pump([&] { return controller.Snapshot().confirmedMask == 0b111111; }));
    EXPECT_FALSE(automation->Engine().Tripped(3));
    EXPECT_NE(ReadAll(settingsPath).find("Tripped=0"), std::string::npos) << ReadAll(settingsPath);
    EXPECT_TRUE(notices.empty());
}

TEST_F(ProgramRules, ATripIsWrittenToTheSettingsFileAndToldOnce) {
    StartDevice();
    OpenWith(std::string("[Setting]\r\nAutoSet=1\r\n") + kTripOn3);
    SetOutlets({1, 1, 1, 1, 1, 1});
    Connect();
    ASSERT_TRUE(WaitForLine("SC3F"));
    ASSERT_TRUE(sim.Ok("load 3 200"));
    ASSERT_TRUE(Pump([&] { return controller.Snapshot().Watts(2) > 500; }));
    // The rule needs two looks: this one finds the load above 500 W, and the one after the clock
    // has moved 2 s finds it held longer than TripSeconds=1.
    controller.EvaluateRules();
    clock.Advance(2000);
    controller.EvaluateRules();
    ASSERT_TRUE(Pump([&] { return controller.Snapshot().confirmedMask == 0b111011; }));
    clock.Advance(2000);
    // A further look after the trip; a notice repeated here would make the list below too long.
    controller.EvaluateRules();

    const std::string file = ReadAll(settingsPath);
    EXPECT_NE(file.find("Tripped=1"), std::string::npos) << file;
    EXPECT_NE(file.find("[Setting]\r\nAutoSet=1\r\n"), std::string::npos) << "kept as it was";
    EXPECT_EQ(notices,
              (std::vector<std::string>{std::string(text::kOutletWord) + "3" + text::kTripNotice}));
    EXPECT_NE(ReadAll(automation->EventLogPath()).find(",3,trip,off,off\r\n"), std::string::npos);
}

TEST_F(ProgramRules, ChangedRulesAreInForceAtOnceAndStoredWithTheLatchesAndTheOtherLines) {
    OpenWith(std::string("[Setting]\r\nAutoSet=1\r\n") + kTripOn3 + "Tripped=1\r\n");
    StripRules rules = automation->Engine().Rules();
    // Rules are indexed from 0, so 3 is outlet 4 and 2 is outlet 3.
    rules[3].timerMinutes = 30;  // outlet 4
    rules[2].trip = TripRule{};  // outlet 3's trip rule removed; its latch stays

    ASSERT_TRUE(automation->ChangeRules(rules));
    EXPECT_EQ(automation->Engine().Rules(), rules);
    const std::string file = ReadAll(settingsPath);
    EXPECT_NE(file.find("[Setting]\r\nAutoSet=1\r\n"), std::string::npos) << file;
    RulesSettings stored;
    std::vector<std::string> problems;
    // Reads the file again independently of the running automation, so rules that are only in
    // memory cannot pass.
    ASSERT_TRUE(ReadRulesFile(FileSettingsStorage(), settingsPath.string(), stored, problems));
    EXPECT_EQ(stored.rules, rules);
    EXPECT_TRUE(stored.tripped[2]);
    EXPECT_TRUE(problems.empty());
}

TEST_F(ProgramRules, RulesThatCannotBeStoredAreInForceAndSaidUnstored) {
    OpenWith(kTripOn3);
    fs::remove_all(dir);  // the settings folder went away
    StripRules rules = automation->Engine().Rules();
    rules[0].timerMinutes = 5;
    // False reports only the failed write: the new rules are in force all the same, as the next
    // check shows.
    EXPECT_FALSE(automation->ChangeRules(rules));
    EXPECT_EQ(automation->Engine().Rules(), rules);
}

TEST_F(ProgramRules, RulesForThisRunOnlyAreInForceAndTheFileIsLeftAlone) {
    OpenWith(kTripOn3);
    const std::string before = ReadAll(settingsPath);
    StripRules rules = automation->Engine().Rules();
    rules[0].timerMinutes = 5;
    automation->UseRules(rules);
    EXPECT_EQ(automation->Engine().Rules(), rules);
    EXPECT_EQ(ReadAll(settingsPath), before);
}

// The history window refreshes when rows are written, and only then.
TEST_F(ProgramRules, EveryChangeTheLogTakesIsToldOnceAfterItsRows) {
    StartDevice();
    int told = 0;
    size_t rowsWhenTold = 0;
    std::ofstream(settingsPath, std::ios::binary) << "";
    // Built here rather than by OpenWith, because the callback must be in place before Open.
    automation = std::make_unique<OutletAutomation>(controller, FileSettingsStorage(), clock);
    automation->OnEventLogged([&] {
        ++told;
        // Counts the rows at the moment of the call, which shows whether they were written before
        // it. The limit of 100 lies well above the 7 rows expected in the end.
        rowsWhenTold = automation->Log()->Newest(100).size();
    });
    automation->Open(settingsPath.string());
    Connect();
    ASSERT_TRUE(Pump([&] { return controller.Snapshot().pendingMask == 0 && told > 0; }));
    EXPECT_EQ(told, 1) << "the connection's one change";
    EXPECT_EQ(rowsWhenTold, 6u) << "nothing was known: a row per outlet, all in before the call";

    controller.OnOutletCommand(2);
    ASSERT_TRUE(Pump([&] { return told == 2; }));
    EXPECT_EQ(rowsWhenTold, 7u);
    controller.EvaluateRules();  // nothing switched: nothing written, nothing told
    EXPECT_EQ(told, 2);
}

}  // namespace
}  // namespace mxt

// The real MXT52.EXE under Wine: its history window and automation window
// opened from the tray menu, an edit of the rules applied by OK landing in
// the settings file and in the rules in force, an invalid entry refused with
// the field named and nothing changed, and the rules of a run that saves
// nothing said to be unsaved.
#include <gtest/gtest.h>

#include "current_test.h"
#include "program_rig.h"
#include "resources/resource.h"
#include "sim_client.h"

namespace mxt::e2e {
namespace {

constexpr int kCom = 5;

constexpr char kMenuHistory[] = MXT_ID_TEXT(ID_MENU_HISTORY);
constexpr char kMenuAutomation[] = MXT_ID_TEXT(ID_MENU_AUTOMATION);
constexpr char kMenuExit[] = MXT_ID_TEXT(ID_MENU_EXIT);
constexpr char kHistoryTitle[] = MXT_HISTORY_TITLE;
constexpr char kAutomationTitle[] = MXT_AUTOMATION_TITLE;
constexpr char kHistoryLog[] = MXT_ID_TEXT(IDC_HISTORY_LOG);
constexpr char kTable[] = MXT_ID_TEXT(IDC_AUTO_TABLE);
constexpr char kGroup[] = MXT_ID_TEXT(IDC_AUTO_GROUP);
constexpr char kSchedules[] = MXT_ID_TEXT(IDC_AUTO_SCHEDULES);
constexpr char kTripSeconds[] = MXT_ID_TEXT(IDC_AUTO_TRIP_SECONDS);
constexpr char kTimerMinutes[] = MXT_ID_TEXT(IDC_AUTO_TIMER_MINUTES);
constexpr char kOk[] = "1";      // IDOK
constexpr char kCancel[] = "2";  // IDCANCEL
constexpr char kDown[] = "40";   // VK_DOWN

class RuleWindowsTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(rig.Ok()) << rig.Error();
        ASSERT_TRUE(rig.Prepare(CurrentTestFolderName())) << rig.Error();
        ASSERT_TRUE(sim.Start({"--link", rig.PortLink(kCom)})) << sim.Error();
    }

    std::vector<std::string> Settings() const {
        return {"[Setting]",      "Run=1",        "Com=" + std::to_string(kCom),
                "AutoSet=0",      "EndMessage=0", "[Outlet2]",
                "TimerMinutes=30"};
    }

    void Open(const char* menu, const char* title) {
        ASSERT_EQ(rig.Drive({"command", kDialogTitle, menu}).exitCode, 0);
        ASSERT_EQ(rig.WaitForWindow(title, 10000).exitCode, 0) << "no window " << title;
    }

    // The automation window open on outlet 2, chosen in the table with the
    // arrow key as a user does.
    void OpenOnOutlet2() {
        Open(kMenuAutomation, kAutomationTitle);
        ASSERT_EQ(rig.Drive({"key", kAutomationTitle, kTable, kDown}).exitCode, 0);
        ASSERT_TRUE(WaitUntil(
            [&] {
                return rig.DriveText({"text", kAutomationTitle, kGroup}) == "コンセント2の規則";
            },
            10000));
    }

    void ExitProgram() {
        ASSERT_EQ(rig.Drive({"command", kDialogTitle, kMenuExit}).exitCode, 0);
        EXPECT_TRUE(rig.WaitProgramExit(15000)) << "the program did not end after Exit";
    }

    ProgramRig rig;
    sim::SimProcess sim;
};

TEST_F(RuleWindowsTest, BothOpenFromTheTrayAndAnEditByOkIsInForceAndInTheFile) {
    rig.WriteSettingsBeside(Settings());
    ASSERT_TRUE(rig.StartProgram());
    ASSERT_EQ(rig.WaitForWindow(kDialogTitle, kStartMs).exitCode, 0);

    Open(kMenuHistory, kHistoryTitle);
    const std::string logLine = rig.DriveText({"text", kHistoryTitle, kHistoryLog});
    EXPECT_NE(logLine.find("MXT52-events.csv"), std::string::npos) << logLine;
    Open(kMenuHistory, kHistoryTitle);  // again: the same window, to the front
    ASSERT_EQ(rig.Drive({"click", kHistoryTitle, kCancel}).exitCode, 0);
    ASSERT_EQ(rig.Drive({"gone", kHistoryTitle, "10000"}).exitCode, 0);

    OpenOnOutlet2();
    EXPECT_EQ(rig.DriveText({"text", kAutomationTitle, kTimerMinutes}), "30");
    // An invalid entry: named in a box, nothing changed.
    const std::string before = ReadFile(rig.SettingsBesidePath());
    ASSERT_EQ(rig.Drive({"set-text", kAutomationTitle, kTimerMinutes, "45"}).exitCode, 0);
    ASSERT_EQ(rig.Drive({"set-text", kAutomationTitle, kTripSeconds, "5"}).exitCode, 0);
    ASSERT_EQ(rig.Drive({"click", kAutomationTitle, kOk}).exitCode, 0);
    const std::string refused = rig.DriveText({"answer", kBoxCaption, "ok", "10000"});
    EXPECT_EQ(refused.rfind("コンセント2の「過電力遮断の W」を入れてください。", 0), 0u) << refused;
    EXPECT_EQ(ReadFile(rig.SettingsBesidePath()), before);

    ASSERT_EQ(rig.Drive({"set-text", kAutomationTitle, kTripSeconds, ""}).exitCode, 0);
    ASSERT_EQ(rig.Drive({"set-text", kAutomationTitle, kSchedules, "on 07:30 mon-fri"}).exitCode,
              0);
    ASSERT_EQ(rig.Drive({"click", kAutomationTitle, kOk}).exitCode, 0);
    ASSERT_EQ(rig.Drive({"gone", kAutomationTitle, "10000"}).exitCode, 0);
    EXPECT_EQ(rig.Drive({"nobox", kBoxCaption, "500"}).exitCode, 0) << "saved: no box";
    const std::string after = ReadFile(rig.SettingsBesidePath());
    const size_t section = after.find("[Outlet2]\r\n");
    ASSERT_NE(section, std::string::npos) << after;
    EXPECT_NE(after.find("\r\nSchedule1=on 07:30 mon-fri\r\n", section), std::string::npos)
        << after;
    EXPECT_NE(after.find("\r\nTimerMinutes=45\r\n", section), std::string::npos) << after;

    // Opened again, it shows the rules in force.
    OpenOnOutlet2();
    EXPECT_EQ(rig.DriveText({"text", kAutomationTitle, kTimerMinutes}), "45");
    EXPECT_EQ(rig.DriveText({"text", kAutomationTitle, kSchedules}), "on 07:30 mon-fri");
    ASSERT_EQ(rig.Drive({"click", kAutomationTitle, kCancel}).exitCode, 0);
    ExitProgram();
}

TEST_F(RuleWindowsTest, ARunThatSavesNothingSaysTheRulesWereNotSaved) {
    rig.WriteSettingsBeside(Settings());
    const std::string before = ReadFile(rig.SettingsBesidePath());
    // Held at start: this run is on the defaults and saves nothing over the
    // file (a box says so first).
    std::string unreadable;
    ASSERT_TRUE(rig.StartWithSettingsHeld(8000, kStartMs, unreadable));
    EXPECT_NE(unreadable.find("このファイルには保存しません"), std::string::npos) << unreadable;

    Open(kMenuAutomation, kAutomationTitle);
    ASSERT_EQ(rig.Drive({"set-text", kAutomationTitle, kTimerMinutes, "20"}).exitCode, 0);
    ASSERT_EQ(rig.Drive({"click", kAutomationTitle, kOk}).exitCode, 0);
    const std::string told = rig.DriveText({"answer", kBoxCaption, "ok", "10000"});
    EXPECT_EQ(
        told.rfind("自動化の規則は今回の実行中は有効ですが、設定ファイルに保存できませんでした。",
                   0),
        0u)
        << told;
    ASSERT_EQ(rig.Drive({"gone", kAutomationTitle, "10000"}).exitCode, 0);
    Open(kMenuAutomation, kAutomationTitle);
    EXPECT_EQ(rig.DriveText({"text", kAutomationTitle, kTimerMinutes}), "20") << "in force";
    ASSERT_EQ(rig.Drive({"click", kAutomationTitle, kCancel}).exitCode, 0);
    ExitProgram();
    EXPECT_EQ(ReadFile(rig.SettingsBesidePath()), before) << "byte for byte as the user left it";
}

}  // namespace
}  // namespace mxt::e2e

// The real MXT52.EXE under Wine against the device simulator, operated from
// outside as a user and Windows would: what reaches the wire (the simulator's
// log), what the dialog shows, and what the settings file holds.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <future>
#include <thread>

#include "mxt52_version.h"
#include "current_test.h"
#include "program_rig.h"
#include "resources/resource.h"
#include "sim_client.h"

namespace mxt::e2e {
namespace {

using namespace std::chrono_literals;

constexpr int kCom = 5;
constexpr int kOtherCom = 6;

// Command and control numbers of the program.
constexpr char kMenuSettings[] = MXT_ID_TEXT(ID_MENU_SETTINGS);
// Kept as text, not numbers, because the driver takes its arguments as strings.
constexpr char kMenuOutlet1[] = MXT_ID_TEXT(ID_MENU_OUTLET1);
constexpr char kMenuOutlet3[] = MXT_ID_TEXT(ID_MENU_OUTLET3);
constexpr char kMenuAbout[] = MXT_ID_TEXT(ID_MENU_ABOUT);
constexpr char kMenuExit[] = MXT_ID_TEXT(ID_MENU_EXIT);
constexpr char kMenuEnergy[] = MXT_ID_TEXT(ID_MENU_ENERGY);
constexpr char kEnergyTitle[] = MXT_ENERGY_TITLE;
constexpr char kEnergyLogLine[] = MXT_ID_TEXT(IDC_ENERGY_LOG);
constexpr char kButtonClose[] = MXT_ID_TEXT(IDC_BUTTON_CLOSE);
constexpr char kButtonConnect[] = MXT_ID_TEXT(IDC_BUTTON_CONNECT);
constexpr char kButtonDisconnect[] = MXT_ID_TEXT(IDC_BUTTON_DISCONNECT);
constexpr char kComboCom[] = MXT_ID_TEXT(IDC_COMBO_COM);
constexpr char kEditAlarmWatts[] = MXT_ID_TEXT(IDC_EDIT_ALARM_WATTS);
constexpr char kPowerOutlet2[] = MXT_ID_TEXT(IDC_POWER2);

// The warning when the switch-off was not confirmed (its first line).
constexpr char kUnconfirmed[] = "MXT-52のコンセントがOFFになったことを確認できませんでした。";

// Colours in the text form the driver's "pixel" command returns, with red in the low byte as in a
// Windows COLORREF. Green marks the button of the current link state: Disconnect while there is no
// connection, Connect while there is one.
constexpr char kGreen[] = "0x00ff00";
constexpr char kRed[] = "0x0000ff";

// The settings file as a test wants it. Lines gives the text to start with and SavedText the text
// to expect afterwards, so one object serves both sides, and a changed copy describes what the
// program should have written.
struct Settings {
    // False leaves the key out altogether rather than writing Run=0; that is how a test produces a
    // first start, on which the dialog is shown.
    bool run = true;
    int com = kCom;
    int autoSet = 0;
    int endMessage = 0;
    // Index 0 is outlet 1. On the wire outlet n is bit n-1 of a mask sent as two hexadecimal
    // digits: {1, 0, 1, 0, 0, 0} is 1 + 4, "SC05", and {0, 0, 0, 0, 1, 0} is 16, "SC10".
    std::array<int, 6> outlets{};
    int alarmOn = 0;
    int alarmWatts = 800;
    // Yen for 1000 Wh.
    int unitPrice = 27;

    // The order of the keys matters, because the tests compare the saved file as a whole text: a
    // key moved here makes those comparisons fail even when its value is right. The lines carry no
    // line ends.
    std::vector<std::string> Lines() const {
        std::vector<std::string> lines{"[Setting]"};
        if (run) {
            lines.push_back("Run=1");
        }
        lines.push_back("Com=" + std::to_string(com));
        lines.push_back("AutoSet=" + std::to_string(autoSet));
        lines.push_back("EndMessage=" + std::to_string(endMessage));
        for (int i = 0; i < 6; ++i) {
            lines.push_back("Ac" + std::to_string(i + 1) + "=" + std::to_string(outlets[i]));
        }
        lines.push_back("LevelChck=" + std::to_string(alarmOn));
        lines.push_back("LevelEdit=" + std::to_string(alarmWatts));
        lines.push_back("ValueEdit=" + std::to_string(unitPrice));
        return lines;
    }

    // The file exactly as the program writes it.
    std::string SavedText() const {
        // Works on a copy with Run switched on, because a file saved by the program holds Run=1.
        // This puts the key directly below the section header; a test whose file began without the
        // key has to build its own expected text, as the key then lands at the end.
        Settings saved = *this;
        saved.run = true;
        std::string text;
        for (const std::string& line : saved.Lines()) {
            text += line + "\r\n";
        }
        return text;
    }
};

class ProgramTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(rig.Ok()) << rig.Error();
        ASSERT_TRUE(rig.Prepare(CurrentTestFolderName())) << rig.Error();
    }

    // Adds the link for kCom to whatever arguments the test gives, so the program finds the
    // simulator as COM5. The helper returns void because the ASSERT_ macros leave the function
    // with a plain return.
    void StartSim(std::vector<std::string> args = {}) {
        args.push_back("--link");
        args.push_back(rig.PortLink(kCom));
        ASSERT_TRUE(sim.Start(args)) << sim.Error();
    }

    void Start(const Settings& settings) {
        rig.WriteSettingsBeside(settings.Lines());
        ASSERT_TRUE(rig.StartProgram());
        const RunResult shown = rig.WaitForWindow(kDialogTitle, kStartMs);
        ASSERT_EQ(shown.exitCode, 0) << "the dialog never appeared; the driver said \"" << shown.out
                                     << "\", the program " << rig.ProgramState();
    }

    // Waits until the simulator received `line` at index `from` or later;
    // returns its index, or -1.
    int WaitForLine(const std::string& line, size_t from = 0, int timeoutMs = 10000) {
        // Stays -1 when the time runs out. Callers use this: in a check such as "index > earlier
        // index" a missing line fails just as a line in the wrong place does.
        int found = -1;
        WaitUntil(
            [&] {
                // Reads the log afresh on each poll and takes the first match. `from` is
                // inclusive, so a line equal to the one at that index would match itself; callers
                // pass the index of a different line, or the number of lines so far to look only
                // at new ones. A -1 cast to size_t lies beyond any log and finds nothing.
                const std::vector<std::string> lines = sim.ReceivedLines();
                for (size_t i = from; i < lines.size(); ++i) {
                    if (lines[i] == line) {
                        found = static_cast<int>(i);
                        return true;
                    }
                }
                return false;
            },
            timeoutMs);
        return found;
    }

    // "1 x y w h" from the driver: is the dialog visible?
    bool WaitVisible(bool visible, int timeoutMs = 10000) {
        return WaitUntil(
            [&] {
                const std::string state = rig.DriveText({"wait", kDialogTitle, "2000"});
                // An empty reply satisfies neither wish, so a driver call that gave no text is
                // tried again instead of being taken for a hidden dialog.
                return !state.empty() && (state[0] == '1') == visible;
            },
            timeoutMs);
    }

    bool WaitText(const std::string& id, const std::string& expected, int timeoutMs = 10000) {
        return WaitUntil(
            [&] {
                return rig.DriveText({"text", kDialogTitle, id}) == expected;
            },
            timeoutMs);
    }

    std::string Pixel(const std::string& id) {
        return rig.DriveText({"pixel", kDialogTitle, id, "3", "3"});
    }
    // A colour the control is to show: a window just shown (or a state just
    // changed) may not have been painted yet on a loaded machine.
    bool WaitPixel(const std::string& id, const std::string& colour, int timeoutMs = 5000) {
        return WaitUntil([&] { return Pixel(id) == colour; }, timeoutMs);
    }

    // Sends the menu command straight to the dialog without opening the tray menu. It does not
    // wait for the effect, so a test has to poll for that itself.
    void Command(const char* id) {
        ASSERT_EQ(rig.Drive({"command", kDialogTitle, id}).exitCode, 0);
    }
    void Click(const char* id) { ASSERT_EQ(rig.Drive({"click", kDialogTitle, id}).exitCode, 0); }

    // Chooses "COMn" in the port picker, as the user does.
    void ChoosePort(int com) {
        ASSERT_TRUE(rig.ChooseComboItem(kDialogTitle, kComboCom, "COM" + std::to_string(com)))
            << "COM" << com << " is not in the picker";
    }

    // The longest the window takes to answer during the next `ms`, measured
    // from outside while the test goes on.
    std::future<int> MeasureLatency(int ms) {
        // The async policy starts a thread at once; a deferred call would begin measuring only at
        // get(), when the interesting time is over. The future's destructor waits for the thread,
        // so the captured fixture outlives it even if the test returns early.
        return std::async(std::launch::async, [this, ms] {
            const std::string out = rig.DriveText({"latency", kDialogTitle, std::to_string(ms)});
            // No reply and "no answer" both become a figure far above any limit, so an upper bound
            // fails instead of std::stoi throwing.
            return out.empty() || out == "no answer" ? 1000000 : std::stoi(out);
        });
    }

    // Exit from the tray menu: the program must be gone within a few seconds.
    void ExitProgram() {
        // Returns once the program is gone or 15 s have passed. Tests that read the settings file
        // or look for the final SC00 do so afterwards, when nothing more can be written or sent.
        Command(kMenuExit);
        EXPECT_TRUE(rig.WaitProgramExit(15000)) << "the program did not end after Exit";
    }

    // Declared before the simulator, so it is destroyed after it.
    ProgramRig rig;
    sim::SimProcess sim;
};

TEST_F(ProgramTest, FirstStartShowsTheWindowAndConnectsOnlyWhenClosed) {
    StartSim();
    Settings settings;
    settings.run = false;
    Start(settings);
    ASSERT_TRUE(WaitVisible(true));
    std::this_thread::sleep_for(1500ms);
    EXPECT_TRUE(sim.ReceivedLines().empty()) << "no traffic before the user asks";
    EXPECT_TRUE(WaitPixel(kButtonDisconnect, kGreen)) << Pixel(kButtonDisconnect);
    EXPECT_NE(Pixel(kButtonConnect), kGreen);

    Click(kButtonClose);
    const int who = WaitForLine("WHO?");
    ASSERT_GE(who, 0);
    // EON right after (waited for: the simulator may not have logged it yet).
    EXPECT_EQ(WaitForLine("EON", static_cast<size_t>(who)), who + 1);
    // A manual connection sends the commanded states, so the menu describes
    // the device from then on; then polling starts with outlet 1.
    const int set = WaitForLine("SC00", static_cast<size_t>(who));
    EXPECT_GT(set, who);
    EXPECT_GT(WaitForLine("RC1", static_cast<size_t>(set)), set);
    EXPECT_TRUE(WaitVisible(false));

    ExitProgram();
    // The file had no "Run": the key joins the end of its section, every
    // other line stays where it was.
    std::string expected;
    for (const std::string& line : settings.Lines()) {
        expected += line + "\r\n";
    }
    EXPECT_EQ(ReadFile(rig.SettingsBesidePath()), expected + "Run=1\r\n");
}

TEST_F(ProgramTest, LaterStartHidesRestoresTheOutletsAndPollsInTurn) {
    StartSim();
    Settings settings;
    settings.autoSet = 1;
    settings.outlets = {1, 0, 1, 0, 0, 0};
    Start(settings);
    // Nine lines are the three of the connection, WHO?, EON and the restored mask, and one full
    // round of six reads.
    ASSERT_TRUE(sim.WaitForLines(9, 15000));
    const std::vector<std::string> lines = sim.ReceivedLines();
    const std::vector<std::string> expected{"WHO?", "EON", "SC05", "RC1", "RC2",
                                            "RC3",  "RC4", "RC5",  "RC6"};
    EXPECT_EQ(std::vector<std::string>(lines.begin(), lines.begin() + 9), expected);
    EXPECT_TRUE(WaitVisible(false, 2000));

    // One read about every 200 ms.
    const std::vector<sim::LogLine> log = sim.ReadLog();
    // Entry 3 is RC1 and entry 8 is RC6, five intervals apart. At 200 ms each the span is 1000 ms;
    // the limits let it lie between 950 and 2000 ms. Averaging keeps one late read from failing
    // the test.
    const double span = log.at(8).ms - log.at(3).ms;
    EXPECT_GT(span / 5, 190.0);
    EXPECT_LT(span / 5, 400.0);
    ExitProgram();
}

TEST_F(ProgramTest, OutletCommandsSendTheMaskAndExitSavesThenSwitchesOff) {
    StartSim();
    Settings settings;
    settings.outlets = {1, 0, 0, 0, 0, 0};  // not restored: the option is off
    Start(settings);
    const int start = WaitForLine("SC00");
    ASSERT_GE(start, 0) << "restore off: all six start off";

    Command(kMenuOutlet3);
    // Each command carries the state of all six outlets, not just the one changed: outlet 3 alone
    // is 4, and adding outlet 1 afterwards gives 5. A program that sent only the change would send
    // SC01 the second time.
    const int third = WaitForLine("SC04", static_cast<size_t>(start));
    ASSERT_GT(third, start);
    Command(kMenuOutlet1);
    const int first = WaitForLine("SC05", static_cast<size_t>(third));
    ASSERT_GT(first, third);

    ExitProgram();
    // One second is enough because the program has already ended; the wait only covers the
    // simulator's logging.
    EXPECT_GT(WaitForLine("SC00", static_cast<size_t>(first), 1000), first)
        << "Exit must switch every outlet off";
    // The file must hold the outlets as they were, not the zeros sent last. This pins the order
    // inside Exit: save first, switch off second.
    Settings saved = settings;
    saved.outlets = {1, 0, 1, 0, 0, 0};  // the states in force before the exit
    EXPECT_EQ(ReadFile(rig.SettingsBesidePath()), saved.SavedText());
}

TEST_F(ProgramTest, ExitSwitchesOffEvenWithAReadInFlight) {
    // Each answer is held back by 400 ms, about twice the normal polling interval, so a read is
    // likely to be open whenever Exit arrives.
    StartSim({"--fault", "slow", "--delay", "400"});
    Settings settings;
    settings.autoSet = 1;
    settings.outlets = {0, 1, 0, 0, 0, 0};
    Start(settings);
    ASSERT_GE(WaitForLine("SC02", 0, 15000), 0);
    const int read = WaitForLine("RC2", 0, 15000);
    ASSERT_GE(read, 0);
    ExitProgram();  // posted while a slow read is being answered
    EXPECT_GT(WaitForLine("SC00", static_cast<size_t>(read), 1000), read);
    // The log shows that the command arrived; the simulator's own state shows that it took effect.
    EXPECT_NE(sim.Command("state").find("outlets=000000"), std::string::npos)
        << sim.Command("state");
}

TEST_F(ProgramTest, DisconnectSwitchesOffBeforeClosingAndConnectSendsTheStates) {
    StartSim();
    Settings settings;
    settings.autoSet = 1;
    settings.outlets = {0, 1, 0, 0, 0, 0};
    Start(settings);
    const int start = WaitForLine("SC02");
    ASSERT_GE(start, 0);
    ASSERT_GE(WaitForLine("RC1", static_cast<size_t>(start)), 0);

    Click(kButtonDisconnect);
    const int off = WaitForLine("SC00", static_cast<size_t>(start));
    ASSERT_GT(off, start);
    std::this_thread::sleep_for(1500ms);
    const size_t afterDisconnect = sim.ReceivedLines().size();
    std::this_thread::sleep_for(1000ms);
    EXPECT_EQ(sim.ReceivedLines().size(), afterDisconnect) << "no polling once disconnected";

    Command(kMenuSettings);
    ASSERT_TRUE(WaitVisible(true));
    EXPECT_TRUE(WaitPixel(kButtonDisconnect, kGreen)) << Pixel(kButtonDisconnect);

    Click(kButtonConnect);
    const int who = WaitForLine("WHO?", afterDisconnect);
    ASSERT_GE(who, 0);
    EXPECT_GT(WaitForLine("SC00", static_cast<size_t>(who)), who);
    EXPECT_GT(WaitForLine("RC1", static_cast<size_t>(who)), who);
    EXPECT_TRUE(WaitPixel(kButtonConnect, kGreen)) << Pixel(kButtonConnect);
    ExitProgram();
}

struct FailedStart {
    // Becomes the last part of the test's name, so it must be unique in its table and hold only
    // characters GoogleTest accepts there.
    const char* name;
    std::vector<std::string> simArgs;  // empty: no simulator behind the port
    int com;
    const char* message;
};

class FailedStartTest : public ProgramTest, public ::testing::WithParamInterface<FailedStart> {};

TEST_P(FailedStartTest, TellsTheUserAndStaysVisible) {
    const FailedStart& c = GetParam();
    if (!c.simArgs.empty()) {
        StartSim(c.simArgs);
    }
    std::filesystem::remove_all(rig.PortLink(c.com));
    if (!c.simArgs.empty()) {
        std::filesystem::create_symlink(sim.PtyPath(), rig.PortLink(c.com));
    } else {
        // Something that exists but is no serial device: the open fails.
        // (A missing target would make Wine fall back to /dev/ttyS<n-1>.)
        std::filesystem::create_directory(rig.PortLink(c.com));
    }
    Settings settings;
    settings.com = c.com;
    rig.WriteSettingsBeside(settings.Lines());
    ASSERT_TRUE(rig.StartProgram());
    EXPECT_EQ(rig.DriveText({"answer", kBoxCaption, "ok", std::to_string(kStartMs)},
                            kStartMs + kDriverGraceMs),
              c.message);
    EXPECT_TRUE(WaitVisible(true));
    EXPECT_TRUE(WaitPixel(kButtonDisconnect, kGreen)) << Pixel(kButtonDisconnect);
    ExitProgram();
    std::filesystem::remove_all(rig.PortLink(c.com));
}

INSTANTIATE_TEST_SUITE_P(
    Cases, FailedStartTest,
    ::testing::Values(
        FailedStart{"WrongIdentity", {"--fault", "wrong-id"}, kCom, "MXT-52が接続されていません。"},
        FailedStart{"SilentDevice", {"--fault", "silent"}, kCom, "MXT-52が接続されていません。"},
        FailedStart{"NothingBehindThePort", {}, 4, "COM4がオープンできません。"}),
    [](const ::testing::TestParamInfo<FailedStart>& info) { return info.param.name; });

TEST_F(ProgramTest, ReadingsShowWattsCostAndTheAlarmColour) {
    StartSim({"--load", "3=200"});
    Settings settings;
    settings.autoSet = 1;
    settings.outlets = {0, 0, 1, 0, 0, 0};
    settings.alarmOn = 1;
    // Below the 784 W that the load gives, so the alarm colour must appear.
    settings.alarmWatts = 500;
    Start(settings);
    Command(kMenuSettings);
    ASSERT_TRUE(WaitVisible(true));
    // Level 200: 200 * 1000 / 255 = 784 W; 200 * 27 * 10 / 255 = 211 tenths of a yen.
    EXPECT_TRUE(WaitText(MXT_ID_TEXT(IDC_POWER3), "784"));
    EXPECT_TRUE(WaitText(MXT_ID_TEXT(IDC_COST3), "21.1"));
    EXPECT_TRUE(WaitText(MXT_ID_TEXT(IDC_POWER1), "0"));
    EXPECT_EQ(rig.DriveText({"text", kDialogTitle, MXT_ID_TEXT(IDC_COST1)}), "0.0");
    // Read off the screen: on a loaded machine the repaint may take a moment.
    EXPECT_TRUE(WaitUntil([&] { return Pixel(MXT_ID_TEXT(IDC_POWER3)) == kRed; }, 5000))
        << Pixel(MXT_ID_TEXT(IDC_POWER3));
    EXPECT_NE(Pixel(MXT_ID_TEXT(IDC_POWER1)), kRed);

    // A threshold above the reading clears the red at the outlet's next read;
    // a text that is no number changes nothing.
    ASSERT_EQ(rig.Drive({"set-text", kDialogTitle, kEditAlarmWatts, "1000"}).exitCode, 0);
    ASSERT_EQ(rig.Drive({"set-text", kDialogTitle, kEditAlarmWatts, "12a"}).exitCode, 0);
    // A full round of six reads takes about 1.2 s, so by now outlet 3 has been read again under
    // the new threshold.
    std::this_thread::sleep_for(2500ms);
    EXPECT_NE(Pixel(MXT_ID_TEXT(IDC_POWER3)), kRed);
    ExitProgram();
    Settings saved = settings;
    // The rejected "12a" must leave 1000 in force; neither the old 500 nor a parsed 12 may reach
    // the file.
    saved.alarmWatts = 1000;
    saved.outlets = {0, 0, 1, 0, 0, 0};
    EXPECT_EQ(ReadFile(rig.SettingsBesidePath()), saved.SavedText());
}

// One way for the Windows session to end, followed by what must come of it. The last two fields
// are separate because the outlets and the program do not share one fate: after "cancel" the
// program ends but the strip stays on.
struct EndSessionCase {
    const char* name;
    const char* windowsVersion;  // "winxp": code 5, asks; "win10": code 6, does not
    int endMessage;
    int sessionEnds;     // WM_ENDSESSION's wParam
    const char* answer;  // "ok", "cancel" or nullptr: no question expected
    bool switchedOff;
    bool programEnds;
};

class EndSessionTest : public ProgramTest, public ::testing::WithParamInterface<EndSessionCase> {};

TEST_P(EndSessionTest, FollowsTheOptionAndTheAnswer) {
    const EndSessionCase& c = GetParam();
    // Set before the program starts, since the version decides whether it asks.
    ASSERT_TRUE(rig.SetWindowsVersion(c.windowsVersion));
    StartSim();
    Settings settings;
    settings.autoSet = 1;
    settings.endMessage = c.endMessage;
    settings.outlets = {0, 0, 0, 0, 1, 0};
    Start(settings);
    const int start = WaitForLine("SC10");
    ASSERT_GE(start, 0);
    // Make the file on disk differ from what the program would write.
    Settings marked = settings;
    // The price serves as a marker. 27 in the file afterwards means the program wrote it; 99 means
    // it left the file alone.
    marked.unitPrice = 99;
    rig.WriteSettingsBeside(marked.Lines());

    // Message 22 is WM_ENDSESSION, with the case's sessionEnds as its wParam. It is posted, so the
    // driver returns while a question may still be open.
    ASSERT_EQ(rig.Drive({"post", kDialogTitle, "22", std::to_string(c.sessionEnds), "1"}).exitCode,
              0);
    if (c.answer != nullptr) {
        EXPECT_EQ(rig.DriveText({"answer", kBoxCaption, c.answer, "10000"}),
                  "ＭＸＴ－５２のコンセントをＯＦＦにしますか？");
    } else {
        EXPECT_EQ(rig.Drive({"nobox", kBoxCaption, "1500"}).exitCode, 0);
    }
    // Where the program must stay, the wait has to run out to pass, so it gets only 1.5 s. The
    // search for SC00 below shortens its limit for the same reason.
    EXPECT_EQ(rig.WaitProgramExit(c.programEnds ? 15000 : 1500), c.programEnds);
    EXPECT_EQ(WaitForLine("SC00", static_cast<size_t>(start), c.switchedOff ? 5000 : 1000) > start,
              c.switchedOff);
    const std::string saved = ReadFile(rig.SettingsBesidePath());
    // Depends on sessionEnds alone: with the option off the program neither switches off nor ends,
    // yet the file is still written.
    if (c.sessionEnds != 0) {
        EXPECT_EQ(saved, settings.SavedText()) << "saved before anything is switched off";
    } else {
        EXPECT_EQ(saved, marked.SavedText()) << "a session that goes on: nothing";
    }
}

// Between them the cases change one condition at a time from AskedOk: the answer, the Windows
// version, the option, and whether the session really ends. On version six the missing question
// does not mean no switch-off; the option alone decides.
INSTANTIATE_TEST_SUITE_P(
    Cases, EndSessionTest,
    ::testing::Values(EndSessionCase{"AskedOk", "winxp", 1, 1, "ok", true, true},
                      EndSessionCase{"AskedCancel", "winxp", 1, 1, "cancel", false, true},
                      EndSessionCase{"VersionSixNoQuestion", "win10", 1, 1, nullptr, true, true},
                      EndSessionCase{"OptionOff", "winxp", 0, 1, nullptr, false, false},
                      EndSessionCase{"SessionGoesOn", "winxp", 1, 0, nullptr, false, false}),
    [](const ::testing::TestParamInfo<EndSessionCase>& info) { return info.param.name; });

// The energy ledger fed by the program: its window from the menu names the
// log beside the settings file, and Exit leaves the hour's rows in it.
TEST_F(ProgramTest, TheReadingsEnergyReachesTheLogBesideTheSettingsAtExit) {
    StartSim({"--load", "3=200"});  // 784 W
    Settings settings;
    settings.autoSet = 1;
    settings.outlets = {0, 0, 1, 0, 0, 0};
    const auto started = std::chrono::steady_clock::now();
    Start(settings);
    ASSERT_GE(WaitForLine("RC3"), 0) << "no reading of outlet 3";
    const auto firstReading = std::chrono::steady_clock::now();

    Command(kMenuEnergy);
    ASSERT_EQ(rig.WaitForWindow(kEnergyTitle, 10000).exitCode, 0) << "no energy window";
    const std::string logLine = rig.DriveText({"text", kEnergyTitle, kEnergyLogLine});
    EXPECT_EQ(logLine.rfind("記録ファイル: ", 0), 0u) << logLine;
    EXPECT_EQ(logLine.substr(logLine.size() - std::string("\\MXT52-energy.csv").size()),
              "\\MXT52-energy.csv")
        << logLine;

    std::this_thread::sleep_for(4s);
    ExitProgram();
    const double seconds =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
    const double readSeconds =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - firstReading).count();

    const std::string folder = rig.SettingsBesidePath().substr(
        0, rig.SettingsBesidePath().size() - std::string("MXT52.ini").size());
    const std::string log = ReadFile(folder + "MXT52-energy.csv");
    ASSERT_EQ(log.rfind("\xEF\xBB\xBF日時,コンセント,電力量(Wh),料金(円)\r\n", 0), 0u) << log;
    // Outlet 3's Wh over every row (the test may have crossed an hour).
    double wh = 0.0;
    double yen = 0.0;
    int rows = 0;
    size_t at = log.find('\n') + 1;
    while (at < log.size()) {
        const size_t end = log.find("\r\n", at);
        ASSERT_NE(end, std::string::npos) << "every row ends in CR LF";
        const std::string row = log.substr(at, end - at);
        at = end + 2;
        ++rows;
        const size_t outlet = row.find(',');
        if (row.substr(outlet + 1, 2) == "3,") {
            const size_t whAt = outlet + 3;
            const size_t yenAt = row.find(',', whAt) + 1;
            wh += std::stod(row.substr(whAt, yenAt - 1 - whAt));
            yen += std::stod(row.substr(yenAt));
        }
    }
    EXPECT_EQ(rows % 6, 0) << "six outlets an hour:\n" << log;
    // 784 W from about the first reading to Exit.
    EXPECT_GT(wh, 784.0 * (readSeconds - 3.0) / 3600.0) << log;
    EXPECT_LT(wh, 784.0 * seconds / 3600.0) << log;
    EXPECT_NEAR(yen, wh * 27 / 1000, 0.002);
    EXPECT_FALSE(std::filesystem::exists(folder + "MXT52-energy.pending"));
}

TEST_F(ProgramTest, VersionSixChangesTheOptionCaption) {
    ASSERT_TRUE(rig.SetWindowsVersion("win10"));
    StartSim();
    Settings settings;
    settings.run = false;
    Start(settings);
    EXPECT_TRUE(WaitText(MXT_ID_TEXT(IDC_CHECK_END_MESSAGE), "OS終了後に電源を切る(&S)"));
    ExitProgram();

    // The program has ended by now, so the change meets no running copy. The second Start also
    // writes the file without Run again, giving both halves the same first start on one simulator.
    ASSERT_TRUE(rig.SetWindowsVersion("winxp"));
    Start(settings);
    EXPECT_TRUE(
        WaitText(MXT_ID_TEXT(IDC_CHECK_END_MESSAGE), "OS終了後に電源を切るか問い合わせる(&S)"));
    ExitProgram();
}

TEST_F(ProgramTest, ASecondCopyEndsSilently) {
    StartSim();
    Settings settings;
    Start(settings);
    // A read proves that the first copy is connected and polling before the second one appears.
    ASSERT_GE(WaitForLine("RC1"), 0);
    ChildProcess second;
    ASSERT_TRUE(rig.StartSecondCopy(second));
    EXPECT_TRUE(second.WaitExit(kStartMs)) << "the second copy must end by itself";
    EXPECT_EQ(rig.Drive({"nobox", kBoxCaption, "500"}).exitCode, 0);
    EXPECT_TRUE(rig.ProgramRunning());
    // The count is taken after the second copy has ended, so the two further lines can only come
    // from the first.
    const size_t before = sim.ReceivedLines().size();
    EXPECT_TRUE(sim.WaitForLines(before + 2, 3000)) << "the first copy keeps polling";
    ExitProgram();
}

TEST_F(ProgramTest, AboutBoxShowsTheVersionOnceEachTime) {
    StartSim();
    Settings settings;
    Start(settings);
    for (int round = 0; round < 2; ++round) {
        Command(kMenuAbout);
        ASSERT_EQ(rig.WaitForWindow(kAboutTitle, 10000).exitCode, 0);
        EXPECT_EQ(rig.DriveText({"text", kAboutTitle, MXT_ID_TEXT(IDC_STATIC_PRODUCT)}),
                  "MXT-52 Controller Ver" MXT_VERSION_TEXT);
        EXPECT_EQ(rig.DriveText({"text", kAboutTitle, MXT_ID_TEXT(IDC_STATIC_LIBRARY_VERSION)})
                      .rfind("Quillon.DLL Ver", 0),
                  0u);
        ASSERT_EQ(rig.Drive({"click", kAboutTitle, MXT_ID_TEXT(IDC_VERSION_CLOSE)}).exitCode, 0);
        ASSERT_EQ(rig.Drive({"gone", kAboutTitle, "5000"}).exitCode, 0);
    }
    ExitProgram();
}

TEST_F(ProgramTest, ExitWhileTheAboutBoxIsOpenEndsTheProgram) {
    StartSim();
    Settings settings;
    settings.autoSet = 1;
    settings.outlets = {1, 0, 0, 0, 0, 0};
    Start(settings);
    const int start = WaitForLine("SC01");
    ASSERT_GE(start, 0);
    Command(kMenuAbout);
    ASSERT_EQ(rig.WaitForWindow(kAboutTitle, 10000).exitCode, 0);
    ExitProgram();  // from the tray menu, the About box still open
    EXPECT_GT(WaitForLine("SC00", static_cast<size_t>(start), 1000), start);
}

TEST_F(ProgramTest, EnterAndEscapeDoNotCloseTheDialog) {
    StartSim();
    Settings settings;
    settings.run = false;
    Start(settings);
    ASSERT_TRUE(WaitVisible(true));
    // 13 and 27 are the key codes of Enter and Escape, which a Windows dialog by default treats as
    // OK and Cancel.
    ASSERT_EQ(rig.Drive({"key", kDialogTitle, kEditAlarmWatts, "13"}).exitCode, 0);
    ASSERT_EQ(rig.Drive({"key", kDialogTitle, kEditAlarmWatts, "27"}).exitCode, 0);
    std::this_thread::sleep_for(1000ms);
    EXPECT_TRUE(rig.ProgramRunning());
    EXPECT_TRUE(WaitVisible(true, 2000));
    ExitProgram();
}

TEST_F(ProgramTest, ButtonPressesOnTheTrayIconOpenTheMenu) {
    StartSim();
    Settings settings;
    Start(settings);
    ASSERT_TRUE(WaitVisible(false));
    struct Case {
        const char* mouseMessage;
        bool opens;
    };
    // Windows mouse messages: 513 and 516 are the left and right button going down, 514 and 517
    // the releases, 515 a left double click and 512 a move. Opening on a release as well would
    // bring the menu up twice for one click.
    const Case cases[] = {{"513", true},  {"516", true},  {"514", false},
                          {"517", false}, {"515", false}, {"512", false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.mouseMessage);
        ASSERT_EQ(rig.Drive({"tray", kDialogTitle, c.mouseMessage}).exitCode, 0);
        // The driver ends with 0 when a menu appeared and with 1 when none did, so both outcomes
        // are checked positively. Where none may appear, 0.8 s of waiting has to do.
        EXPECT_EQ(rig.Drive({"popup", c.opens ? "5000" : "800"}).exitCode, c.opens ? 0 : 1);
        std::this_thread::sleep_for(300ms);
    }
    ExitProgram();
}

TEST_F(ProgramTest, PortChangeToAnotherDeviceSwitchesTheStripOffAndTheOldPortReconnects) {
    StartSim();
    sim::SimProcess other;
    std::filesystem::remove_all(rig.PortLink(kOtherCom));
    // Answers the identity question with another name, so the port opens but the device is
    // refused.
    ASSERT_TRUE(other.Start({"--identity", "MODEM", "--link", rig.PortLink(kOtherCom)}))
        << other.Error();
    Settings settings;
    settings.autoSet = 1;
    settings.outlets = {1, 0, 1, 0, 0, 0};
    Start(settings);
    ASSERT_GE(WaitForLine("SC05"), 0);
    ASSERT_GE(WaitForLine("RC1"), 0);
    Command(kMenuSettings);
    ASSERT_TRUE(WaitVisible(true));

    ChoosePort(kOtherCom);
    EXPECT_EQ(rig.DriveText({"answer", kBoxCaption, "ok", "10000"}),
              "MXT-52が接続されていません。");
    // Leaving a port counts as a disconnect for the strip behind it: it must be off although the
    // new port turned out to be unusable.
    EXPECT_NE(sim.Command("state").find("outlets=000000"), std::string::npos)
        << "the first strip was left on";
    EXPECT_TRUE(WaitUntil([&] { return Pixel(kButtonDisconnect) == kGreen; }, 5000));
    const size_t firstLines = sim.ReceivedLines().size();
    std::this_thread::sleep_for(1500ms);
    EXPECT_EQ(sim.ReceivedLines().size(), firstLines) << "the first strip is still polled";
    // A single WHO? also rules out EON, which the program sends only after the right identity.
    EXPECT_EQ(other.ReceivedLines(), std::vector<std::string>{"WHO?"})
        << "a device that is no MXT-52 is never polled nor switched";

    ChoosePort(kCom);
    const int who = WaitForLine("WHO?", firstLines);
    ASSERT_GE(who, 0) << "choosing the old port again must really reconnect";
    // SC00 and not the SC05 of the start, since the change of port switched everything off.
    EXPECT_GT(WaitForLine("SC00", static_cast<size_t>(who)), who);
    EXPECT_GT(WaitForLine("RC1", static_cast<size_t>(who)), who);
    EXPECT_TRUE(WaitUntil([&] { return Pixel(kButtonConnect) == kGreen; }, 5000));
    // Counted before Exit, so that the SC00 of the reconnection above cannot pass for the one Exit
    // must send. Exit sends it even though the outlets are already off.
    const size_t beforeExit = sim.ReceivedLines().size();
    ExitProgram();
    EXPECT_GE(WaitForLine("SC00", beforeExit, 2000), 0) << "Exit reaches the strip in use";
    EXPECT_EQ(other.ReceivedLines(), std::vector<std::string>{"WHO?"});
}

TEST_F(ProgramTest, ExitWithASilentStripWarnsAndRetrySwitchesOffOnceItAnswers) {
    StartSim();
    Settings settings;
    settings.autoSet = 1;
    settings.outlets = {0, 1, 0, 0, 0, 0};
    Start(settings);
    const int start = WaitForLine("SC02");
    ASSERT_GE(start, 0);
    // Silenced only after the outlets were restored, so the program believes in a working link
    // when Exit comes.
    ASSERT_TRUE(sim.Ok("fault silent"));
    // Started before Exit, so that its 6 s cover the time in which the program waits for the
    // strip. get() further down blocks until the measurement is over.
    auto latency = MeasureLatency(6000);
    Command(kMenuExit);
    // Reads the box without answering it; it has to be still open for the "retry" that follows
    // once the strip answers again.
    const std::string warning = rig.DriveText({"msgbox", kBoxCaption, "10000"});
    EXPECT_EQ(warning.rfind(kUnconfirmed, 0), 0u) << warning;
    EXPECT_TRUE(rig.ProgramRunning()) << "the program ended without telling the user";
    EXPECT_LT(latency.get(), 1500) << "the window stopped answering while it waited";

    ASSERT_TRUE(sim.Ok("fault none"));
    ASSERT_EQ(rig.DriveText({"answer", kBoxCaption, "retry", "5000"}).rfind(kUnconfirmed, 0), 0u);
    EXPECT_TRUE(rig.WaitProgramExit(15000));
    EXPECT_NE(sim.Command("state").find("outlets=000000"), std::string::npos)
        << "Retry must switch the strip off";
    // Neither the failed attempt nor the retry may write the switched-off states: the file still
    // has outlet 2 on.
    Settings saved = settings;
    EXPECT_EQ(ReadFile(rig.SettingsBesidePath()), saved.SavedText())
        << "the states in force are what the next start restores";
}

TEST_F(ProgramTest, LostLinkIsShownAndTheStripGetsItsStatesBackWhenItAnswers) {
    StartSim({"--load", "2=128"});
    Settings settings;
    settings.autoSet = 1;
    settings.outlets = {0, 1, 0, 0, 0, 0};
    Start(settings);
    Command(kMenuSettings);
    ASSERT_TRUE(WaitVisible(true));
    ASSERT_TRUE(WaitText(kPowerOutlet2, "501"));
    ASSERT_TRUE(WaitPixel(kButtonConnect, kGreen)) << Pixel(kButtonConnect);

    ASSERT_TRUE(sim.Ok("fault silent"));
    const auto silentAt = std::chrono::steady_clock::now();
    EXPECT_TRUE(WaitUntil([&] { return Pixel(kButtonDisconnect) == kGreen; }, 8000))
        << "the lost link is never shown";
    const auto shownAfter = std::chrono::steady_clock::now() - silentAt;
    EXPECT_LT(shownAfter, 4s);
    EXPECT_TRUE(WaitText(kPowerOutlet2, "")) << "stale watts shown as if live";
    EXPECT_EQ(rig.DriveText({"text", kDialogTitle, MXT_ID_TEXT(IDC_COST2)}), "");
    const size_t atLoss = sim.ReceivedLines().size();

    ASSERT_TRUE(sim.Ok("fault none"));
    const auto backAt = std::chrono::steady_clock::now();
    EXPECT_TRUE(WaitUntil([&] { return Pixel(kButtonConnect) == kGreen; }, 8000))
        << "the strip answered again but the program does not say so";
    EXPECT_LT(std::chrono::steady_clock::now() - backAt, 5s);
    const int resent = WaitForLine("SC02", atLoss);
    EXPECT_GE(resent, 0) << "the commanded states are sent again";
    EXPECT_TRUE(WaitText(kPowerOutlet2, "501"));
    ExitProgram();
}

// The strip is released (Disconnect): the warning box is up because the
// strip does not answer, and a request through mxt52ctl meanwhile is refused
// with nothing sent for it.
TEST_F(ProgramTest, CtlDuringTheWarningBoxIsRefusedAndNothingButTheAllOffIsSent) {
    StartSim();
    Settings settings;
    settings.autoSet = 1;
    settings.outlets = {0, 1, 0, 0, 0, 0};
    Start(settings);
    ASSERT_GE(WaitForLine("SC02"), 0);
    ASSERT_TRUE(sim.Ok("fault silent"));
    const size_t before = sim.ReceivedLines().size();
    Click(kButtonDisconnect);
    const std::string warning = rig.DriveText({"msgbox", kBoxCaption, "10000"});
    ASSERT_EQ(warning.rfind(kUnconfirmed, 0), 0u) << warning;
    const RunResult during = rig.Ctl({"on", "3"});
    EXPECT_EQ(during.exitCode, 5) << "refused while the strip is being released";
    ASSERT_TRUE(sim.Ok("fault none"));
    ASSERT_EQ(rig.DriveText({"answer", kBoxCaption, "cancel", "5000"}).rfind(kUnconfirmed, 0), 0u);
    EXPECT_TRUE(WaitUntil(
        [&] {
            return rig.Ctl({"status", "--json"}).out.find("\"not-connected\"") != std::string::npos;
        },
        8000))
        << "the port is closed after Cancel";
    const std::vector<std::string> lines = sim.ReceivedLines();
    std::vector<std::string> sets;
    for (size_t i = before; i < lines.size(); ++i) {
        if (lines[i].rfind("SC", 0) == 0) {
            sets.push_back(lines[i]);
        }
    }
    EXPECT_EQ(sets, std::vector<std::string>{"SC00"}) << "nothing but the all-off";
    ExitProgram();
}

// Exit given while the Disconnect waits for the strip's answer: carried out
// once that wait ends, the strip switched off, the program gone.
TEST_F(ProgramTest, ExitDuringADisconnectWaitIsCarriedOutWhenTheWaitEnds) {
    StartSim({"--delay", "400"});
    Settings settings;
    settings.autoSet = 1;
    settings.outlets = {1, 0, 0, 0, 0, 0};
    Start(settings);
    ASSERT_GE(WaitForLine("SC01"), 0);
    ASSERT_GE(WaitForLine("RC2"), 0);
    ASSERT_TRUE(sim.Ok("fault slow"));  // every answer 0.4 s late: the Disconnect waits
    const size_t before = sim.ReceivedLines().size();
    Click(kButtonDisconnect);
    Command(kMenuExit);
    EXPECT_TRUE(rig.WaitProgramExit(15000)) << "the Exit given during the wait was lost";
    EXPECT_NE(sim.Command("state").find("outlets=000000"), std::string::npos);
    const std::vector<std::string> lines = sim.ReceivedLines();
    EXPECT_GE(std::count(lines.begin() + static_cast<long>(before), lines.end(), "SC00"), 1);
    EXPECT_EQ(std::count(lines.begin() + static_cast<long>(before), lines.end(), "SC01"), 0)
        << "nothing switched on again";
}

// A switch-off through mxt52ctl while the strip is lost: told link-lost,
// kept, and sent first when the strip answers again (the old ON state does
// not come back).
TEST_F(ProgramTest, CtlSwitchOffWhileTheStripIsLostIsKeptAndSentWhenItAnswers) {
    StartSim();
    Settings settings;
    settings.autoSet = 1;
    settings.outlets = {1, 1, 0, 0, 0, 0};
    Start(settings);
    Command(kMenuSettings);
    ASSERT_TRUE(WaitVisible(true));
    ASSERT_GE(WaitForLine("SC03"), 0);
    ASSERT_TRUE(sim.Ok("fault silent"));
    EXPECT_TRUE(WaitUntil([&] { return Pixel(kButtonDisconnect) == kGreen; }, 8000))
        << "the lost link is never shown";
    const size_t atLoss = sim.ReceivedLines().size();
    const RunResult off = rig.Ctl({"off", "1"});
    EXPECT_EQ(off.exitCode, 6) << "link lost, the switch-off kept";
    ASSERT_TRUE(sim.Ok("fault none"));
    EXPECT_GE(WaitForLine("SC02", atLoss), 0) << "the switch-off sent when the strip answers";
    EXPECT_TRUE(WaitUntil(
        [&] { return sim.Command("state").find("outlets=010000") != std::string::npos; }, 8000));
    const std::vector<std::string> lines = sim.ReceivedLines();
    EXPECT_EQ(std::count(lines.begin() + static_cast<long>(atLoss), lines.end(), "SC03"), 0)
        << "the old ON state came back";
    ExitProgram();
}

TEST_F(ProgramTest, AClosedDialogKeepsItsSettingsAndLeavesTheOutlets) {
    StartSim();
    Settings settings;
    settings.autoSet = 1;
    settings.outlets = {1, 0, 0, 0, 0, 0};
    Start(settings);
    const int start = WaitForLine("SC01");
    ASSERT_GE(start, 0);
    Settings marked = settings;
    // A marker again: the file must go back to 27, which proves that the closing dialog saved its
    // settings.
    marked.unitPrice = 99;
    rig.WriteSettingsBeside(marked.Lines());
    // A close request ends the dialog without the exit procedure.
    ASSERT_EQ(rig.Drive({"post", kDialogTitle, "16", "0", "0"}).exitCode, 0);
    EXPECT_TRUE(rig.WaitProgramExit(15000));
    EXPECT_EQ(ReadFile(rig.SettingsBesidePath()), settings.SavedText());
    // Here success is -1: no switch-off within a second, and as the program has ended none can
    // follow.
    EXPECT_LT(WaitForLine("SC00", static_cast<size_t>(start), 1000), 0);
}

// Polls the file every 10 ms until it holds `expected`; the milliseconds
// that took, or -1 after `timeoutMs`.
int64_t MsUntilFileHolds(const std::string& path, const std::string& expected, int timeoutMs) {
    const auto start = std::chrono::steady_clock::now();
    const auto deadline = start + std::chrono::milliseconds(timeoutMs);
    // Compares the whole content, so a file that is missing a part or holds an older state counts
    // as not there yet.
    while (ReadFile(path) != expected) {
        if (std::chrono::steady_clock::now() >= deadline) {
            return -1;
        }
        std::this_thread::sleep_for(10ms);
    }
    return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() -
                                                                 start)
        .count();
}

// A change reaches the settings file about a second later, so a program that
// is killed (a crash, a power cut) restores the states in force at its next
// start.
TEST_F(ProgramTest, ChangesReachTheFileSoonAndSurviveAKill) {
    StartSim();
    Settings settings;
    // Needed for the last step: without it the restarted program would begin with all six outlets
    // off.
    settings.autoSet = 1;
    Start(settings);
    const int start = WaitForLine("SC00");
    ASSERT_GE(start, 0);

    Command(kMenuOutlet3);
    Settings changed = settings;
    changed.outlets = {0, 0, 1, 0, 0, 0};
    // Waits for the outlet to reach the file before the edit is made, so the two delays are
    // measured separately and cannot share one save.
    const int64_t outletMs = MsUntilFileHolds(rig.SettingsBesidePath(), changed.SavedText(), 10000);
    EXPECT_GE(outletMs, 0) << "the outlet never reached the file";
    ASSERT_EQ(rig.Drive({"set-text", kDialogTitle, kEditAlarmWatts, "650"}).exitCode, 0);
    changed.alarmWatts = 650;
    const int64_t editMs = MsUntilFileHolds(rig.SettingsBesidePath(), changed.SavedText(), 10000);
    EXPECT_GE(editMs, 0) << "the edit never reached the file";
    // Puts the measured times into GoogleTest's report; they are recorded, not judged.
    RecordProperty("outlet_to_file_ms", static_cast<int>(outletMs));
    RecordProperty("edit_to_file_ms", static_cast<int>(editMs));
    std::printf("change to file on disk: outlet %lld ms, edit %lld ms\n",
                static_cast<long long>(outletMs), static_cast<long long>(editMs));

    // A kill gives the program no chance to save or to switch off, so the file can only hold what
    // was written while it ran.
    rig.KillProgram();
    EXPECT_EQ(ReadFile(rig.SettingsBesidePath()), changed.SavedText());
    const size_t beforeRestart = sim.ReceivedLines().size();
    ASSERT_TRUE(rig.StartProgram());
    // The restart goes around Start, which would overwrite the file under test. The long limit
    // therefore has to cover the whole launch.
    const int who = WaitForLine("WHO?", beforeRestart, kStartMs);
    ASSERT_GE(who, 0);
    EXPECT_GT(WaitForLine("SC04", static_cast<size_t>(who)), who) << "outlet 3 restored";
    ExitProgram();
}

struct HeldFileCase {
    const char* name;
    // Chosen around the roughly two seconds the program waits: 1000 ms is over in time, 5000 ms is
    // not.
    int holdMs;
    bool sessionEnds;  // the end of the Windows session rather than Exit
    bool told;         // the user is shown the box
    bool saved;
};

class HeldFileTest : public ProgramTest, public ::testing::WithParamInterface<HeldFileCase> {};

// Another program (a virus scanner, a cloud client) holds the settings file
// while the program ends: waited for about two seconds at Exit, then the
// user is told; at the end of the session nobody is asked anything.
TEST_P(HeldFileTest, IsWaitedForThenTheUserIsTold) {
    const HeldFileCase& c = GetParam();
    ASSERT_TRUE(rig.SetWindowsVersion("win10"));  // no switch-off question
    StartSim();
    Settings settings;
    settings.autoSet = 1;
    // Has the strip switched off at the end of the session too, so the final check holds for each
    // case.
    settings.endMessage = 1;
    settings.outlets = {0, 1, 0, 0, 0, 0};
    Start(settings);
    const int start = WaitForLine("SC02");
    ASSERT_GE(start, 0);

    // The driver creates this file once it has the settings file open. It gets the path with "Z:"
    // in front, the drive on which Wine shows the Unix root.
    const std::string signal = rig.SettingsBesidePath() + ".held";
    // The driver call lasts as long as the hold, so it runs in its own thread while the test ends
    // the program.
    std::thread hold([&] {
        rig.Drive(
            {"hold", rig.SettingsBesideWindowsPath(), std::to_string(c.holdMs), "Z:" + signal},
            c.holdMs + 20000);
    });
    const bool held = WaitUntil([&] { return std::filesystem::exists(signal); }, 20000);
    // Made once the file is held, so this change cannot have been saved beforehand. Outlets 1 and
    // 2 together are 1 + 2, "SC03".
    Command(kMenuOutlet1);  // a change for the save to write
    ASSERT_GE(WaitForLine("SC03", static_cast<size_t>(start)), 0);
    // Without the hold these steps would prove nothing. They are skipped, and the failure is
    // reported after the join.
    if (held) {
        if (c.sessionEnds) {
            ASSERT_EQ(rig.Drive({"post", kDialogTitle, "22", "1", "0"}).exitCode, 0);
        } else {
            Command(kMenuExit);
        }
        if (c.told) {
            // (Wine's box reads its line break back as CR CR LF: the CRs are
            // left out of the comparison.)
            std::string text = rig.DriveText({"answer", kBoxCaption, "ok", "10000"});
            text.erase(std::remove(text.begin(), text.end(), '\r'), text.end());
            EXPECT_EQ(text,
                      "設定ファイルを保存できませんでした。\n" + rig.SettingsBesideWindowsPath());
        } else {
            // Three seconds outlast the program's own wait for the file, so a box shown after
            // giving up would be seen.
            EXPECT_EQ(rig.Drive({"nobox", kBoxCaption, "3000"}).exitCode, 0);
        }
        EXPECT_TRUE(rig.WaitProgramExit(15000));
    }
    // The settings file is read only when the holder has let go of it.
    hold.join();
    ASSERT_TRUE(held) << "the file was never held";
    Settings expected = settings;
    expected.outlets = {1, 1, 0, 0, 0, 0};
    // Unsaved means untouched: the file still has the text from before the start, with outlet 2
    // alone on.
    EXPECT_EQ(ReadFile(rig.SettingsBesidePath()),
              c.saved ? expected.SavedText() : settings.SavedText());
    EXPECT_GT(WaitForLine("SC00", static_cast<size_t>(start), 5000), start)
        << "the outlets are switched off all the same";
}

INSTANTIATE_TEST_SUITE_P(
    Cases, HeldFileTest,
    ::testing::Values(HeldFileCase{"ReleasedAfterOneSecondIsSaved", 1000, false, false, true},
                      HeldFileCase{"HeldForFiveSecondsTellsTheUser", 5000, false, true, false},
                      HeldFileCase{"SessionEndAsksNothing", 5000, true, false, false}),
    [](const ::testing::TestParamInfo<HeldFileCase>& info) { return info.param.name; });

// Another program (an editor, a backup or sync tool) holds the settings file
// without sharing it for longer than the start waits: the program runs on the
// defaults, says so, and never writes them over the user's file, not even
// at Exit once the file is free again.
TEST_F(ProgramTest, SettingsHeldAtStartAreNeverReplaced) {
    ASSERT_TRUE(rig.SetWindowsVersion("win10"));
    StartSim();
    Settings settings;
    settings.autoSet = 1;
    settings.outlets = {0, 1, 0, 0, 0, 0};
    settings.unitPrice = 31;
    rig.WriteSettingsBeside(settings.Lines());
    const std::string before = ReadFile(rig.SettingsBesidePath());

    std::string text;
    ASSERT_TRUE(rig.StartWithSettingsHeld(8000, kStartMs, text));  // the start waits about 2 s
    text.erase(std::remove(text.begin(), text.end(), '\r'), text.end());
    EXPECT_EQ(text,
              "設定ファイルを読み込めませんでした。既定の設定で動作し、このファイルには保存し"
              "ません。\n" +
                  rig.SettingsBesideWindowsPath());
    // On the defaults: a first start, the window shown and nothing connected.
    EXPECT_TRUE(WaitVisible(true));
    // A rule changed through mxt52ctl is in force, and said to be unsaved.
    const RunResult rules = rig.Ctl({"rules", "set", "2", "TimerMinutes=30"});
    EXPECT_EQ(rules.exitCode, 8) << rules.out;
    EXPECT_NE(rules.out.find("TimerMinutes=30"), std::string::npos) << rules.out;
    EXPECT_NE(rig.Ctl({"rules", "--json"}).out.find("\"TimerMinutes=30\""), std::string::npos);
    ExitProgram();
    EXPECT_EQ(ReadFile(rig.SettingsBesidePath()), before) << "byte for byte as the user left it";
}

// mxt52ctl.exe against the running program (through its pipe) and alone.

// The watts of outlet n (1..6) in `mxt52ctl status --json`'s output.
std::string WattsOf(const std::string& json, int n) {
    const std::string key = "\"outlet\":" + std::to_string(n) + ",";
    const size_t outlet = json.find(key);
    // If the outlet was not found this search starts at npos and finds nothing either, so both
    // results can be tested together afterwards.
    const size_t watts = json.find("\"watts\":", outlet);
    if (outlet == std::string::npos || watts == std::string::npos) {
        return "?";
    }
    const size_t end = json.find_first_of(",}", watts);
    // Skips the eight characters of "watts": and stops at the next comma or brace, so "watts":784,
    // gives 784. The value stays text and is compared directly with the label.
    return json.substr(watts + 8, end - watts - 8);
}

TEST_F(ProgramTest, CtlStatusMatchesTheLabelsAndOnActsLikeTheMenu) {
    StartSim();
    Settings settings;
    settings.autoSet = 1;
    settings.outlets = {1, 0, 0, 0, 0, 1};
    Start(settings);
    ASSERT_GE(WaitForLine("SC21"), 0);
    // A full round of readings: outlet 6 (255 of 255) shows 1000 W.
    ASSERT_TRUE(WaitText("1018", "1000")) << rig.DriveText({"text", kDialogTitle, "1018"});

    const RunResult status = rig.Ctl({"status", "--json"});
    ASSERT_EQ(status.exitCode, 0) << status.out;
    EXPECT_NE(status.out.find("\"connection\":\"connected\""), std::string::npos) << status.out;
    EXPECT_NE(status.out.find("\"port\":\"COM5\""), std::string::npos) << status.out;
    EXPECT_EQ(OnFlags(status.out), "100001");
    // Control numbers 1013 to 1018 are the watts labels of outlets 1 to 6; the last is the one
    // awaited above. Once it has its value a full round has been read and the six can be compared.
    for (int n = 1; n <= 6; ++n) {
        SCOPED_TRACE(n);
        EXPECT_EQ(WattsOf(status.out, n),
                  rig.DriveText({"text", kDialogTitle, std::to_string(1012 + n)}));
    }

    const size_t before = sim.ReceivedLines().size();
    const RunResult on = rig.Ctl({"on", "3"});
    EXPECT_EQ(on.exitCode, 0);
    EXPECT_EQ(on.out, "101001\r\n");  // a Windows text stream
    // 1 + 4 + 32 is 37, hexadecimal 25. An SC04 here would mean that the tool had dropped outlets
    // 1 and 6.
    const int sent = WaitForLine("SC25", before);
    ASSERT_GE(sent, 0) << "outlet 3 on with 1 and 6 kept: SC25";
    EXPECT_EQ(OnFlags(rig.Ctl({"status", "--json"}).out), "101001");
    // Saved like a menu click, about a second later.
    Settings saved = settings;
    saved.outlets = {1, 0, 1, 0, 0, 1};
    EXPECT_TRUE(
        WaitUntil([&] { return ReadFile(rig.SettingsBesidePath()) == saved.SavedText(); }, 5000))
        << ReadFile(rig.SettingsBesidePath());
    // The menu's outlet 3 is checked now: clicking it switches outlet 3 off.
    Command(kMenuOutlet3);
    // Shows that the program took over the tool's change as its own state: the same menu item now
    // removes the 4, and 25 becomes 21.
    EXPECT_GT(WaitForLine("SC21", static_cast<size_t>(sent)), sent);
    ExitProgram();
}

TEST_F(ProgramTest, CtlIsRefusedWhileAChangeIsPending) {
    StartSim();
    Settings settings;
    Start(settings);
    ASSERT_GE(WaitForLine("SC00"), 0);
    ASSERT_GE(WaitForLine("RC2"), 0);
    // Replies take 0.4 s (within the read time-out): a change stays pending
    // that long, and a second one made meanwhile is refused.
    ASSERT_TRUE(sim.Ok("delay 400"));
    ASSERT_TRUE(sim.Ok("fault slow"));
    bool refused = false;
    // Whether the two requests overlap depends on timing: the second starts 150 ms after the
    // first, while a reply takes 400 ms. Up to six attempts are made, and one refusal is enough.
    for (int attempt = 0; attempt < 6 && !refused; ++attempt) {
        auto first = std::async(std::launch::async, [&] { return rig.Ctl({"toggle", "2"}); });
        std::this_thread::sleep_for(150ms);
        const RunResult second = rig.Ctl({"toggle", "4"});
        const RunResult done = first.get();
        EXPECT_EQ(done.exitCode, 0) << done.out;
        // 5 is the refusal. A second change that came after the first had finished is accepted
        // with 0; any other code is an error.
        ASSERT_TRUE(second.exitCode == 0 || second.exitCode == 5) << second.exitCode;
        if (second.exitCode == 5) {
            refused = true;
            EXPECT_TRUE(second.out.empty());
        }
    }
    ASSERT_TRUE(sim.Ok("fault none"));
    EXPECT_TRUE(refused) << "no second change ever came while the first was pending";
    // The refused change left nothing behind: what the program commands is
    // what the device has.
    const std::string flags = OnFlags(rig.Ctl({"status", "--json"}).out);
    // The tool's flags and the simulator's state use the same six-digit form, so one can be
    // searched for in the other.
    EXPECT_NE(sim.Command("state").find("outlets=" + flags), std::string::npos)
        << flags << " / " << sim.Command("state");
    ExitProgram();
}

TEST_F(ProgramTest, CtlTellsAHeldPortAndAnExitingProgram) {
    StartSim();
    Start(Settings{});
    ASSERT_GE(WaitForLine("SC00"), 0);
    const auto start = sim.ReceivedLines();
    // The program's own connection has already logged WHO?, so the number is compared rather than
    // the presence.
    const auto whos = std::count(start.begin(), start.end(), "WHO?");
    const RunResult held = rig.Ctl({"--port", "COM5", "status"});
    EXPECT_EQ(held.exitCode, 4);
    const auto lines = sim.ReceivedLines();
    EXPECT_EQ(std::count(lines.begin(), lines.end(), "WHO?"), whos)
        << "the held port must not be touched";

    // A watch running while the program exits ends with "link lost".
    auto watch = std::async(std::launch::async, [&] {
        // Runs until the program goes away, hence the generous limit. The 1.5 s below leave room
        // for several rounds at 0.3 s before the exit.
        return rig.Ctl({"watch", "--interval", "0.3"}, 60000);
    });
    std::this_thread::sleep_for(1500ms);
    ExitProgram();
    const RunResult ended = watch.get();
    EXPECT_EQ(ended.exitCode, 6);
    EXPECT_NE(ended.out.find(" W"), std::string::npos) << "it printed readings before";
}

// Another program made the pipe first: the program runs on without its
// channel, and mxt52ctl, finding its window but no pipe, says so rather than
// "not running", and leaves the port alone.
TEST_F(ProgramTest, CtlTellsAProgramWithoutItsControlChannel) {
    StartSim();
    auto holder = std::async(std::launch::async, [&] { return rig.Drive({"hold-pipe", "6000"}); });
    std::this_thread::sleep_for(2000ms);  // the holder is up (a warm start takes 0.1 s)
    Start(Settings{});
    ASSERT_GE(WaitForLine("SC00"), 0);
    const RunResult held = holder.get();
    ASSERT_EQ(held.exitCode, 0) << held.out;
    // Not 3 ("no program and no port named"): the program runs, without a channel.
    const RunResult status = rig.Ctl({"status"});
    EXPECT_EQ(status.exitCode, 1) << status.out;
    EXPECT_EQ(status.out, "") << "nothing read from anywhere";
}

TEST_F(ProgramTest, CtlOpensThePortItselfWhenNoProgramRuns) {
    StartSim({"--outlets", "010000"});
    // Without --port the tool looks for a running program; here it finds none and ends with 3.
    const RunResult none = rig.Ctl({"on", "all"});
    EXPECT_EQ(none.exitCode, 3) << "no program and no port named";
    const RunResult single = rig.Ctl({"--port", "COM5", "on", "1"});
    EXPECT_EQ(single.exitCode, 5) << "one outlet would switch the other five blindly";
    const RunResult status = rig.Ctl({"--port", "COM5", "status", "--json"});
    EXPECT_EQ(status.exitCode, 0);
    EXPECT_NE(status.out.find("\"source\":\"port\""), std::string::npos) << status.out;
    EXPECT_EQ(WattsOf(status.out, 2), "200");
    // Looks through the log after two refused commands and one status: none of them may have sent
    // a mask.
    for (const std::string& line : sim.ReceivedLines()) {
        EXPECT_NE(line.rfind("SC", 0), 0u) << "nothing switched yet: " << line;
    }
    // Names all six outlets, so nothing is left to guess and the tool accepts it where "on 1" was
    // refused. The digits stand for outlets 1 to 6 from left to right: 100001 is 1 + 32, "SC21".
    const RunResult set = rig.Ctl({"--port", "COM5", "set", "100001"});
    EXPECT_EQ(set.exitCode, 0);
    EXPECT_EQ(set.out, "100001\r\n");
    EXPECT_GE(WaitForLine("SC21"), 0);
    EXPECT_NE(sim.Command("state").find("outlets=100001"), std::string::npos);
}

TEST_F(ProgramTest, AThousandControlRequestsAreAllAnsweredAndLeaveNoHandleBehind) {
    StartSim();
    Start(Settings{});
    ASSERT_GE(WaitForLine("SC00"), 0);
    // One connection per request, one in ten malformed, two in fifty
    // abandoned (silent, or mid-line), and one line over the size limit; the
    // program's handles counted from the system's handle table before and
    // after. Forty silent or half-written clients held up nobody, or the
    // thousand would take minutes.
    const RunResult run =
        rig.Tool("mxt52-bench-ctl.exe", {"--requests", "1000", "--switches", "0"}, 300000);
    ASSERT_EQ(run.exitCode, 0) << run.out;
    EXPECT_NE(run.out.find("requests 1000 answered 1000 failed 0 "), std::string::npos) << run.out;
    EXPECT_NE(run.out.find("oversized: too-long"), std::string::npos) << run.out;
    long before = -1;
    long after = -1;
    const size_t at = run.out.find("handles before ");
    ASSERT_NE(at, std::string::npos) << run.out;
    // Reads on from the position found above and demands both numbers; the -1 set beforehand is no
    // valid count.
    ASSERT_EQ(std::sscanf(run.out.c_str() + at, "handles before %ld after %ld", &before, &after),
              2);
    ASSERT_GT(before, 0) << "the handle table could not be read";
    // A leak of one handle per request would show a thousand; the last
    // client's thread may not have been joined yet.
    EXPECT_LE(after, before + 4) << run.out;
    ExitProgram();
}

// mxt52ctl energy and rules through the running program: the energy of the
// hour in progress, which no log row holds yet; rules changed, in force at
// once (a trip acts on the simulator's load) and stored; a wrong key
// changes nothing. Without the program, energy reads the log.
TEST_F(ProgramTest, CtlEnergyAndRulesGoThroughTheRunningProgram) {
    StartSim();
    Settings settings;
    settings.autoSet = 1;
    settings.outlets = {0, 0, 0, 0, 0, 1};
    Start(settings);
    ASSERT_GE(WaitForLine("SC20"), 0);
    ASSERT_TRUE(WaitText("1018", "1000")) << rig.DriveText({"text", kDialogTitle, "1018"});
    std::this_thread::sleep_for(std::chrono::milliseconds(2500));  // a few readings of 1000 W

    const RunResult energy = rig.Ctl({"energy", "--json", "--days", "2"});
    ASSERT_EQ(energy.exitCode, 0) << energy.out;
    EXPECT_NE(energy.out.find("\"source\":\"program\""), std::string::npos) << energy.out;
    const size_t today = energy.out.rfind("\"in_progress\":true");
    ASSERT_NE(today, std::string::npos) << energy.out;
    const size_t sixth = energy.out.find("{\"kwh\":", energy.out.find("\"outlet\":5", today));
    ASSERT_NE(sixth, std::string::npos) << energy.out;
    EXPECT_GT(std::atof(energy.out.c_str() + sixth + 7), 0.0)
        << "outlet 6's hour in progress: " << energy.out;
    // Ten years of days: a reply of some 600 KB through the pipe.
    const RunResult decade = rig.Ctl({"energy", "--csv", "--days", "3700"});
    EXPECT_EQ(decade.exitCode, 0);
    EXPECT_EQ(std::count(decade.out.begin(), decade.out.end(), '\n'), 3701);
    const RunResult csv = rig.Ctl({"energy", "--csv", "--days", "2"});
    EXPECT_EQ(csv.exitCode, 0);
    EXPECT_EQ(csv.out.rfind("period,kwh1,", 0), 0u) << csv.out;

    RunResult set = rig.Ctl(
        {"rules", "set", "3", "TripWatts=500", "TripSeconds=1", "Schedule1=off 23:30 mon-fri"});
    ASSERT_EQ(set.exitCode, 0) << set.out;
    EXPECT_NE(set.out.find("[Outlet3]\r\nSchedule1=off 23:30 mon-fri\r\nTripWatts=500\r\n"
                           "TripSeconds=1\r\n; trip: armed\r\n; next switch: off "),
              std::string::npos)
        << set.out;
    const RunResult wrong = rig.Ctl({"rules", "set", "3", "TimerMinutes=5", "TripWats=1"});
    EXPECT_EQ(wrong.exitCode, 2) << wrong.out;
    EXPECT_TRUE(WaitUntil(
        [&] {
            return ReadFile(rig.SettingsBesidePath())
                       .find("[Outlet3]\r\nSchedule1=off 23:30 mon-fri\r\n") != std::string::npos;
        },
        3000))
        << ReadFile(rig.SettingsBesidePath());
    EXPECT_EQ(ReadFile(rig.SettingsBesidePath()).find("TimerMinutes=5"), std::string::npos);

    // Outlet 6 draws 1000 W: a trip of 500 W trips it, it alone.
    const size_t before = sim.ReceivedLines().size();
    set = rig.Ctl({"rules", "set", "6", "TripWatts=500", "TripSeconds=0"});
    ASSERT_EQ(set.exitCode, 0) << set.out;
    ASSERT_GE(WaitForLine("SC00", before, 5000), 0);
    RunResult list;
    EXPECT_TRUE(WaitUntil(
        [&] {
            list = rig.Ctl({"rules", "--json"});
            return list.out.find(
                       "\"outlet\":6,\"rules\":[\"TripWatts=500\",\"TripSeconds=0\"],"
                       "\"standby\":\"none\",\"standby_left_s\":null,\"timer\":\"none\","
                       "\"timer_left_s\":null,\"trip\":\"tripped\",\"tripped\":true") !=
                   std::string::npos;
        },
        5000))
        << list.out;
    EXPECT_EQ(rig.Ctl({"rules", "clear", "3"}).exitCode, 0);

    // At Exit the hour in progress goes into the log, where the log reader
    // finds it.
    ExitProgram();
    std::string log = rig.SettingsBesideWindowsPath();
    log.replace(log.size() - std::string("MXT52.ini").size(), std::string::npos,
                "MXT52-energy.csv");
    const RunResult fromLog = rig.Ctl({"energy", "--json", "--days", "2", "--log", log});
    ASSERT_EQ(fromLog.exitCode, 0) << fromLog.out;
    EXPECT_NE(fromLog.out.find("\"source\":\"log\""), std::string::npos) << fromLog.out;
    const size_t logged = fromLog.out.find(
        "{\"kwh\":", fromLog.out.find("\"outlet\":5", fromLog.out.rfind("\"in_progress\"")));
    ASSERT_NE(logged, std::string::npos) << fromLog.out;
    EXPECT_GE(std::atof(fromLog.out.c_str() + logged + 7),
              std::atof(energy.out.c_str() + sixth + 7))
        << fromLog.out;
}

// An overpower on one outlet trips that outlet only; the switch is in the
// event log with its cause, which mxt52ctl reads, and the latch is saved.
TEST_F(ProgramTest, ATripSwitchesOneOutletOffAndTheEventLogSaysWhy) {
    StartSim();
    Settings settings;
    settings.autoSet = 1;
    settings.outlets = {1, 1, 1, 1, 1, 1};
    std::vector<std::string> lines = settings.Lines();
    for (const char* line : {"[Outlet3]", "TripWatts=500", "TripSeconds=1"}) {
        lines.push_back(line);
    }
    rig.WriteSettingsBeside(lines);
    ASSERT_TRUE(rig.StartProgram());
    ASSERT_EQ(rig.WaitForWindow(kDialogTitle, kStartMs).exitCode, 0);
    const int restored = WaitForLine("SC3F", 0, kStartMs);
    ASSERT_GE(restored, 0);

    ASSERT_TRUE(sim.Ok("load 3 200"));  // 784 W
    ASSERT_GE(WaitForLine("SC3B", static_cast<size_t>(restored), 15000), 0);
    EXPECT_NE(sim.Command("state").find("outlets=110111"), std::string::npos)
        << "the other five stay as they were";

    std::string events = rig.SettingsBesideWindowsPath();
    events.replace(events.size() - std::string("MXT52.ini").size(), std::string::npos,
                   "MXT52-events.csv");
    RunResult log;
    ASSERT_TRUE(WaitUntil(
        [&] {
            log = rig.Ctl({"log", "--log", events, "--json"});
            return log.exitCode == 0 && log.out.find("\"trip\"") != std::string::npos;
        },
        10000))
        << log.out;
    const std::string newest = log.out.substr(0, log.out.find('}'));
    EXPECT_NE(newest.find("\"outlet\":3"), std::string::npos) << log.out;
    EXPECT_NE(newest.find("\"cause\":\"trip\""), std::string::npos) << log.out;
    EXPECT_NE(newest.find("\"confirmed\":\"off\""), std::string::npos) << log.out;
    EXPECT_NE(log.out.find("\"cause\":\"restore\""), std::string::npos) << log.out;

    ExitProgram();
    EXPECT_NE(
        ReadFile(rig.SettingsBesidePath()).find("[Outlet3]\r\nTripWatts=500\r\nTripSeconds=1\r\n"),
        std::string::npos);
    EXPECT_NE(ReadFile(rig.SettingsBesidePath()).find("Tripped=1\r\n"), std::string::npos)
        << ReadFile(rig.SettingsBesidePath());
}

}  // namespace
}  // namespace mxt::e2e

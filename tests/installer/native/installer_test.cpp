// The x64 installer and uninstaller under Wine, in a prefix of their own,
// silent as an administrator runs them and through their pages where a user
// sees something (their language, the settings question): what lands where, and
// what happens to a program that runs from the folder being replaced or
// removed (it must exit through its own Exit, switching the outlets off and
// saving its settings, before any file is touched; it is never killed).
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <thread>

#include "installer_rig.h"
#include "program_rig.h"
#include "sim_client.h"

namespace mxt::installer_test {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using e2e::kBoxCaption;
using e2e::kDialogTitle;

constexpr char kRunKey[] = "Software\\Microsoft\\Windows\\CurrentVersion\\Run";
constexpr char kUninstallKey[] = "Software\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\MXT52";
constexpr char kMenuExit[] = MXT_ID_TEXT(ID_MENU_EXIT);
constexpr int kCom = 5;
constexpr int kStartMs = 30000;  // a cold Wine start on a loaded machine

std::vector<std::string> FolderFiles(const std::string& dir) {
    std::vector<std::string> files;
    std::error_code ec;
    for (const auto& entry : fs::directory_iterator(dir, ec)) {
        files.push_back(entry.path().filename().string());
    }
    std::sort(files.begin(), files.end());
    return files;
}

std::string ReadFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

// Whole-file comparison that prints no file content when it fails.
bool SameContent(const std::string& a, const std::string& b) {
    return ReadFile(a) == ReadFile(b);
}

void WriteFile(const std::string& path, const std::string& text) {
    fs::create_directories(fs::path(path).parent_path());
    std::ofstream(path, std::ios::binary | std::ios::trunc) << text;
}

// A settings file as the program writes it (CR LF lines, every key), for an
// automatic connection to COM5 with outlet 3 restored.
std::string SettingsText(int unitPrice) {
    std::string text;
    for (const std::string& line :
         {std::string("[Setting]"), std::string("Run=1"), "Com=" + std::to_string(kCom),
          std::string("AutoSet=1"), std::string("EndMessage=0"), std::string("Ac1=0"),
          std::string("Ac2=0"), std::string("Ac3=1"), std::string("Ac4=0"), std::string("Ac5=0"),
          std::string("Ac6=0"), std::string("LevelChck=0"), std::string("LevelEdit=800"),
          "ValueEdit=" + std::to_string(unitPrice)}) {
        text += line + "\r\n";
    }
    return text;
}

// When a file's inode last changed (a write or a replacement), on the
// steady clock the simulator stamps its log with.
double ChangedAtSteadyMs(const std::string& path) {
    struct stat st {};
    if (stat(path.c_str(), &st) != 0) {
        return -1;
    }
    const auto wallNow = std::chrono::system_clock::now().time_since_epoch();
    const auto steadyNow = std::chrono::steady_clock::now().time_since_epoch();
    const auto changed =
        std::chrono::seconds(st.st_ctim.tv_sec) + std::chrono::nanoseconds(st.st_ctim.tv_nsec);
    return std::chrono::duration<double, std::milli>(changed - wallNow + steadyNow).count();
}

class InstallerTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(rig.Ok()) << rig.Error();
        ASSERT_TRUE(rig.Reset()) << rig.Error();
    }

    std::string ProgramPath() const { return rig.InstallDir() + "/MXT52.EXE"; }

    void Install() {
        ASSERT_EQ(rig.RunSetup(), 0) << "the silent install failed";
        ASSERT_TRUE(fs::exists(ProgramPath()));
    }

    void StartSim() { ASSERT_TRUE(sim.Start({"--link", rig.PortLink(kCom)})) << sim.Error(); }

    // The installed program, started as the Start menu would, connected to
    // the simulator with outlet 3 on and polling.
    void StartConnectedProgram() {
        StartSim();
        WriteFile(rig.UserSettingsPath(), SettingsText(27));
        ASSERT_TRUE(rig.StartProgram(rig.WindowsPath(ProgramPath()), program));
        ASSERT_GE(WaitForLine("SC04", 0, kStartMs), 0) << "the program did not connect";
        ASSERT_GE(WaitForLine("RC1", 0), 0);
        // What the program saves at Exit differs from what is on disk now.
        WriteFile(rig.UserSettingsPath(), SettingsText(99));
    }

    // Polls `done` every 50 ms until it holds or `timeoutMs` has passed.
    template <class Condition>
    static bool WaitUntil(Condition done, int timeoutMs) {
        const auto deadline =
            std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
        while (!done()) {
            if (std::chrono::steady_clock::now() >= deadline) {
                return false;
            }
            std::this_thread::sleep_for(50ms);
        }
        return true;
    }

    // The index of the first `line` the simulator received at `from` or
    // later, or -1 when it has not come within `timeoutMs`.
    int WaitForLine(const std::string& line, size_t from = 0, int timeoutMs = 10000) {
        int found = -1;
        WaitUntil(
            [&] {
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

    // The simulator saw every outlet switched off after the program's start,
    // i.e. the program went through its Exit; returns when that was.
    double AllOffAtMs() {
        const int start = WaitForLine("SC04", 0, 0);
        const int off = WaitForLine("SC00", static_cast<size_t>(start), 5000);
        EXPECT_GT(off, start) << "the program did not switch the outlets off";
        const std::vector<sim::LogLine> log = sim.ReadLog();
        return off > start ? log.at(static_cast<size_t>(off)).ms : -1;
    }

    // Runs the uninstaller as the uninstall entry names it. It copies itself
    // elsewhere and returns at once, so the end is its folder's going.
    void Uninstall() {
        const std::string command = rig.RegistryValues(kUninstallKey)["QuietUninstallString"];
        ASSERT_EQ(command, "\"" + rig.WindowsPath(rig.InstallDir()) + "\\Uninstall.exe\" /S");
        ASSERT_EQ(rig.Wine({rig.WindowsPath(rig.InstallDir() + "/Uninstall.exe"), "/S"}).exitCode,
                  0);
        EXPECT_TRUE(WaitUntil([&] { return !fs::exists(rig.InstallDir()); }, 60000))
            << "the install folder is still there";
    }

    InstallerRig rig;
    sim::SimProcess sim;
    ChildProcess program;
};

TEST_F(InstallerTest, SilentInstallSetsUpTheUserAndTheProgramStartsAtSignIn) {
    const auto start = std::chrono::steady_clock::now();
    Install();
    const double seconds =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    RecordProperty("silent_install_seconds", std::to_string(seconds));

    // The shipped files as built, the uninstaller, and nothing else: no
    // debug information, no settings beside the program.
    std::vector<std::string> expected = rig.ShippedFiles();
    for (const std::string& file : expected) {
        SCOPED_TRACE(file);
        EXPECT_TRUE(SameContent(rig.InstallDir() + "/" + file, rig.DistDir() + "/" + file))
            << "not the shipped file";
    }
    expected.push_back("Uninstall.exe");
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(FolderFiles(rig.InstallDir()), expected);

    const std::string program = rig.WindowsPath(ProgramPath());
    EXPECT_EQ(rig.RegistryValues(kRunKey)["MXT52"], "\"" + program + "\"");
    std::map<std::string, std::string> entry = rig.RegistryValues(kUninstallKey);
    EXPECT_EQ(entry["DisplayName"], "MXT-52 Controller");
    EXPECT_EQ(entry["DisplayVersion"], rig.VersionText());
    EXPECT_EQ(entry["Publisher"], "Vornak Corporation");
    EXPECT_EQ(entry["DisplayIcon"], program + ",0");
    EXPECT_EQ(entry["InstallLocation"], rig.WindowsPath(rig.InstallDir()));
    EXPECT_EQ(entry["UninstallString"],
              "\"" + rig.WindowsPath(rig.InstallDir()) + "\\Uninstall.exe\"");
    // The size in KiB: the shipped files and the uninstaller, within reason.
    uintmax_t bytes = 0;
    for (const auto& file : fs::directory_iterator(rig.InstallDir())) {
        bytes += file.file_size();
    }
    const long kib = std::strtol(entry["EstimatedSize"].c_str(), nullptr, 0);
    EXPECT_GE(kib, static_cast<long>(bytes / 1024) - 4) << entry["EstimatedSize"];
    EXPECT_LE(kib, static_cast<long>(bytes / 1024) + 4) << entry["EstimatedSize"];

    // The shortcut leads to the installed program.
    const std::string shortcut = ReadFile(rig.ShortcutPath());
    EXPECT_NE(shortcut.find(program), std::string::npos) << "no shortcut to " << program;

    // Signing in starts the program through the Run value; with settings for
    // the simulator's port it connects and polls.
    StartSim();
    WriteFile(rig.UserSettingsPath(), SettingsText(27));
    ASSERT_EQ(rig.SignIn().exitCode, 0);
    const int who = WaitForLine("WHO?", 0, kStartMs);
    ASSERT_GE(who, 0) << "the program did not start at sign-in";
    EXPECT_GT(WaitForLine("SC04", static_cast<size_t>(who)), who);
    EXPECT_GE(WaitForLine("RC1", static_cast<size_t>(who)), 0);
    ASSERT_EQ(rig.Drive({"command", kDialogTitle, kMenuExit}).exitCode, 0);
    EXPECT_EQ(rig.Drive({"gone", kDialogTitle, "15000"}).exitCode, 0);
}

TEST_F(InstallerTest, SilentUpgradeExitsTheRunningProgramBeforeReplacingItsFiles) {
    Install();
    StartConnectedProgram();
    // A file the upgrade must put back.
    WriteFile(rig.InstallDir() + "/Keikoku.wav", "damaged");

    EXPECT_EQ(rig.RunSetup(), 0);
    EXPECT_TRUE(program.WaitExit(5000)) << "the program still runs after the upgrade";
    const double offAt = AllOffAtMs();
    EXPECT_EQ(ReadFile(rig.UserSettingsPath()), SettingsText(27))
        << "the program saves its settings at Exit, and the upgrade keeps them";
    for (const std::string& file : rig.ShippedFiles()) {
        SCOPED_TRACE(file);
        EXPECT_TRUE(SameContent(rig.InstallDir() + "/" + file, rig.DistDir() + "/" + file))
            << "not replaced";
        EXPECT_GT(ChangedAtSteadyMs(rig.InstallDir() + "/" + file), offAt)
            << "replaced before the program had exited";
    }
    EXPECT_FALSE(fs::exists(rig.InstallDir() + "/MXT52.ini"));
    EXPECT_EQ(rig.RegistryValues(kRunKey)["MXT52"], "\"" + rig.WindowsPath(ProgramPath()) + "\"");
}

TEST_F(InstallerTest, SilentUpgradeGivesUpWhileTheProgramShowsABox) {
    Install();
    // Nothing behind COM4 (a folder is no serial device): the program shows
    // an error box at start, which disables its dialog.
    fs::remove_all(rig.PortLink(4));
    fs::create_directories(rig.PortLink(4));
    std::string settings = SettingsText(27);
    settings.replace(settings.find("Com=5"), 5, "Com=4");
    WriteFile(rig.UserSettingsPath(), settings);
    ASSERT_TRUE(rig.StartProgram(rig.WindowsPath(ProgramPath()), program));
    ASSERT_EQ(rig.DriveText({"msgbox", kBoxCaption, std::to_string(kStartMs)}),
              "COM4がオープンできません。");
    WriteFile(rig.InstallDir() + "/Keikoku.wav", "damaged");

    EXPECT_EQ(rig.RunSetup(), 2) << "a silent upgrade must fail rather than wait for ever";
    EXPECT_TRUE(program.Running()) << "the program must never be killed";
    EXPECT_TRUE(ReadFile(rig.InstallDir() + "/Keikoku.wav") == "damaged") << "nothing replaced";
    EXPECT_EQ(rig.DriveText({"msgbox", kBoxCaption, "2000"}), "COM4がオープンできません。")
        << "the box is left for the user";

    // Once the user has answered the box, the same upgrade goes through.
    ASSERT_EQ(rig.Drive({"answer", kBoxCaption, "ok"}).exitCode, 0);
    EXPECT_EQ(rig.RunSetup(), 0);
    EXPECT_TRUE(program.WaitExit(5000));
    EXPECT_TRUE(SameContent(rig.InstallDir() + "/Keikoku.wav", rig.DistDir() + "/Keikoku.wav"));
    fs::remove_all(rig.PortLink(4));
}

TEST_F(InstallerTest, SilentUpgradeKeepsStartAtSignInOffWhenTheUserTurnedItOff) {
    Install();
    ASSERT_EQ(
        rig.Wine({"reg", "delete", std::string("HKCU\\") + kRunKey, "/v", "MXT52", "/f"}).exitCode,
        0);
    ASSERT_EQ(rig.RunSetup(), 0);
    EXPECT_EQ(rig.RegistryValues(kRunKey).count("MXT52"), 0u);
    EXPECT_EQ(rig.RegistryValues(kUninstallKey)["DisplayVersion"], rig.VersionText());
}

// close-running.exe, which the installer and the uninstaller run: its
// answers, and its bound on the wait.
TEST_F(InstallerTest, ClosingWaitsOnlyAsLongAsToldAndNeverKills) {
    Install();
    const std::string path = rig.WindowsPath(ProgramPath());
    EXPECT_EQ(rig.CloseRunning(path, 20000).exitCode, 0) << "nothing runs: done at once";

    StartConnectedProgram();
    // Each reply now comes 400 ms late, so the Exit (outlets off, confirmed)
    // takes at least that long: a 50 ms wait ends first.
    ASSERT_TRUE(sim.Ok("delay 400"));
    ASSERT_TRUE(sim.Ok("fault slow"));
    EXPECT_EQ(rig.CloseRunning(path, 50).exitCode, 3) << "asked, but not ended in time";
    EXPECT_TRUE(program.WaitExit(15000)) << "the program goes on to end by itself";
    AllOffAtMs();
    EXPECT_EQ(program.ExitStatus(), 0) << "ended normally, not terminated";
    EXPECT_EQ(rig.CloseRunning(path, 20000).exitCode, 0);
}

TEST_F(InstallerTest, SilentUninstallExitsTheProgramRemovesItAndKeepsTheSettings) {
    Install();
    StartConnectedProgram();

    Uninstall();
    EXPECT_TRUE(program.WaitExit(5000));
    AllOffAtMs();
    EXPECT_EQ(ReadFile(rig.UserSettingsPath()), SettingsText(27))
        << "saved at Exit and kept by a silent uninstall";
    EXPECT_TRUE(fs::exists(fs::path(rig.UserSettingsPath()).parent_path() / "MXT52-energy.csv"))
        << "the energy history the program wrote at Exit is kept too";
    EXPECT_FALSE(fs::exists(rig.ShortcutPath()));
    EXPECT_EQ(rig.RegistryValues(kRunKey).count("MXT52"), 0u);
    EXPECT_TRUE(rig.RegistryValues(kUninstallKey).empty());
}

struct SettingsAnswer {
    const char* name;
    int settingsButton;  // IDYES or IDNO, posted to the question about the settings
    int historyButton;   // and to the one about the energy history
    bool settingsRemoved;
    bool historyRemoved;
};

class UninstallAnswerTest : public InstallerTest,
                            public ::testing::WithParamInterface<SettingsAnswer> {};

// The settings and the energy history are two questions, each naming what it
// removes; the folder goes only when nothing is kept in it.
TEST_P(UninstallAnswerTest, TheUninstallerAsksAboutTheSettingsAndTheHistory) {
    const SettingsAnswer& c = GetParam();
    Install();
    WriteFile(rig.UserSettingsPath(), SettingsText(27));
    const fs::path folder = fs::path(rig.UserSettingsPath()).parent_path();
    const std::string log = (folder / "MXT52-energy.csv").string();
    const std::string pending = (folder / "MXT52-energy.pending").string();
    WriteFile(log,
              "\xEF\xBB\xBF日時,コンセント,電力量(Wh),料金(円)\r\n"
              "2024-05-01 13:00,3,412.345,11.133\r\n");
    WriteFile(pending, "mxt52-energy-pending 2\r\nh,0,2024-05-01 14:00,3,12.000,0.324\r\n");
    const std::string window = "MXT-52 Controller Uninstall";
    // It copies itself elsewhere and returns; the copy shows its pages.
    ASSERT_EQ(rig.Wine({rig.WindowsPath(rig.InstallDir() + "/Uninstall.exe")}).exitCode, 0);
    // The window's title carries the page's caption, a space; the question's does not.
    ASSERT_EQ(rig.Drive({"wait", window + " ", std::to_string(kStartMs)}).exitCode, 0);
    ASSERT_EQ(rig.Drive({"command", window + " ", "1"}).exitCode, 0);  // "Uninstall"
    const std::string settingsQuestion = rig.DriveText({"msgbox", window, "20000"});
    EXPECT_NE(settingsQuestion.find("settings"), std::string::npos) << settingsQuestion;
    EXPECT_NE(settingsQuestion.find("MXT52.ini"), std::string::npos) << settingsQuestion;
    ASSERT_EQ(rig.Drive({"post", window, "273", std::to_string(c.settingsButton), "0"}).exitCode,
              0);
    // The next box is the history's (the first one has gone by then).
    std::string historyQuestion;
    WaitUntil(
        [&] {
            historyQuestion = rig.DriveText({"msgbox", window, "1000"});
            return historyQuestion.find("MXT52-energy.csv") != std::string::npos;
        },
        20000);
    EXPECT_NE(historyQuestion.find("energy history"), std::string::npos) << historyQuestion;
    ASSERT_EQ(rig.Drive({"post", window, "273", std::to_string(c.historyButton), "0"}).exitCode, 0);
    EXPECT_TRUE(WaitUntil([&] { return !fs::exists(rig.InstallDir()); }, 30000));
    EXPECT_EQ(fs::exists(rig.UserSettingsPath()), !c.settingsRemoved);
    EXPECT_EQ(fs::exists(log), !c.historyRemoved);
    EXPECT_EQ(fs::exists(pending), !c.historyRemoved);
    const bool allRemoved = c.settingsRemoved && c.historyRemoved;
    EXPECT_EQ(fs::exists(folder), !allRemoved);
    EXPECT_EQ(fs::exists(folder.parent_path()), !allRemoved)
        << "the folders go with the last file in them";
}

INSTANTIATE_TEST_SUITE_P(
    Cases, UninstallAnswerTest,
    ::testing::Values(SettingsAnswer{"YesYesRemovesBoth", 6, 6, true, true},
                      SettingsAnswer{"YesNoKeepsTheHistory", 6, 7, true, false},
                      SettingsAnswer{"NoYesKeepsTheSettings", 7, 6, false, true},
                      SettingsAnswer{"NoNoKeepsBoth", 7, 7, false, false}),
    [](const ::testing::TestParamInfo<SettingsAnswer>& info) { return info.param.name; });

struct LanguageCase {
    const char* name;
    const char* locale;
    const char* title;  // the window's; Modern UI adds each page's caption, a space
};

class InstallerLanguageTest : public InstallerTest,
                              public ::testing::WithParamInterface<LanguageCase> {};

TEST_P(InstallerLanguageTest, SpeaksJapaneseOnlyOnAJapaneseSystem) {
    const LanguageCase& c = GetParam();
    ChildProcess setup;
    ASSERT_TRUE(rig.StartInteractiveSetup(c.locale, setup));
    EXPECT_EQ(rig.Drive({"wait", c.title, std::to_string(kStartMs)}).exitCode, 0)
        << "no window titled \"" << c.title << "\"";
    setup.Kill();
}

INSTANTIATE_TEST_SUITE_P(
    Cases, InstallerLanguageTest,
    ::testing::Values(LanguageCase{"Japanese", "ja_JP.UTF-8", "MXT-52 Controller セットアップ "},
                      LanguageCase{"English", "en_US.UTF-8", "MXT-52 Controller Setup "},
                      LanguageCase{"OtherLanguagesGetEnglish", "de_DE.UTF-8",
                                   "MXT-52 Controller Setup "}),
    [](const ::testing::TestParamInfo<LanguageCase>& info) { return info.param.name; });

}  // namespace
}  // namespace mxt::installer_test

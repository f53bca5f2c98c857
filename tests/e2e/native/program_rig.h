// The program under test: a private copy of MXT52.EXE with its libraries and
// sound in a folder of its own (so each test has its own settings file beside
// it), started under Wine, operated through mxt52-drive.exe.
#pragma once

#include <chrono>
#include <string>
#include <thread>
#include <vector>

#include "child_process.h"
#include "resources/resource.h"

namespace mxt::e2e {

// A command or control number of the program (resources/resource.h) as the
// driver takes it: decimal text. MXT_ID_TEXT(ID_MENU_EXIT) is "32775".
#define MXT_ID_TEXT(id) MXT_ID_TEXT_(id)
#define MXT_ID_TEXT_(id) #id

inline constexpr char kDialogTitle[] = MXT_DIALOG_TITLE;
inline constexpr char kAboutTitle[] = MXT_ABOUT_TITLE;
inline constexpr char kBoxCaption[] = "MXT52";
// How long the program may take to show its window: a cold Wine start on a
// loaded machine.
inline constexpr int kStartMs = 30000;
// What a driver command that waits is given beyond its own wait before it is
// killed (the driver's own start under Wine on a loaded machine).
inline constexpr int kDriverGraceMs = 10000;

class ProgramRig {
public:
    // Reads the tree's paths from the environment (set by CTest). Error()
    // says what is missing.
    ProgramRig();
    ~ProgramRig();

    bool Ok() const { return m_error.empty(); }
    const std::string& Error() const { return m_error; }

    // Makes the test's program folder afresh, removes the per-user settings
    // and any Windows version set for the program before.
    bool Prepare(const std::string& testName);

    std::string SettingsBesidePath() const { return m_folder + "/MXT52.ini"; }
    // The same file as the program names it ("Z:\\...\\MXT52.ini").
    std::string SettingsBesideWindowsPath() const;
    // The per-user settings file in the Wine prefix (the first user found).
    std::string UserSettingsPath() const;
    // Writes the lines with CR LF endings.
    void WriteSettingsBeside(const std::vector<std::string>& lines) const;

    // Where COM n of the prefix points: the simulator links its terminal there.
    std::string PortLink(int com) const { return m_portsDir + "/com" + std::to_string(com); }
    const std::string& BuildDir() const { return m_buildDir; }

    // Makes Wine report this Windows version ("winxp", "win10") to MXT52.EXE.
    bool SetWindowsVersion(const std::string& version);

    bool StartProgram();
    // Starts the program while another program holds its settings file
    // beside it (as a virus scanner may) for `holdMs`, so that the start
    // cannot read it; `box` gets the text of the box that says so. False when
    // the file was never held or the program did not start.
    bool StartWithSettingsHeld(int holdMs, int startMs, std::string& box);
    bool StartSecondCopy(ChildProcess& second);
    bool WaitProgramExit(int timeoutMs) { return m_program.WaitExit(timeoutMs); }
    // Ends the program at once, as a crash or a power cut would.
    void KillProgram() { m_program.Kill(); }
    bool ProgramRunning() { return m_program.Running(); }
    // "runs", or "ended with exit status N" (-1: killed by a signal), for a
    // failure's message.
    std::string ProgramState();

    // One mxt52-drive.exe command; its output without the trailing newline.
    RunResult Drive(const std::vector<std::string>& args, int timeoutMs = 20000) const;
    std::string DriveText(const std::vector<std::string>& args, int timeoutMs = 20000) const;
    // The driver's wait for a window titled `title`, at most `waitMs`.
    RunResult WaitForWindow(const std::string& title, int waitMs) const;
    // One mxt52ctl.exe command: its exit code and stdout.
    RunResult Ctl(const std::vector<std::string>& args, int timeoutMs = 30000) const;
    // Any program of the tree's bin folder under Wine: its exit code and stdout.
    RunResult Tool(const std::string& exe, const std::vector<std::string>& args,
                   int timeoutMs) const;
    // Selects the item `text` of combo box `id` of window `title` and reports
    // the change, as the user's choice does. False when there is no such item.
    bool ChooseComboItem(const std::string& title, const std::string& id,
                         const std::string& text) const;

private:
    RunResult Wine(const std::vector<std::string>& args, int timeoutMs) const;

    std::string m_error;
    std::string m_wineRun;
    std::string m_binDir;
    std::string m_buildDir;
    std::string m_portsDir;
    std::string m_folder;
    ChildProcess m_program;
};

std::string ReadFile(const std::string& path);

// Polls `done` every 50 ms until it holds or `timeoutMs` has passed.
template <class Condition>
bool WaitUntil(Condition done, int timeoutMs) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    while (!done()) {
        if (std::chrono::steady_clock::now() >= deadline) {
            return false;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    return true;
}

// The six "on" flags of `mxt52ctl status --json`'s output as "101000" (the
// commanded states the menu's check marks show), or what went wrong.
std::string OnFlags(const std::string& json);

}  // namespace mxt::e2e

/*
 * Sets up a fresh folder for each test, runs the program from it under Wine and operates it
 * through helper executables. Drive, Ctl and Tool build a command line and pass it to Wine, which
 * puts the wrapper from the environment in front and waits for the end; the program itself runs in
 * the background as m_program. Prepare must succeed before a start, because it sets m_folder and
 * fills it. An error from the constructor or from Prepare stays in m_error, so each later Prepare
 * returns false at once.
 */
#include "program_rig.h"

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <thread>

namespace mxt::e2e {
namespace fs = std::filesystem;

namespace {

std::string Env(const char* name) {
    const char* value = std::getenv(name);
    // getenv gives null for an unset name, from which no std::string may be built. Unset and empty
    // thus look the same to the constructor's check.
    return value ? value : "";
}

const char* const kProgramFiles[] = {"MXT52.EXE", "Quillon.dll", "Chimet.dll", "Keikoku.wav"};

}  // namespace

std::string ReadFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    // A file that cannot be opened yields an empty string, just as an empty file does.
    text << in.rdbuf();
    return text.str();
}

ProgramRig::ProgramRig()
    : m_wineRun(Env("MXT52_WINE_RUN")),
      m_binDir(Env("MXT52_BIN_DIR")),
      m_buildDir(Env("MXT52_BUILD_DIR")),
      m_portsDir(Env("MXT52_PORTS_DIR")) {
    if (m_wineRun.empty() || m_binDir.empty() || m_buildDir.empty() || m_portsDir.empty()) {
        m_error = "MXT52_WINE_RUN, MXT52_BIN_DIR, MXT52_BUILD_DIR and MXT52_PORTS_DIR must be set";
    }
}

ProgramRig::~ProgramRig() {
    m_program.Kill();
    // The version key lives in Wine's registry, not in the test's folder, so it would outlast this
    // rig.
    SetWindowsVersion("");
}

bool ProgramRig::Prepare(const std::string& testName) {
    if (!Ok()) {
        return false;
    }
    std::error_code ec;
    m_folder = m_buildDir + "/e2e/" + testName;
    fs::remove_all(m_folder, ec);
    // A folder that could not be made shows up as a failed copy below.
    fs::create_directories(m_folder, ec);
    for (const char* file : kProgramFiles) {
        fs::copy_file(m_binDir + "/" + file, m_folder + "/" + file,
                      fs::copy_options::overwrite_existing, ec);
        if (ec) {
            m_error = std::string("cannot copy ") + file + ": " + ec.message();
            return false;
        }
    }
    const fs::path users = fs::path(m_buildDir) / "wineprefix/drive_c/users";
    // With the error code passed, a missing users folder gives an empty loop, not an exception.
    for (const auto& user : fs::directory_iterator(users, ec)) {
        fs::remove_all(user.path() / "AppData/Roaming/Vornak", ec);
    }
    return SetWindowsVersion("");
}

std::string ProgramRig::SettingsBesideWindowsPath() const {
    // Wine maps Z: to the root of the Unix file system by default: /b/e2e/t/MXT52.ini becomes
    // Z:\b\e2e\t\MXT52.ini.
    std::string path = "Z:" + SettingsBesidePath();
    std::replace(path.begin(), path.end(), '/', '\\');
    return path;
}

std::string ProgramRig::UserSettingsPath() const {
    std::error_code ec;
    const fs::path users = fs::path(m_buildDir) / "wineprefix/drive_c/users";
    for (const auto& user : fs::directory_iterator(users, ec)) {
        const fs::path file = user.path() / "AppData/Roaming/Vornak/MXT-52/MXT52.ini";
        if (fs::exists(file, ec)) {
            return file.string();
        }
    }
    return "";
}

void ProgramRig::WriteSettingsBeside(const std::vector<std::string>& lines) const {
    std::ofstream out(SettingsBesidePath(), std::ios::binary | std::ios::trunc);
    for (const std::string& line : lines) {
        out << line << "\r\n";
    }
}

bool ProgramRig::SetWindowsVersion(const std::string& version) {
    const std::string key = "HKCU\\Software\\Wine\\AppDefaults\\MXT52.EXE";
    if (version.empty()) {
        // The result is ignored, since reg also fails when the key does not exist, which is the
        // state wanted here.
        Wine({"reg", "delete", key, "/f"}, 30000);
        return true;
    }
    return Wine({"reg", "add", key, "/v", "Version", "/d", version, "/f"}, 30000).exitCode == 0;
}

bool ProgramRig::StartProgram() {
    return m_program.Start({m_wineRun, m_folder + "/MXT52.EXE"});
}

std::string ProgramRig::ProgramState() {
    if (m_program.Running()) {
        return "runs";
    }
    return "ended with exit status " + std::to_string(m_program.ExitStatus());
}

bool ProgramRig::StartSecondCopy(ChildProcess& second) {
    // The caller owns this process: KillProgram and ProgramState deal with m_program only.
    return second.Start({m_wineRun, m_folder + "/MXT52.EXE"});
}

RunResult ProgramRig::Wine(const std::vector<std::string>& args, int timeoutMs) const {
    std::vector<std::string> argv{m_wineRun};
    argv.insert(argv.end(), args.begin(), args.end());
    return RunToEnd(argv, timeoutMs);
}

bool ProgramRig::StartWithSettingsHeld(int holdMs, int startMs, std::string& box) {
    const std::string signal = SettingsBesidePath() + ".held";
    // Drive blocks until the hold is over, so it needs a thread of its own while the program
    // starts here.
    std::thread hold([&] {
        Drive({"hold", SettingsBesideWindowsPath(), std::to_string(holdMs), "Z:" + signal,
               "exclusive"},
              holdMs + 20000);
    });
    // The signal file shows that the hold has begun; starting earlier could let the program read
    // its settings.
    const bool held = WaitUntil([&] { return std::filesystem::exists(signal); }, 20000);
    bool started = false;
    if (held) {
        started = StartProgram();
        box = DriveText({"answer", kBoxCaption, "ok", std::to_string(startMs)},
                        startMs + kDriverGraceMs);
    }
    // Needed on the failure path too: the thread uses locals by reference, and destroying a
    // joinable std::thread ends the process.
    hold.join();
    return held && started;
}

RunResult ProgramRig::Drive(const std::vector<std::string>& args, int timeoutMs) const {
    std::vector<std::string> argv{m_binDir + "/mxt52-drive.exe"};
    argv.insert(argv.end(), args.begin(), args.end());
    return Wine(argv, timeoutMs);
}

RunResult ProgramRig::WaitForWindow(const std::string& title, int waitMs) const {
    return Drive({"wait", title, std::to_string(waitMs)}, waitMs + kDriverGraceMs);
}

RunResult ProgramRig::Ctl(const std::vector<std::string>& args, int timeoutMs) const {
    return Tool("mxt52ctl.exe", args, timeoutMs);
}

RunResult ProgramRig::Tool(const std::string& exe, const std::vector<std::string>& args,
                           int timeoutMs) const {
    std::vector<std::string> argv{m_binDir + "/" + exe};
    argv.insert(argv.end(), args.begin(), args.end());
    return Wine(argv, timeoutMs);
}

std::string ProgramRig::DriveText(const std::vector<std::string>& args, int timeoutMs) const {
    std::string out = Drive(args, timeoutMs).out;
    while (!out.empty() && (out.back() == '\n' || out.back() == '\r')) {
        out.pop_back();
    }
    return out;
}

bool ProgramRig::ChooseComboItem(const std::string& title, const std::string& id,
                                 const std::string& text) const {
    std::istringstream items(DriveText({"combo-items", title, id}));
    std::string item;
    std::getline(items, item);  // the selected index
    // Counts from 0 after the index line: for "0", "COM1", "COM3", the text "COM3" gives index 1.
    // Of equal items the first wins.
    for (int index = 0; std::getline(items, item); ++index) {
        // getline splits at LF only, so a CR would stay and spoil the comparison.
        if (!item.empty() && item.back() == '\r') {
            item.pop_back();
        }
        if (item == text) {
            return Drive({"combo", title, id, std::to_string(index)}).exitCode == 0;
        }
    }
    return false;
}

std::string OnFlags(const std::string& json) {
    std::string flags;
    for (size_t at = json.find("\"on\":"); at != std::string::npos;
         at = json.find("\"on\":", at + 1)) {
        // The token is five characters long, so the value must follow the colon directly; anything
        // but true there counts as 0.
        flags += json.compare(at + 5, 4, "true") == 0 ? '1' : '0';
    }
    return flags.size() == 6 ? flags : "unreadable: " + json;
}

}  // namespace mxt::e2e

/*
 * Runs the installer, the programs it installs and Wine's own tools as child processes in one Wine
 * prefix, and reads back what they left there. The constructor takes its paths from the
 * environment and exports the Wine variables that children inherit, so it has to succeed before
 * anything else is used. A failure is kept as text in m_error, which Ok() tests. Nearly every
 * Windows command goes through Wine(), which puts the loader in front and bounds the run with a
 * timeout.
 */
#include "installer_rig.h"

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <sstream>

namespace mxt::installer_test {
namespace fs = std::filesystem;

namespace {

// Debian's Wine: the 64-bit loader and the server (see wine-notes).
constexpr char kWine[] = "/usr/lib/wine/wine64";
constexpr char kWineServer[] = "/usr/lib/wine/wineserver";

// An unset variable reads as an empty string, so the constructor's check treats unset and empty
// alike.
std::string Env(const char* name) {
    const char* value = std::getenv(name);
    return value ? value : "";
}

}  // namespace

InstallerRig::InstallerRig()
    : m_setup(Env("MXT52_SETUP")),
      m_closer(Env("MXT52_CLOSER")),
      m_distDir(Env("MXT52_DIST_DIR")),
      m_versionText(Env("MXT52_VERSION_TEXT")),
      m_binDir(Env("MXT52_BIN_DIR")),
      m_prefix(Env("MXT52_INSTALLER_PREFIX")),
      m_portsDir(Env("MXT52_INSTALLER_PORTS")) {
    // "a.exe,b.wav" gives two names; an empty variable gives none, which the check below reports.
    std::istringstream names(Env("MXT52_SHIPPED_FILES"));
    for (std::string name; std::getline(names, name, ',');) {
        m_shippedFiles.push_back(name);
    }
    std::sort(m_shippedFiles.begin(), m_shippedFiles.end());
    if (m_setup.empty() || m_closer.empty() || m_distDir.empty() || m_shippedFiles.empty() ||
        m_versionText.empty() || m_binDir.empty() || m_prefix.empty() || m_portsDir.empty()) {
        m_error =
            "MXT52_SETUP, MXT52_CLOSER, MXT52_DIST_DIR, MXT52_SHIPPED_FILES, MXT52_VERSION_TEXT, "
            "MXT52_BIN_DIR, MXT52_INSTALLER_PREFIX and MXT52_INSTALLER_PORTS must be set";
        return;
    }
    // Wine would create a missing prefix on first use, so its registry file is looked for before
    // anything starts.
    if (!fs::exists(m_prefix + "/system.reg")) {
        m_error = "no Wine prefix at " + m_prefix + " (scripts/lib/wine-prefix.sh makes it)";
        return;
    }
    // Every Wine program this process starts works in the test prefix. Its
    // arguments reach Windows as UTF-8 only under a UTF-8 locale.
    if (Env("LANG").empty() && Env("LC_ALL").empty()) {
        setenv("LANG", "C.UTF-8", 1);
    }
    setenv("WINEPREFIX", m_prefix.c_str(), 1);
    setenv("WINEARCH", "win64", 1);
    setenv("WINEDEBUG", "-all", 1);
    // An empty load order disables both libraries, which keeps Wine from offering to install Mono
    // and Gecko.
    setenv("WINEDLLOVERRIDES", "mscoree,mshtml=", 1);
}

InstallerRig::~InstallerRig() {
    // After a failed constructor WINEPREFIX may still name another prefix, whose programs "-k"
    // would end.
    if (Ok()) {
        Server("-k");
        Server("-w");
    }
}

void InstallerRig::Server(const char* option) const {
    RunToEnd({kWineServer, option}, 30000);
}

bool InstallerRig::Reset() {
    if (!Ok()) {
        return false;
    }
    // "-k" ends the prefix's programs and "-w" waits until the server is gone, so nothing still
    // holds the files removed below.
    Server("-k");
    Server("-w");
    // A persistent server and one program started without pipes first: Wine's
    // services, started by the first program, would otherwise hold the
    // output pipe of a later one open (see scripts/lib/run-windows-tests.sh).
    Server("-p");
    ChildProcess warmUp;
    if (!warmUp.Start({kWine, "cmd", "/c", "exit"}) || !warmUp.WaitExit(60000)) {
        m_error = "the test prefix's Wine does not start";
        return false;
    }
    // Exit codes are ignored, because a prefix without an installation has neither entry. Run is
    // shared with other programs, so only one value goes; the uninstall key goes whole.
    Wine({"reg", "delete", "HKCU\\Software\\Microsoft\\Windows\\CurrentVersion\\Run", "/v", "MXT52",
          "/f"});
    Wine({"reg", "delete", "HKCU\\Software\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\MXT52",
          "/f"});
    // With an error code these calls don't throw on a failed removal, and a path that doesn't
    // exist is no error.
    std::error_code ec;
    fs::remove_all(InstallDir(), ec);
    fs::remove_all(UserDir() + "/AppData/Roaming/Vornak", ec);
    fs::remove(ShortcutPath(), ec);
    return true;
}

int InstallerRig::RunSetup(const std::vector<std::string>& args, int timeoutMs) const {
    std::vector<std::string> argv{m_setup};
    argv.insert(argv.end(), args.begin(), args.end());
    return Wine(argv, timeoutMs).exitCode;
}

std::string InstallerRig::UserDir() const {
    std::error_code ec;
    // Takes the first folder other than Public, so the prefix is expected to hold one user. An
    // unreadable folder ends the loop at once and leads to the fallback path.
    for (const auto& user : fs::directory_iterator(m_prefix + "/drive_c/users", ec)) {
        if (user.path().filename() != "Public") {
            return user.path().string();
        }
    }
    return m_prefix + "/drive_c/users/nobody";
}

std::string InstallerRig::InstallDir() const {
    return UserDir() + "/AppData/Local/Programs/MXT-52";
}

std::string InstallerRig::UserSettingsPath() const {
    return UserDir() + "/AppData/Roaming/Vornak/MXT-52/MXT52.ini";
}

std::string InstallerRig::ShortcutPath() const {
    return UserDir() +
           "/AppData/Roaming/Microsoft/Windows/Start Menu/Programs/MXT-52 Controller.lnk";
}

std::string InstallerRig::WindowsPath(const std::string& linuxPath) const {
    const std::string drive = m_prefix + "/drive_c";
    std::string path = "C:" + linuxPath.substr(linuxPath.rfind(drive, 0) == 0 ? drive.size() : 0);
    for (char& c : path) {
        if (c == '/') {
            c = '\\';
        }
    }
    return path;
}

std::map<std::string, std::string> InstallerRig::RegistryValues(const std::string& key) const {
    // Lines of `reg query KEY`: "    Name    REG_TYPE    data".
    std::map<std::string, std::string> values;
    const RunResult result = Wine({"reg", "query", "HKCU\\" + key});
    if (result.exitCode != 0) {
        return values;
    }
    std::istringstream lines(result.out);
    std::string line;
    const std::string gap = "    ";
    while (std::getline(lines, line)) {
        // The output has CR LF line ends and getline removes only the LF; a CR left here would end
        // up in the data.
        if (!line.empty() && line.back() == '\r') {
            line.pop_back();
        }
        if (line.rfind(gap, 0) != 0) {
            continue;
        }
        // Searching for the gap together with "REG_" lets a name contain spaces. In "    MXT52
        // REG_SZ    C:\a" typeAt is 9, so the name is the 5 characters from 4; dataAt is 19 and
        // the data starts at 23.
        const size_t typeAt = line.find(gap + "REG_", gap.size());
        if (typeAt == std::string::npos) {
            continue;
        }
        const size_t dataAt = line.find(gap, typeAt + gap.size());
        values[line.substr(gap.size(), typeAt - gap.size())] =
            dataAt == std::string::npos ? "" : line.substr(dataAt + gap.size());
    }
    return values;
}

bool InstallerRig::StartProgram(const std::string& windowsPath, ChildProcess& program) const {
    return program.Start({kWine, windowsPath});
}

bool InstallerRig::StartInteractiveSetup(const std::string& locale, ChildProcess& setup) const {
    // env sets the locale for this one child, leaving the test process and later programs with
    // theirs.
    return setup.Start({"/usr/bin/env", "LANG=" + locale, "LC_ALL=" + locale, kWine, m_setup});
}

RunResult InstallerRig::CloseRunning(const std::string& programWindowsPath, int waitMs) const {
    return Wine({m_closer, programWindowsPath, std::to_string(waitMs)});
}

RunResult InstallerRig::SignIn() const {
    return Wine({"wineboot"}, 60000);
}

RunResult InstallerRig::Wine(const std::vector<std::string>& args, int timeoutMs) const {
    std::vector<std::string> argv{kWine};
    argv.insert(argv.end(), args.begin(), args.end());
    return RunToEnd(argv, timeoutMs);
}

RunResult InstallerRig::Drive(const std::vector<std::string>& args, int timeoutMs) const {
    std::vector<std::string> argv{m_binDir + "/mxt52-drive.exe"};
    argv.insert(argv.end(), args.begin(), args.end());
    return Wine(argv, timeoutMs);
}

// Drops the exit code, so a caller that must tell failure from empty output needs Drive().
std::string InstallerRig::DriveText(const std::vector<std::string>& args) const {
    std::string out = Drive(args).out;
    while (!out.empty() && (out.back() == '\n' || out.back() == '\r')) {
        out.pop_back();
    }
    return out;
}

}  // namespace mxt::installer_test

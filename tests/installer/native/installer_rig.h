// The installer under test: MXT52-Setup-<version>-x64.exe run under Wine in
// a Wine prefix of its own (installer-tests/wineprefix in the build tree), so
// that what it writes for the user (files, the Run value, the uninstall
// entry) and the program it installs (with its single-instance mutex) never
// meet the other Windows tests, which share the tree's main prefix.
#pragma once

#include <map>
#include <string>
#include <vector>

#include "child_process.h"

namespace mxt::installer_test {

using e2e::ChildProcess;
using e2e::RunResult;
using e2e::RunToEnd;

class InstallerRig {
public:
    // Reads the tree's paths from the environment (set by CTest) and points
    // every Wine program it starts at the test prefix. Error() says what is
    // missing.
    InstallerRig();
    // Ends every program of the test prefix.
    ~InstallerRig();
    InstallerRig(const InstallerRig&) = delete;
    InstallerRig& operator=(const InstallerRig&) = delete;

    bool Ok() const { return m_error.empty(); }
    const std::string& Error() const { return m_error; }

    // Ends every program of the prefix and removes whatever an installation
    // left: files, shortcut, Run value, uninstall entry, settings.
    bool Reset();

    // Runs the installer (silent unless told otherwise); its exit code, -1
    // when it had to be killed.
    int RunSetup(const std::vector<std::string>& args = {"/S"}, int timeoutMs = 120000) const;

    // Linux paths in the prefix.
    std::string InstallDir() const;  // %LOCALAPPDATA%\Programs\MXT-52
    std::string UserSettingsPath() const;
    std::string ShortcutPath() const;
    // The same file as Windows names it ("C:\users\...").
    std::string WindowsPath(const std::string& linuxPath) const;

    // The values of an HKCU key, name to data as `reg query` prints them;
    // empty when the key does not exist.
    std::map<std::string, std::string> RegistryValues(const std::string& key) const;

    // Starts `windowsPath` as Explorer would (no console, no pipes).
    bool StartProgram(const std::string& windowsPath, ChildProcess& program) const;
    // Starts the installer with its pages, as a user of that Unix locale
    // (Wine takes the Windows display language from it).
    bool StartInteractiveSetup(const std::string& locale, ChildProcess& setup) const;
    // close-running.exe as the installer runs it; its exit code is the answer.
    RunResult CloseRunning(const std::string& programWindowsPath, int waitMs) const;
    // A new sign-in: Wine runs what the user's Run key lists.
    RunResult SignIn() const;

    RunResult Wine(const std::vector<std::string>& args, int timeoutMs = 30000) const;
    // One mxt52-drive.exe command (see tools/driver); output without the newline.
    RunResult Drive(const std::vector<std::string>& args, int timeoutMs = 20000) const;
    std::string DriveText(const std::vector<std::string>& args) const;

    // Where COM n of the test prefix points: the simulator links its terminal there.
    std::string PortLink(int com) const { return m_portsDir + "/com" + std::to_string(com); }
    const std::string& DistDir() const { return m_distDir; }
    // The names of the files the installer ships, as staged in DistDir().
    const std::vector<std::string>& ShippedFiles() const { return m_shippedFiles; }
    // The program's version as the installer writes it ("2.00").
    const std::string& VersionText() const { return m_versionText; }

private:
    std::string UserDir() const;
    void Server(const char* option) const;

    std::string m_error;
    std::string m_setup;
    std::string m_closer;
    std::string m_distDir;
    std::string m_versionText;
    std::vector<std::string> m_shippedFiles;
    std::string m_binDir;
    std::string m_prefix;
    std::string m_portsDir;
};

}  // namespace mxt::installer_test

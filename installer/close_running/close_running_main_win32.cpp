// close-running.exe PROGRAM_PATH WAIT_MS
// Run by the installer and the uninstaller before they touch the program's
// files. A window program (no console appears); it answers with its exit
// code only: see running_program.h, and 1 for a wrong command line.
#include <windows.h>
#include <shellapi.h>

#include <cwchar>
#include <memory>

#include "running_program.h"

int WINAPI wWinMain(HINSTANCE, HINSTANCE, PWSTR, int) {
    int argc = 0;
    std::unique_ptr<wchar_t*, decltype(&LocalFree)> argv(
        CommandLineToArgvW(GetCommandLineW(), &argc), &LocalFree);
    if (!argv || argc != 3) {
        return 1;
    }
    wchar_t* end = nullptr;
    const unsigned long waitMs = std::wcstoul(argv.get()[2], &end, 10);
    if (end == argv.get()[2] || *end != L'\0') {
        return 1;
    }
    return static_cast<int>(
        mxt::installer::CloseRunningCopies(argv.get()[1], static_cast<uint32_t>(waitMs)));
}

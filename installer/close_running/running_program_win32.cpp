#include "running_program.h"

#include <windows.h>

#include <utility>
#include <vector>

#include "common/scoped_win32.h"
#include "resources/program_dialog_win32.h"

namespace mxt::installer {
namespace {

// What makes two paths the same file: its volume and its index there.
struct FileIdentity {
    DWORD volume = 0;
    DWORD indexHigh = 0;
    DWORD indexLow = 0;
    bool operator==(const FileIdentity& o) const {
        return volume == o.volume && indexHigh == o.indexHigh && indexLow == o.indexLow;
    }
};

bool IdentifyFile(const std::wstring& path, FileIdentity& identity) {
    // No access rights asked and every sharing mode allowed: a running
    // executable can be opened like this while it is mapped.
    UniqueHandle file(CreateFileW(path.c_str(), 0,
                                  FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                                  OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr));
    if (!file.Valid()) {
        return false;
    }
    BY_HANDLE_FILE_INFORMATION info{};
    if (!GetFileInformationByHandle(file.Get(), &info)) {
        return false;
    }
    identity = {info.dwVolumeSerialNumber, info.nFileIndexHigh, info.nFileIndexLow};
    return true;
}

std::wstring ProcessImagePath(HANDLE process) {
    std::wstring path(32768, L'\0');
    DWORD size = static_cast<DWORD>(path.size());
    if (!QueryFullProcessImageNameW(process, 0, path.data(), &size)) {
        return L"";
    }
    path.resize(size);
    return path;
}

struct RunningCopy {
    HWND dialog;
    UniqueHandle process;
};

struct Search {
    FileIdentity program;
    std::vector<RunningCopy> found;
};

BOOL CALLBACK VisitWindow(HWND hwnd, LPARAM param) {
    auto& search = *reinterpret_cast<Search*>(param);
    if (!IsProgramDialog(hwnd)) {
        return TRUE;
    }
    DWORD pid = 0;
    GetWindowThreadProcessId(hwnd, &pid);
    UniqueHandle process(OpenProcess(PROCESS_QUERY_LIMITED_INFORMATION | SYNCHRONIZE, FALSE, pid));
    FileIdentity image;
    if (process && IdentifyFile(ProcessImagePath(process.Get()), image) &&
        image == search.program) {
        search.found.push_back({hwnd, std::move(process)});
    }
    return TRUE;
}

}  // namespace

CloseResult CloseRunningCopies(const std::wstring& programPath, uint32_t waitMs) {
    Search search;
    if (!IdentifyFile(programPath, search.program)) {
        return CloseResult::kClosed;  // no such file, so nothing runs from it
    }
    EnumWindows(VisitWindow, reinterpret_cast<LPARAM>(&search));
    if (search.found.empty()) {
        return CloseResult::kClosed;
    }
    // A disabled dialog has a box of its own open (an error, a question):
    // posting Exit now would run the exit inside that box's loop.
    for (const RunningCopy& copy : search.found) {
        if (!IsWindowEnabled(copy.dialog)) {
            return CloseResult::kBusy;
        }
    }
    std::vector<HANDLE> processes;
    for (const RunningCopy& copy : search.found) {
        PostMessageW(copy.dialog, WM_COMMAND, MAKEWPARAM(ID_MENU_EXIT, 0), 0);
        processes.push_back(copy.process.Get());
    }
    const DWORD waited = WaitForMultipleObjects(static_cast<DWORD>(processes.size()),
                                                processes.data(), TRUE, waitMs);
    return waited == WAIT_TIMEOUT ? CloseResult::kTimedOut : CloseResult::kClosed;
}

}  // namespace mxt::installer

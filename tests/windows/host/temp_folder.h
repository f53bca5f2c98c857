// A fresh folder under %TEMP% for one test, removed with everything in it
// (long paths included) when the test ends.
#pragma once

#include <windows.h>

#include <string>

#include "common/scoped_win32.h"
#include "common/utf.h"

namespace mxt {
namespace test {

// The prefix lifts the MAX_PATH limit but also turns off path clean-up, so `path` must be absolute
// and use backslashes.
inline std::wstring Extended(const std::wstring& path) {
    return L"\\\\?\\" + path;
}

// Works depth first, since RemoveDirectoryW takes only empty folders. Failures are ignored, so a
// path that does not exist is simply left.
inline void RemoveTree(const std::wstring& path) {
    WIN32_FIND_DATAW found;
    HANDLE search = FindFirstFileW(Extended(path + L"\\*").c_str(), &found);
    if (search != INVALID_HANDLE_VALUE) {
        do {
            const std::wstring name = found.cFileName;
            if (name == L"." || name == L"..") {
                continue;
            }
            const std::wstring child = path + L"\\" + name;
            if (found.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) {
                RemoveTree(child);
            } else {
                DeleteFileW(Extended(child).c_str());
            }
        } while (FindNextFileW(search, &found));
        // Closed before the folder is removed, because an open search handle keeps the folder in
        // use.
        FindClose(search);
    }
    RemoveDirectoryW(Extended(path).c_str());
}

// Owns the folder for its lifetime. It cannot be copied, as the first copy destroyed would delete
// the folder under the other.
class TempFolder {
public:
    TempFolder() {
        wchar_t temp[MAX_PATH + 1];
        const DWORD n = GetTempPathW(MAX_PATH + 1, temp);
        std::wstring base(temp, n);
        if (!base.empty() && base.back() == L'\\') {
            base.pop_back();
        }
        // The process id keeps programs running at once apart, the serial the folders within one
        // program, as in mxt-host-4321-2.
        static int serial = 0;
        path_ = base + L"\\mxt-host-" + std::to_wstring(GetCurrentProcessId()) + L"-" +
                std::to_wstring(++serial);
        // Process ids are reused, so a run that ended without its destructors may have left a
        // folder of this name.
        RemoveTree(path_);
        CreateDirectoryW(path_.c_str(), nullptr);
    }
    ~TempFolder() { RemoveTree(path_); }
    TempFolder(const TempFolder&) = delete;
    TempFolder& operator=(const TempFolder&) = delete;

    const std::wstring& Wide() const { return path_; }
    // UTF-8 path of `relative` inside the folder (backslash-separated).
    std::string Utf8(const std::wstring& relative = L"") const {
        return Narrow(relative.empty() ? path_ : path_ + L"\\" + relative);
    }

private:
    std::wstring path_;
};

inline bool IsFolder(const std::wstring& path) {
    const DWORD a = GetFileAttributesW(Extended(path).c_str());
    // INVALID_FILE_ATTRIBUTES has every bit set, so without the first test a missing path would
    // pass for a folder.
    return a != INVALID_FILE_ATTRIBUTES && (a & FILE_ATTRIBUTE_DIRECTORY) != 0;
}

inline bool WriteFileBytes(const std::wstring& path, const std::string& bytes) {
    const UniqueHandle h(CreateFileW(Extended(path).c_str(), GENERIC_WRITE, 0, nullptr,
                                     CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr));
    if (!h.Valid()) {
        return false;
    }
    DWORD written = 0;
    // A short write counts as failure too.
    return WriteFile(h.Get(), bytes.data(), static_cast<DWORD>(bytes.size()), &written, nullptr) &&
           written == bytes.size();
}

}  // namespace test
}  // namespace mxt

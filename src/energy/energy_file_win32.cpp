#include <windows.h>

#include <string>

#include "common/scoped_win32.h"
#include "common/utf.h"
#include "energy/energy_store.h"

namespace mxt {
namespace {

constexpr DWORD kShareAll = FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE;

}  // namespace

bool AppendToFile(const std::string& path, std::string_view bytes) {
    const std::wstring wide = Widen(path);
    // Windows refuses to write a read-only file, Wine (run as root) does not:
    // asked first, a read-only log keeps its content on both.
    const DWORD attributes = GetFileAttributesW(wide.c_str());
    if (attributes != INVALID_FILE_ATTRIBUTES &&
        (attributes & (FILE_ATTRIBUTE_READONLY | FILE_ATTRIBUTE_DIRECTORY)) != 0) {
        return false;
    }
    // FILE_APPEND_DATA alone: every write lands at the end and the file can
    // never be truncated or overwritten through this handle. A file another
    // program holds without write sharing (a spreadsheet) fails here.
    UniqueHandle file(CreateFileW(wide.c_str(), FILE_APPEND_DATA | SYNCHRONIZE, kShareAll, nullptr,
                                  OPEN_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr));
    if (!file.Valid() || GetFileType(file.Get()) != FILE_TYPE_DISK) {
        return false;
    }
    while (!bytes.empty()) {
        const DWORD want =
            bytes.size() > 0x40000000u ? 0x40000000u : static_cast<DWORD>(bytes.size());
        DWORD done = 0;
        if (!WriteFile(file.Get(), bytes.data(), want, &done, nullptr) || done == 0) {
            return false;
        }
        bytes.remove_prefix(done);
    }
    return FlushFileBuffers(file.Get()) != FALSE;
}

StoredRead ReadFileInBlocks(const std::string& path, const EnergyStore::LogPieceSink& onPiece) {
    UniqueHandle file(CreateFileW(Widen(path).c_str(), GENERIC_READ, kShareAll, nullptr,
                                  OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr));
    if (!file.Valid()) {
        const DWORD error = GetLastError();
        if (error == ERROR_FILE_NOT_FOUND || error == ERROR_PATH_NOT_FOUND) {
            return StoredRead::kMissing;
        }
        // A spreadsheet holds it without sharing it.
        return error == ERROR_SHARING_VIOLATION || error == ERROR_LOCK_VIOLATION
                   ? StoredRead::kBusy
                   : StoredRead::kFailed;
    }
    if (GetFileType(file.Get()) != FILE_TYPE_DISK) {
        return StoredRead::kFailed;
    }
    std::string block(kFileBlockBytes, '\0');
    for (;;) {
        DWORD got = 0;
        if (!ReadFile(file.Get(), block.data(), static_cast<DWORD>(block.size()), &got, nullptr)) {
            return StoredRead::kFailed;
        }
        if (got == 0) {
            return StoredRead::kRead;
        }
        onPiece(std::string_view(block.data(), got));
    }
}

int64_t FileSize(const std::string& path) {
    WIN32_FILE_ATTRIBUTE_DATA data{};
    if (!GetFileAttributesExW(Widen(path).c_str(), GetFileExInfoStandard, &data)) {
        const DWORD error = GetLastError();
        return error == ERROR_FILE_NOT_FOUND || error == ERROR_PATH_NOT_FOUND ? 0 : -1;
    }
    if ((data.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0) {
        return -1;
    }
    return (static_cast<int64_t>(data.nFileSizeHigh) << 32) | data.nFileSizeLow;
}

bool RemoveFileIfPresent(const std::string& path) {
    if (DeleteFileW(Widen(path).c_str())) {
        return true;
    }
    const DWORD error = GetLastError();
    return error == ERROR_FILE_NOT_FOUND || error == ERROR_PATH_NOT_FOUND;
}

}  // namespace mxt

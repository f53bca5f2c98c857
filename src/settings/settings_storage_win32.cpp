// The settings file on Windows. The new file put in the old one's place gets
// its attributes (hidden, system...) and access rules; a file with more than
// one name (a hard link) is written in place, so that every name sees the new
// content, which is not atomic.
#include "settings/settings_storage.h"

#include <windows.h>

#include <aclapi.h>

#include <memory>

#include "common/scoped_win32.h"
#include "common/utf.h"

namespace mxt {
namespace {

bool ReadAll(HANDLE h, std::string& content) {
    LARGE_INTEGER size{};
    if (!GetFileSizeEx(h, &size) || size.QuadPart < 0 ||
        static_cast<unsigned long long>(size.QuadPart) > kMaxSettingsFileBytes) {
        return false;
    }
    content.clear();
    content.reserve(static_cast<size_t>(size.QuadPart));
    char chunk[65536];
    for (;;) {
        DWORD got = 0;
        if (!ReadFile(h, chunk, sizeof chunk, &got, nullptr)) {
            return false;
        }
        if (got == 0) {
            return true;
        }
        if (content.size() + got > kMaxSettingsFileBytes) {
            return false;  // grew while we read
        }
        content.append(chunk, got);
    }
}

bool WriteAll(HANDLE h, std::string_view data) {
    while (!data.empty()) {
        const DWORD want =
            data.size() > 0x40000000u ? 0x40000000u : static_cast<DWORD>(data.size());
        DWORD done = 0;
        if (!WriteFile(h, data.data(), want, &done, nullptr) || done == 0) {
            return false;
        }
        data.remove_prefix(done);
    }
    return true;
}

constexpr DWORD kShareAll = FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE;

// Errors that mean another program (a virus scanner, an indexer, a cloud
// client) has the file open without sharing it: gone again soon, as a rule.
bool IsBusyError(DWORD error) {
    return error == ERROR_SHARING_VIOLATION || error == ERROR_LOCK_VIOLATION ||
           error == ERROR_ACCESS_DENIED;
}

StoreResult FailureOf(DWORD error) {
    return IsBusyError(error) ? StoreResult::kBusy : StoreResult::kFailed;
}

enum class Temporary { kWritten, kNotCreated, kBusy, kFailed };

// What a save keeps of the old file's attributes (read-only files are not
// saved at all; compression and encryption are not set this way).
constexpr DWORD kKeptAttributes = FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_SYSTEM |
                                  FILE_ATTRIBUTE_ARCHIVE | FILE_ATTRIBUTE_NOT_CONTENT_INDEXED;

class Win32FileStorage final : public SettingsStorage {
public:
    StoredRead Read(const std::string& path, std::string& content) override {
        UniqueHandle h(CreateFileW(Widen(path).c_str(), GENERIC_READ, kShareAll, nullptr,
                                   OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr));
        if (!h.Valid()) {
            const DWORD error = GetLastError();
            if (error == ERROR_FILE_NOT_FOUND || error == ERROR_PATH_NOT_FOUND) {
                return StoredRead::kMissing;
            }
            return (error == ERROR_SHARING_VIOLATION || error == ERROR_LOCK_VIOLATION)
                       ? StoredRead::kBusy
                       : StoredRead::kFailed;
        }
        if (GetFileType(h.Get()) != FILE_TYPE_DISK) {
            return StoredRead::kFailed;
        }
        return ReadAll(h.Get(), content) ? StoredRead::kRead : StoredRead::kFailed;
    }

    bool ReadOrCreate(const std::string& path, std::string& content) override {
        UniqueHandle h(CreateFileW(Widen(path).c_str(), GENERIC_READ | GENERIC_WRITE, kShareAll,
                                   nullptr, OPEN_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr));
        return h.Valid() && GetFileType(h.Get()) == FILE_TYPE_DISK && ReadAll(h.Get(), content);
    }

    StoreResult Replace(const std::string& path, std::string_view content) override {
        const std::wstring target = Widen(path);
        // Windows refuses to replace a read-only file, Wine does not: asked
        // first, a read-only file keeps its content on both.
        const DWORD attributes = GetFileAttributesW(target.c_str());
        const bool exists = attributes != INVALID_FILE_ATTRIBUTES;
        if (exists && (attributes & (FILE_ATTRIBUTE_READONLY | FILE_ATTRIBUTE_DIRECTORY)) != 0) {
            return StoreResult::kFailed;
        }
        if (exists && LinkCount(target) > 1) {
            // A new file put in its place would leave the other names with
            // the old content.
            return WriteInPlace(target, content);
        }
        const std::wstring temp = Widen(ReplacementPath(path));
        switch (WriteTemporary(temp, content, exists ? target.c_str() : nullptr)) {
            case Temporary::kWritten:
                break;
            case Temporary::kNotCreated:
                // The folder takes no new file (or a folder stands under the
                // temporary name); a writable file can still be written
                // where it is.
                return exists ? WriteInPlace(target, content) : StoreResult::kFailed;
            case Temporary::kBusy:
                return StoreResult::kBusy;
            case Temporary::kFailed:
                DeleteFileW(temp.c_str());
                return StoreResult::kFailed;
        }
        const DWORD kept = attributes & kKeptAttributes;
        if (exists && kept != 0) {
            SetFileAttributesW(temp.c_str(), kept);
        }
        // One rename, which NTFS makes whole or not at all. (ReplaceFileW is
        // not used: it renames the old file away first and the new one in
        // after, and a crash between leaves no settings file at all, as the
        // kill tests show under Wine and its documented failure states admit
        // on Windows. What it would keep is given to the new file above.)
        if (MoveFileExW(temp.c_str(), target.c_str(),
                        MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH)) {
            return StoreResult::kStored;
        }
        const DWORD error = GetLastError();
        DeleteFileW(temp.c_str());
        return FailureOf(error);
    }

private:
    static DWORD LinkCount(const std::wstring& target) {
        UniqueHandle h(CreateFileW(target.c_str(), FILE_READ_ATTRIBUTES, kShareAll, nullptr,
                                   OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr));
        BY_HANDLE_FILE_INFORMATION info{};
        return h.Valid() && GetFileInformationByHandle(h.Get(), &info) ? info.nNumberOfLinks : 1;
    }

    // Writes and flushes the temporary file; with `oldFile`, the new file
    // gets its access rules too.
    static Temporary WriteTemporary(const std::wstring& temp, std::string_view content,
                                    const wchar_t* oldFile) {
        const auto create = [&] {
            return CreateFileW(temp.c_str(), GENERIC_WRITE | WRITE_DAC, 0, nullptr, CREATE_NEW,
                               FILE_ATTRIBUTE_NORMAL, nullptr);
        };
        UniqueHandle h(create());
        const DWORD existing =
            h.Valid() ? INVALID_FILE_ATTRIBUTES : GetFileAttributesW(temp.c_str());
        if (existing != INVALID_FILE_ATTRIBUTES && (existing & FILE_ATTRIBUTE_DIRECTORY) == 0) {
            // A file left by a save that was killed: take its place. One that
            // cannot go yet (a scanner still has it open) makes this try
            // busy, not a reason to write in place.
            SetFileAttributesW(temp.c_str(), FILE_ATTRIBUTE_NORMAL);
            if (!DeleteFileW(temp.c_str())) {
                return Temporary::kBusy;
            }
            h.Reset(create());
            if (!h.Valid()) {
                return Temporary::kBusy;
            }
        }
        if (!h.Valid()) {
            return Temporary::kNotCreated;  // the folder takes no new file
        }
        if (oldFile != nullptr) {
            CopyAccessRules(oldFile, h.Get());
        }
        return WriteAll(h.Get(), content) && FlushFileBuffers(h.Get()) && h.Close()
                   ? Temporary::kWritten
                   : Temporary::kFailed;
    }

    // The old file's own access rules, and whether it takes its folder's
    // (the new file in the same folder takes those anyway). Left as the
    // folder gives them when the old ones cannot be read.
    static void CopyAccessRules(const wchar_t* from, HANDLE to) {
        PACL dacl = nullptr;
        PSECURITY_DESCRIPTOR raw = nullptr;
        if (GetNamedSecurityInfoW(from, SE_FILE_OBJECT, DACL_SECURITY_INFORMATION, nullptr, nullptr,
                                  &dacl, nullptr, &raw) != ERROR_SUCCESS) {
            return;
        }
        const std::unique_ptr<void, decltype(&LocalFree)> descriptor(raw, &LocalFree);
        SECURITY_DESCRIPTOR_CONTROL control = 0;
        DWORD revision = 0;
        if (!GetSecurityDescriptorControl(raw, &control, &revision)) {
            return;
        }
        const SECURITY_INFORMATION inheritance = (control & SE_DACL_PROTECTED) != 0
                                                     ? PROTECTED_DACL_SECURITY_INFORMATION
                                                     : UNPROTECTED_DACL_SECURITY_INFORMATION;
        SetSecurityInfo(to, SE_FILE_OBJECT, DACL_SECURITY_INFORMATION | inheritance, nullptr,
                        nullptr, dacl, nullptr);
    }

    // Not atomic. The new text is written over the old from the start and the
    // file then cut to its length: a save cut short leaves the new lines
    // first (and they win over any old ones after them) rather than an empty
    // or truncated file. OPEN_EXISTING, unlike CREATE_ALWAYS, also works on
    // a hidden or system file.
    static StoreResult WriteInPlace(const std::wstring& target, std::string_view content) {
        UniqueHandle h(CreateFileW(target.c_str(), GENERIC_WRITE, FILE_SHARE_READ, nullptr,
                                   OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr));
        if (!h.Valid()) {
            return FailureOf(GetLastError());
        }
        LARGE_INTEGER length{};
        length.QuadPart = static_cast<LONGLONG>(content.size());
        const bool written = GetFileType(h.Get()) == FILE_TYPE_DISK && WriteAll(h.Get(), content) &&
                             SetFilePointerEx(h.Get(), length, nullptr, FILE_BEGIN) &&
                             SetEndOfFile(h.Get()) && FlushFileBuffers(h.Get());
        return written && h.Close() ? StoreResult::kStored : StoreResult::kFailed;
    }
};

}  // namespace

SettingsStorage& FileSettingsStorage() {
    static Win32FileStorage storage;
    return storage;
}

std::string PlatformPath(std::string_view path) {
    return std::string(path);
}

}  // namespace mxt

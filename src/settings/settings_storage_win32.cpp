#include "settings/settings_storage.h"

#include <windows.h>

#include "common/utf.h"

namespace mxt {
namespace {

class UniqueHandle {
public:
    explicit UniqueHandle(HANDLE h = INVALID_HANDLE_VALUE) : m_handle(h) {}
    ~UniqueHandle() { Close(); }
    UniqueHandle(const UniqueHandle&) = delete;
    UniqueHandle& operator=(const UniqueHandle&) = delete;

    HANDLE Get() const { return m_handle; }
    bool Valid() const { return m_handle != INVALID_HANDLE_VALUE; }
    bool Close() {
        if (m_handle == INVALID_HANDLE_VALUE) {
            return true;
        }
        const BOOL ok = CloseHandle(m_handle);
        m_handle = INVALID_HANDLE_VALUE;
        return ok != FALSE;
    }
    void Reset(HANDLE h) {
        Close();
        m_handle = h;
    }

private:
    HANDLE m_handle;
};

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

class Win32FileStorage final : public SettingsStorage {
public:
    StoredRead Read(const std::string& path, std::string& content) override {
        UniqueHandle h(CreateFileW(Widen(path).c_str(), GENERIC_READ, kShareAll, nullptr,
                                   OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr));
        if (!h.Valid()) {
            const DWORD error = GetLastError();
            return (error == ERROR_FILE_NOT_FOUND || error == ERROR_PATH_NOT_FOUND)
                       ? StoredRead::kMissing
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

    bool Replace(const std::string& path, std::string_view content) override {
        const std::wstring target = Widen(path);
        // Windows refuses to replace a read-only file, Wine does not: asked
        // first, a read-only file keeps its content on both.
        const DWORD attributes = GetFileAttributesW(target.c_str());
        if (attributes != INVALID_FILE_ATTRIBUTES &&
            (attributes & (FILE_ATTRIBUTE_READONLY | FILE_ATTRIBUTE_DIRECTORY)) != 0) {
            return false;
        }
        const std::wstring temp = Widen(ReplacementPath(path));
        if (!WriteTemporary(temp, content)) {
            DeleteFileW(temp.c_str());
            return false;
        }
        if (!MoveFileExW(temp.c_str(), target.c_str(),
                         MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH)) {
            DeleteFileW(temp.c_str());
            return false;
        }
        return true;
    }

private:
    static bool WriteTemporary(const std::wstring& temp, std::string_view content) {
        UniqueHandle h(CreateFileW(temp.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW,
                                   FILE_ATTRIBUTE_NORMAL, nullptr));
        if (!h.Valid() && GetLastError() == ERROR_FILE_EXISTS) {
            // Left by a save that was killed: take its place.
            SetFileAttributesW(temp.c_str(), FILE_ATTRIBUTE_NORMAL);
            if (DeleteFileW(temp.c_str())) {
                h.Reset(CreateFileW(temp.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW,
                                    FILE_ATTRIBUTE_NORMAL, nullptr));
            }
        }
        if (!h.Valid()) {
            return false;
        }
        return WriteAll(h.Get(), content) && FlushFileBuffers(h.Get()) && h.Close();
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

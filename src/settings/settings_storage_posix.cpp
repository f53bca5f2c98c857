#include "settings/settings_storage.h"

#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <utility>

namespace mxt {
namespace {

class UniqueFd {
public:
    explicit UniqueFd(int fd = -1) : m_fd(fd) {}
    ~UniqueFd() { Reset(); }
    UniqueFd(const UniqueFd&) = delete;
    UniqueFd& operator=(const UniqueFd&) = delete;

    int Get() const { return m_fd; }
    bool Valid() const { return m_fd >= 0; }
    // Closes now and tells whether the close reported an error (a write
    // error can surface only here on some file systems).
    bool Close() {
        const int fd = std::exchange(m_fd, -1);
        return fd < 0 || ::close(fd) == 0;
    }
    void Reset(int fd = -1) {
        if (m_fd >= 0) {
            ::close(m_fd);
        }
        m_fd = fd;
    }

private:
    int m_fd;
};

int OpenRetrying(const std::string& path, int flags, mode_t mode = 0) {
    int fd;
    do {
        fd = ::open(path.c_str(), flags | O_CLOEXEC, mode);
    } while (fd < 0 && errno == EINTR);
    return fd;
}

// Reads a regular file whole. O_NONBLOCK keeps a FIFO of that name from
// blocking the open; anything but a regular file is refused.
bool ReadAll(int fd, std::string& content) {
    struct stat st {};
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        return false;
    }
    if (st.st_size < 0 || static_cast<unsigned long long>(st.st_size) > kMaxSettingsFileBytes) {
        return false;
    }
    content.clear();
    content.reserve(static_cast<size_t>(st.st_size));
    char chunk[65536];
    for (;;) {
        const ssize_t n = ::read(fd, chunk, sizeof chunk);
        if (n < 0 && errno == EINTR) {
            continue;
        }
        if (n < 0) {
            return false;
        }
        if (n == 0) {
            return true;
        }
        if (content.size() + static_cast<size_t>(n) > kMaxSettingsFileBytes) {
            return false;  // grew while we read
        }
        content.append(chunk, static_cast<size_t>(n));
    }
}

bool WriteAll(int fd, std::string_view data) {
    while (!data.empty()) {
        const ssize_t n = ::write(fd, data.data(), data.size());
        if (n < 0 && errno == EINTR) {
            continue;
        }
        if (n <= 0) {
            return false;
        }
        data.remove_prefix(static_cast<size_t>(n));
    }
    return true;
}

std::string FolderOf(const std::string& path) {
    const size_t slash = path.rfind('/');
    if (slash == std::string::npos) {
        return ".";
    }
    return slash == 0 ? "/" : path.substr(0, slash);
}

class PosixFileStorage final : public SettingsStorage {
public:
    StoredRead Read(const std::string& path, std::string& content) override {
        const std::string native = PlatformPath(path);
        UniqueFd fd(OpenRetrying(native, O_RDONLY | O_NONBLOCK));
        if (!fd.Valid()) {
            return (errno == ENOENT || errno == ENOTDIR) ? StoredRead::kMissing
                                                         : StoredRead::kFailed;
        }
        return ReadAll(fd.Get(), content) ? StoredRead::kRead : StoredRead::kFailed;
    }

    bool ReadOrCreate(const std::string& path, std::string& content) override {
        const std::string native = PlatformPath(path);
        UniqueFd fd(OpenRetrying(native, O_RDWR | O_CREAT | O_NONBLOCK, 0666));
        return fd.Valid() && ReadAll(fd.Get(), content);
    }

    bool Replace(const std::string& path, std::string_view content) override {
        const std::string native = PlatformPath(path);
        struct stat old {};
        const bool exists = ::stat(native.c_str(), &old) == 0;
        if (exists && (!S_ISREG(old.st_mode) || ::access(native.c_str(), W_OK) != 0)) {
            return false;  // a read-only file keeps its content, as on Windows
        }
        const std::string temp = PlatformPath(ReplacementPath(path));
        if (!WriteTemporary(temp, content, exists ? (old.st_mode & 07777) : 0)) {
            ::unlink(temp.c_str());
            return false;
        }
        if (::rename(temp.c_str(), native.c_str()) != 0) {
            ::unlink(temp.c_str());
            return false;
        }
        // The rename itself reaches the disk only with its folder.
        UniqueFd folder(OpenRetrying(FolderOf(native), O_RDONLY | O_DIRECTORY));
        if (folder.Valid()) {
            ::fsync(folder.Get());
        }
        return true;
    }

private:
    static bool WriteTemporary(const std::string& temp, std::string_view content, mode_t mode) {
        // O_EXCL never follows a link planted under the temporary name; a
        // file left there by a killed save is removed and the open retried.
        UniqueFd fd(OpenRetrying(temp, O_WRONLY | O_CREAT | O_EXCL, 0666));
        if (!fd.Valid() && errno == EEXIST && ::unlink(temp.c_str()) == 0) {
            fd.Reset(OpenRetrying(temp, O_WRONLY | O_CREAT | O_EXCL, 0666));
        }
        if (!fd.Valid()) {
            return false;
        }
        if (mode != 0) {
            ::fchmod(fd.Get(), mode);  // keep the old file's permissions
        }
        return WriteAll(fd.Get(), content) && ::fsync(fd.Get()) == 0 && fd.Close();
    }
};

}  // namespace

SettingsStorage& FileSettingsStorage() {
    static PosixFileStorage storage;
    return storage;
}

std::string PlatformPath(std::string_view path) {
    std::string out(path);
    for (char& c : out) {
        if (c == '\\') {
            c = '/';
        }
    }
    return out;
}

}  // namespace mxt

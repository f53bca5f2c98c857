// The settings file on POSIX. Links: a symbolic link is followed and the file
// it leads to is replaced (the link stays); a file with more than one name
// (a hard link) is written in place, so that every name sees the new content,
// which is not atomic.
#include "settings/settings_storage.h"

#include <cerrno>
#include <cstdlib>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <utility>

#include "common/unique_fd_posix.h"

namespace mxt {
namespace {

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

// The file a settings path names: a symbolic link is followed to the file it
// leads to, so that the link stays a link and that file gets the new content.
// False for a link that leads nowhere: a file made in its place would not be
// the one the link's owner meant.
bool ResolveLinks(const std::string& native, std::string& resolved) {
    struct stat st {};
    if (::lstat(native.c_str(), &st) != 0 || !S_ISLNK(st.st_mode)) {
        resolved = native;
        return true;
    }
    char* real = ::realpath(native.c_str(), nullptr);
    if (real == nullptr) {
        return false;
    }
    resolved = real;
    std::free(real);
    return true;
}

class PosixFileStorage final : public SettingsStorage {
public:
    StoredRead Read(const std::string& path, std::string& content) override {
        const std::string native = PlatformPath(path);
        unique_fd fd(OpenRetrying(native, O_RDONLY | O_NONBLOCK));
        if (!fd.Valid()) {
            return (errno == ENOENT || errno == ENOTDIR) ? StoredRead::kMissing
                                                         : StoredRead::kFailed;
        }
        return ReadAll(fd.Get(), content) ? StoredRead::kRead : StoredRead::kFailed;
    }

    bool ReadOrCreate(const std::string& path, std::string& content) override {
        const std::string native = PlatformPath(path);
        unique_fd fd(OpenRetrying(native, O_RDWR | O_CREAT | O_NONBLOCK, 0666));
        return fd.Valid() && ReadAll(fd.Get(), content);
    }

    StoreResult Replace(const std::string& path, std::string_view content) override {
        std::string native;
        if (!ResolveLinks(PlatformPath(path), native)) {
            return StoreResult::kFailed;
        }
        struct stat old {};
        const bool exists = ::stat(native.c_str(), &old) == 0;
        if (exists && (!S_ISREG(old.st_mode) || ::access(native.c_str(), W_OK) != 0)) {
            return StoreResult::kFailed;  // a read-only file keeps its content, as on Windows
        }
        if (exists && old.st_nlink > 1) {
            // A rename would leave the other names with the old content.
            return WriteInPlace(native, content);
        }
        const std::string temp = native + ".tmp";
        unique_fd fd = CreateTemporary(temp);
        if (!fd.Valid()) {
            // The folder takes no new file; a writable file can still be
            // written where it is.
            return exists ? WriteInPlace(native, content) : StoreResult::kFailed;
        }
        if (exists) {
            // The new file gets the old one's owner (where we may give it)
            // and permissions; the owner first, as a change of owner may
            // clear set-id bits.
            if (::fchown(fd.Get(), old.st_uid, old.st_gid) != 0) {
                // Not ours to give: the file keeps its creator as owner.
            }
            ::fchmod(fd.Get(), old.st_mode & 07777);
        }
        if (!WriteAll(fd.Get(), content) || ::fsync(fd.Get()) != 0 || !fd.Close() ||
            ::rename(temp.c_str(), native.c_str()) != 0) {
            ::unlink(temp.c_str());
            return StoreResult::kFailed;
        }
        // The rename itself reaches the disk only with its folder.
        unique_fd folder(OpenRetrying(FolderOf(native), O_RDONLY | O_DIRECTORY));
        if (folder.Valid()) {
            ::fsync(folder.Get());
        }
        return StoreResult::kStored;
    }

private:
    // O_EXCL never follows a link planted under the temporary name; a file
    // left there by a killed save is removed and the open retried. A new
    // file is for its user and group only (a replaced one takes the old
    // file's permissions).
    static unique_fd CreateTemporary(const std::string& temp) {
        constexpr mode_t kNewFileMode = 0660;
        unique_fd fd(OpenRetrying(temp, O_WRONLY | O_CREAT | O_EXCL, kNewFileMode));
        if (!fd.Valid() && errno == EEXIST && ::unlink(temp.c_str()) == 0) {
            fd.Reset(OpenRetrying(temp, O_WRONLY | O_CREAT | O_EXCL, kNewFileMode));
        }
        return fd;
    }

    // Not atomic. The new text is written over the old from the start and the
    // file then cut to its length: a save cut short leaves the new lines
    // first (and they win over any old ones after them) rather than an empty
    // or truncated file.
    static StoreResult WriteInPlace(const std::string& native, std::string_view content) {
        unique_fd fd(OpenRetrying(native, O_WRONLY | O_NONBLOCK));
        struct stat st {};
        if (!fd.Valid() || ::fstat(fd.Get(), &st) != 0 || !S_ISREG(st.st_mode)) {
            return StoreResult::kFailed;
        }
        const bool written = WriteAll(fd.Get(), content) &&
                             ::ftruncate(fd.Get(), static_cast<off_t>(content.size())) == 0 &&
                             ::fsync(fd.Get()) == 0;
        return written && fd.Close() ? StoreResult::kStored : StoreResult::kFailed;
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

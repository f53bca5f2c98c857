#include <cerrno>
#include <string>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "common/unique_fd_posix.h"
#include "energy/energy_store.h"

namespace mxt {
namespace {

// What each outlet used, hour by hour, tells when someone is at home: a new
// log is for its user and group only.
constexpr mode_t kNewFileMode = 0660;

}  // namespace

bool AppendToFile(const std::string& path, std::string_view bytes) {
    const std::string native = PlatformPath(path);
    unique_fd fd;
    do {
        // O_APPEND: every write lands at the end, whatever else has the file.
        fd.Reset(::open(native.c_str(), O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, kNewFileMode));
    } while (!fd.Valid() && errno == EINTR);
    if (!fd.Valid()) {
        return false;
    }
    bool ok = true;
    while (ok && !bytes.empty()) {
        const ssize_t n = ::write(fd.Get(), bytes.data(), bytes.size());
        if (n < 0 && errno == EINTR) {
            continue;
        }
        ok = n > 0;
        if (ok) {
            bytes.remove_prefix(static_cast<size_t>(n));
        }
    }
    ok = ok && ::fsync(fd.Get()) == 0;
    return fd.Close() && ok;
}

StoredRead ReadFileInBlocks(const std::string& path, const EnergyStore::LogPieceSink& onPiece) {
    const std::string native = PlatformPath(path);
    unique_fd fd;
    do {
        // O_NONBLOCK keeps a FIFO of that name from blocking the open.
        fd.Reset(::open(native.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC));
    } while (!fd.Valid() && errno == EINTR);
    if (!fd.Valid()) {
        return errno == ENOENT || errno == ENOTDIR ? StoredRead::kMissing : StoredRead::kFailed;
    }
    struct stat st {};
    if (::fstat(fd.Get(), &st) != 0 || !S_ISREG(st.st_mode)) {
        return StoredRead::kFailed;
    }
    std::string block(kFileBlockBytes, '\0');
    for (;;) {
        const ssize_t n = ::read(fd.Get(), block.data(), block.size());
        if (n < 0 && errno == EINTR) {
            continue;
        }
        if (n < 0) {
            return StoredRead::kFailed;
        }
        if (n == 0) {
            return StoredRead::kRead;
        }
        onPiece(std::string_view(block.data(), static_cast<size_t>(n)));
    }
}

int64_t FileSize(const std::string& path) {
    struct stat st {};
    if (::stat(PlatformPath(path).c_str(), &st) != 0) {
        // A missing file counts as empty, which makes the ledger start it with the mark and
        // header.
        return errno == ENOENT ? 0 : -1;
    }
    return S_ISREG(st.st_mode) ? static_cast<int64_t>(st.st_size) : -1;
}

bool RemoveFileIfPresent(const std::string& path) {
    return ::unlink(PlatformPath(path).c_str()) == 0 || errno == ENOENT;
}

}  // namespace mxt

// The owner of a POSIX file descriptor: closed when the owner goes, so every
// early return gives it back. The one descriptor owner in the tree.
#pragma once

#include <unistd.h>

#include <utility>

namespace mxt {

class unique_fd {
public:
    unique_fd() = default;
    explicit unique_fd(int fd) : m_fd(fd) {}
    ~unique_fd() { Reset(); }
    unique_fd(const unique_fd&) = delete;
    unique_fd& operator=(const unique_fd&) = delete;
    unique_fd(unique_fd&& other) noexcept : m_fd(other.Release()) {}
    unique_fd& operator=(unique_fd&& other) noexcept {
        if (this != &other) {
            Reset(other.Release());
        }
        return *this;
    }

    int Get() const { return m_fd; }
    bool Valid() const { return m_fd >= 0; }
    explicit operator bool() const { return Valid(); }
    // Closes now and tells whether the close reported an error (a write
    // error can surface only here on some file systems).
    bool Close() {
        const int fd = Release();
        return fd < 0 || ::close(fd) == 0;
    }
    void Reset(int fd = -1) {
        if (m_fd >= 0) {
            ::close(m_fd);
        }
        m_fd = fd;
    }
    // Hands the descriptor over: the owner no longer closes it.
    int Release() { return std::exchange(m_fd, -1); }

private:
    int m_fd = -1;
};

}  // namespace mxt

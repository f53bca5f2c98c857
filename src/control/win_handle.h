// Owners of Windows handles for the control channel's code.
#pragma once

#include <windows.h>

namespace mxt {

// A kernel handle closed on destruction; INVALID_HANDLE_VALUE and null both
// mean none.
class UniqueHandle {
public:
    UniqueHandle() = default;
    explicit UniqueHandle(HANDLE handle) : m_handle(handle) {}
    ~UniqueHandle() { Reset(); }
    UniqueHandle(UniqueHandle&& other) noexcept : m_handle(other.Release()) {}
    UniqueHandle& operator=(UniqueHandle&& other) noexcept {
        if (this != &other) {
            Reset(other.Release());
        }
        return *this;
    }
    UniqueHandle(const UniqueHandle&) = delete;
    UniqueHandle& operator=(const UniqueHandle&) = delete;

    HANDLE Get() const { return m_handle; }
    bool Valid() const { return m_handle != nullptr && m_handle != INVALID_HANDLE_VALUE; }
    HANDLE Release() {
        HANDLE handle = m_handle;
        m_handle = nullptr;
        return handle;
    }
    void Reset(HANDLE handle = nullptr) {
        if (Valid()) {
            ::CloseHandle(m_handle);
        }
        m_handle = handle;
    }

private:
    HANDLE m_handle = nullptr;
};

// Memory from LocalAlloc (security descriptors, SID strings), freed on destruction.
template <class T>
class LocalMemory {
public:
    LocalMemory() = default;
    ~LocalMemory() {
        if (m_pointer != nullptr) {
            ::LocalFree(m_pointer);
        }
    }
    LocalMemory(const LocalMemory&) = delete;
    LocalMemory& operator=(const LocalMemory&) = delete;
    T** Out() { return &m_pointer; }
    T* Get() const { return m_pointer; }

private:
    T* m_pointer = nullptr;
};

}  // namespace mxt

// Owners for Win32 handles: each closes its handle with the call that
// belongs to it when the owner goes, so every early return gives it back.
// The one place of these owners in the tree; add a new kind here.
//
//   UniqueHandle  kernel objects (files, events, mutexes, processes): CloseHandle
//   UniqueKey     registry keys: RegCloseKey
//   GdiObject<T>  pens, brushes, fonts, bitmaps: DeleteObject
//   MemoryDc      a DC from CreateCompatibleDC: DeleteDC
//   WindowDc      a DC from GetDC: ReleaseDC
//   SelectionGuard  an object selected into a DC, the previous one put back
//   LocalMemory<T>  memory the system allocated with LocalAlloc: LocalFree
//   UniqueModule  a library from LoadLibrary: FreeLibrary
//
// Owners move but do not copy. Valid() tells whether a handle is held; each
// checks its API's own failure value (CreateFile gives INVALID_HANDLE_VALUE,
// CreateEvent and OpenProcess give NULL: UniqueHandle takes both as none).
#pragma once

#include <windows.h>

#include <utility>

namespace mxt {

class UniqueHandle {
public:
    UniqueHandle() = default;
    explicit UniqueHandle(HANDLE handle) : m_handle(handle) {}
    ~UniqueHandle() { Close(); }
    UniqueHandle(const UniqueHandle&) = delete;
    UniqueHandle& operator=(const UniqueHandle&) = delete;
    UniqueHandle(UniqueHandle&& other) noexcept : m_handle(other.Release()) {}
    UniqueHandle& operator=(UniqueHandle&& other) noexcept {
        if (this != &other) {
            Reset(other.Release());
        }
        return *this;
    }

    HANDLE Get() const { return m_handle; }
    bool Valid() const { return m_handle != nullptr && m_handle != INVALID_HANDLE_VALUE; }
    explicit operator bool() const { return Valid(); }
    // Closes now and tells whether CloseHandle succeeded (true when none was held).
    bool Close() {
        const HANDLE handle = Release();
        return handle == nullptr || handle == INVALID_HANDLE_VALUE || CloseHandle(handle) != FALSE;
    }
    void Reset(HANDLE handle = nullptr) {
        Close();
        m_handle = handle;
    }
    HANDLE Release() { return std::exchange(m_handle, nullptr); }

private:
    HANDLE m_handle = nullptr;
};

class UniqueKey {
public:
    UniqueKey() = default;
    explicit UniqueKey(HKEY key) : m_key(key) {}
    ~UniqueKey() { Reset(); }
    UniqueKey(const UniqueKey&) = delete;
    UniqueKey& operator=(const UniqueKey&) = delete;
    UniqueKey(UniqueKey&& other) noexcept : m_key(std::exchange(other.m_key, nullptr)) {}
    UniqueKey& operator=(UniqueKey&& other) noexcept {
        if (this != &other) {
            Reset(std::exchange(other.m_key, nullptr));
        }
        return *this;
    }

    HKEY Get() const { return m_key; }
    bool Valid() const { return m_key != nullptr; }
    explicit operator bool() const { return Valid(); }
    // For RegOpenKeyExW and RegCreateKeyExW: closes any key held first.
    HKEY* Receive() {
        Reset();
        return &m_key;
    }
    void Reset(HKEY key = nullptr) {
        if (m_key != nullptr) {
            RegCloseKey(m_key);
        }
        m_key = key;
    }

private:
    HKEY m_key = nullptr;
};

template <class Handle>
class GdiObject {
public:
    GdiObject() = default;
    explicit GdiObject(Handle handle) : m_handle(handle) {}
    ~GdiObject() { Reset(); }
    GdiObject(const GdiObject&) = delete;
    GdiObject& operator=(const GdiObject&) = delete;
    GdiObject(GdiObject&& other) noexcept : m_handle(std::exchange(other.m_handle, nullptr)) {}
    GdiObject& operator=(GdiObject&& other) noexcept {
        if (this != &other) {
            Reset(std::exchange(other.m_handle, nullptr));
        }
        return *this;
    }

    Handle Get() const { return m_handle; }
    bool Valid() const { return m_handle != nullptr; }
    explicit operator bool() const { return Valid(); }
    void Reset(Handle handle = nullptr) {
        if (m_handle != nullptr) {
            DeleteObject(m_handle);
        }
        m_handle = handle;
    }

private:
    Handle m_handle = nullptr;
};

using FontHandle = GdiObject<HFONT>;
using BrushHandle = GdiObject<HBRUSH>;
using PenHandle = GdiObject<HPEN>;
using BitmapHandle = GdiObject<HBITMAP>;

// A memory device context compatible with another one.
class MemoryDc {
public:
    explicit MemoryDc(HDC like) : m_dc(CreateCompatibleDC(like)) {}
    ~MemoryDc() {
        if (m_dc != nullptr) {
            DeleteDC(m_dc);
        }
    }
    MemoryDc(const MemoryDc&) = delete;
    MemoryDc& operator=(const MemoryDc&) = delete;

    HDC Get() const { return m_dc; }
    bool Valid() const { return m_dc != nullptr; }
    explicit operator bool() const { return Valid(); }

private:
    HDC m_dc;
};

// The DC of a window's client area (of the screen for no window), released
// to that window.
class WindowDc {
public:
    explicit WindowDc(HWND hwnd) : m_hwnd(hwnd), m_dc(GetDC(hwnd)) {}
    ~WindowDc() {
        if (m_dc != nullptr) {
            ReleaseDC(m_hwnd, m_dc);
        }
    }
    WindowDc(const WindowDc&) = delete;
    WindowDc& operator=(const WindowDc&) = delete;

    HDC Get() const { return m_dc; }
    bool Valid() const { return m_dc != nullptr; }
    explicit operator bool() const { return Valid(); }

private:
    HWND m_hwnd;
    HDC m_dc;
};

// Selects an object into a DC and puts the previous one back on scope exit,
// so the object can be deleted afterwards (a selected object cannot be).
class SelectionGuard {
public:
    SelectionGuard(HDC dc, HGDIOBJ object)
        : m_dc(dc), m_previous(object != nullptr ? SelectObject(dc, object) : nullptr) {}
    ~SelectionGuard() {
        if (m_previous != nullptr && m_previous != HGDI_ERROR) {
            SelectObject(m_dc, m_previous);
        }
    }
    SelectionGuard(const SelectionGuard&) = delete;
    SelectionGuard& operator=(const SelectionGuard&) = delete;

private:
    HDC m_dc;
    HGDIOBJ m_previous;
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

// A library loaded at run time (LoadLibraryW gives NULL on failure).
class UniqueModule {
public:
    UniqueModule() = default;
    explicit UniqueModule(HMODULE module) : m_module(module) {}
    ~UniqueModule() {
        if (m_module != nullptr) {
            ::FreeLibrary(m_module);
        }
    }
    UniqueModule(const UniqueModule&) = delete;
    UniqueModule& operator=(const UniqueModule&) = delete;
    HMODULE Get() const { return m_module; }
    explicit operator bool() const { return m_module != nullptr; }

private:
    HMODULE m_module = nullptr;
};

}  // namespace mxt

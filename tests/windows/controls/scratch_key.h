// A registry key of the test's own under HKEY_CURRENT_USER, deleted with
// its subkeys when the object goes.
#pragma once

#include <windows.h>

#include <string>

#include <gtest/gtest.h>

#include "common/scoped_win32.h"

namespace mxt::test {

// Keeps registry tests apart by giving each object its own key, with the process id and the given
// name in its path. The constructor clears and creates the key, tests fill it through SetText or
// Create, and the destructor removes it. Removal goes through HKEY_CURRENT_USER, so a test that
// redirects that root must restore it before the object goes.
class ScratchKey {
public:
    explicit ScratchKey(const std::wstring& name)
        : m_path(L"Software\\MXT52Tests\\" + std::to_wstring(GetCurrentProcessId()) + L"\\" +
                 name) {
        // Values left under the same process id and name by an earlier run would otherwise show up
        // in this test.
        RegDeleteTreeW(HKEY_CURRENT_USER, m_path.c_str());
        EXPECT_EQ(RegCreateKeyExW(HKEY_CURRENT_USER, m_path.c_str(), 0, nullptr, 0, KEY_ALL_ACCESS,
                                  nullptr, m_key.Receive(), nullptr),
                  ERROR_SUCCESS);
    }
    ~ScratchKey() {
        // The handle is closed before the tree it refers to is deleted.
        m_key.Reset();
        RegDeleteTreeW(HKEY_CURRENT_USER, m_path.c_str());
    }
    // A copy would delete the same tree a second time, under the other object.
    ScratchKey(const ScratchKey&) = delete;
    ScratchKey& operator=(const ScratchKey&) = delete;

    HKEY key() const { return m_key.Get(); }
    const std::wstring& path() const { return m_path; }

    // A subkey, created if needed.
    UniqueKey Create(const std::wstring& sub) const {
        UniqueKey k;
        EXPECT_EQ(RegCreateKeyExW(m_key.Get(), sub.c_str(), 0, nullptr, 0, KEY_ALL_ACCESS, nullptr,
                                  k.Receive(), nullptr),
                  ERROR_SUCCESS);
        return k;
    }

    static void SetText(HKEY key, const std::wstring& name, const std::wstring& text,
                        bool terminated = true) {
        // The size is in bytes: "212 208 200" has 11 characters, so 24 bytes with the terminator
        // and 22 without.
        const DWORD bytes =
            static_cast<DWORD>((text.size() + (terminated ? 1 : 0)) * sizeof(wchar_t));
        EXPECT_EQ(RegSetValueExW(key, name.c_str(), 0, REG_SZ,
                                 reinterpret_cast<const BYTE*>(text.c_str()), bytes),
                  ERROR_SUCCESS);
    }

private:
    std::wstring m_path;
    UniqueKey m_key;
};

}  // namespace mxt::test

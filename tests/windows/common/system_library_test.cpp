#include "common/system_library_win32.h"

#include <gtest/gtest.h>
#include <mmsystem.h>

#include <string>

namespace mxt {
namespace {

TEST(SystemLibrary, LoadsFromTheSystemFolderAndResolvesByName) {
    const SystemLibrary winmm(L"winmm.dll");
    ASSERT_TRUE(winmm);
    EXPECT_NE(winmm.Proc<decltype(&PlaySoundW)>("PlaySoundW"), nullptr);
    EXPECT_EQ(winmm.Proc<decltype(&PlaySoundW)>("NoSuchExport"), nullptr);
}

TEST(SystemLibrary, AMissingLibraryLeavesItEmpty) {
    const SystemLibrary missing(L"mxt-no-such-library.dll");
    EXPECT_FALSE(missing);
    EXPECT_EQ(missing.Proc<decltype(&PlaySoundW)>("PlaySoundW"), nullptr);
}

// Quillon.dll lies beside the tests as beside the program, where a bare
// LoadLibrary finds it: a library of that name planted there is never taken.
TEST(SystemLibrary, NeverTakesALibraryFromTheProgramsFolder) {
    wchar_t module[MAX_PATH];
    const DWORD n = GetModuleFileNameW(nullptr, module, MAX_PATH);
    std::wstring beside(module, n);
    beside.resize(beside.rfind(L'\\') + 1);
    beside += L"Quillon.dll";
    ASSERT_NE(GetFileAttributesW(beside.c_str()), INVALID_FILE_ATTRIBUTES) << "no Quillon.dll";
    const UniqueModule bare(LoadLibraryW(L"Quillon.dll"));
    ASSERT_TRUE(bare) << "the search path should find it";

    EXPECT_FALSE(SystemLibrary(L"Quillon.dll"));
}

}  // namespace
}  // namespace mxt

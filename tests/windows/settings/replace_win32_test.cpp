// The replacement on Windows: what keeps the old file, what the new file
// keeps of the old one, a file another program holds, and what is never left
// behind.
#include <windows.h>

#include <aclapi.h>
#include <gtest/gtest.h>

#include <chrono>
#include <thread>

#include "common/utf.h"
#include "settings/settings_load_save.h"
#include "settings_test_support.h"

namespace mxt {
namespace {

using testing::Exists;
using testing::ReadBytes;
using testing::RecordingDialog;
using testing::TempFolder;
using testing::WriteBytes;

constexpr char kOldFile[] = "[Setting]\r\nRun=1\r\nLevelEdit=650\r\n";

int SaveWatts(const std::string& path, int32_t watts, int32_t busyRetryMs = 0) {
    iniacs settings;
    settings.SetFile(path, 0);
    settings.SetBusyRetry(busyRetryMs);
    RecordingDialog dialog;
    SettingsValues values;
    values.alarmWatts = watts;
    return SaveSettings(dialog, settings, values);
}

TEST(SettingsReplaceWin32, ReadOnlyFileIsNotReplaced) {
    TempFolder folder;
    const std::string path = folder.File("MXT52.ini");
    WriteBytes(path, kOldFile);
    ASSERT_TRUE(SetFileAttributesW(Widen(path).c_str(), FILE_ATTRIBUTE_READONLY));
    EXPECT_EQ(SaveWatts(path, 900), 0);
    EXPECT_EQ(ReadBytes(path), kOldFile);
    EXPECT_FALSE(Exists(path + ".tmp"));
    SetFileAttributesW(Widen(path).c_str(), FILE_ATTRIBUTE_NORMAL);
}

TEST(SettingsReplaceWin32, FileHeldWithoutDeleteSharingKeepsItsContent) {
    TempFolder folder;
    const std::string path = folder.File("MXT52.ini");
    WriteBytes(path, kOldFile);
    HANDLE held = CreateFileW(Widen(path).c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr,
                              OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    ASSERT_NE(held, INVALID_HANDLE_VALUE);
    const int result = SaveWatts(path, 900);
    CloseHandle(held);
    EXPECT_EQ(result, 0);
    EXPECT_EQ(ReadBytes(path), kOldFile);
    EXPECT_FALSE(Exists(path + ".tmp"));
}

TEST(SettingsReplaceWin32, TemporaryFileLeftByAKilledSaveIsTakenOver) {
    TempFolder folder;
    const std::string path = folder.File("MXT52.ini");
    WriteBytes(path, kOldFile);
    WriteBytes(path + ".tmp", "[Setting]\r\nRun=1\r\nLevel");  // cut short
    ASSERT_TRUE(SetFileAttributesW(Widen(path + ".tmp").c_str(), FILE_ATTRIBUTE_READONLY));
    EXPECT_EQ(SaveWatts(path, 900), 1);
    EXPECT_NE(ReadBytes(path).find("LevelEdit=900\r\n"), std::string::npos);
    EXPECT_FALSE(Exists(path + ".tmp"));
}

TEST(SettingsReplaceWin32, JapaneseFolderNamesWork) {
    TempFolder root;
    // "設定" as the application-data folder.
    const std::string appData = root.File("\xE8\xA8\xAD\xE5\xAE\x9A");
    ASSERT_TRUE(CreateDirectoryW(Widen(appData).c_str(), nullptr));
    testing::StandInEnvironment env;
    env.appFolder = appData;
    env.createFolders = true;
    RecordingDialog dialog;
    iniacs settings;
    SettingsValues values;
    SettingsPlace place;
    EXPECT_EQ(LoadSettings(root.File("MXT52.EXE"), env, dialog, settings, values, place), 0);
    EXPECT_EQ(place.filePath, appData + "\\Vornak\\MXT-52\\MXT52.ini");
    EXPECT_EQ(SaveSettings(dialog, settings, values), 1);
    const DWORD attributes = GetFileAttributesW(Widen(place.filePath).c_str());
    EXPECT_NE(attributes, INVALID_FILE_ATTRIBUTES);
    EXPECT_EQ(settings.ReadInt(kSettingsSection, "ValueEdit"), 27);
}

// Another program holds the file open without sharing its deletion (as a
// virus scanner or a cloud client may) for `holdMs`, from a thread.
class HeldFile {
public:
    HeldFile(const std::string& path, int holdMs)
        : m_handle(CreateFileW(Widen(path).c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr,
                               OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr)) {
        if (m_handle != INVALID_HANDLE_VALUE) {
            m_release = std::thread([this, holdMs] {
                std::this_thread::sleep_for(std::chrono::milliseconds(holdMs));
                CloseHandle(m_handle);
            });
        }
    }
    ~HeldFile() {
        if (m_release.joinable()) {
            m_release.join();
        }
    }
    bool Held() const { return m_handle != INVALID_HANDLE_VALUE; }

private:
    HANDLE m_handle;
    std::thread m_release;
};

struct HeldCase {
    const char* name;
    int holdMs;
    int expected;
    int minMs;  // the save took at least this long
    int maxMs;  // and less than this, with room for a loaded machine
};

TEST(SettingsReplaceWin32, AHeldFileIsWaitedForAboutTwoSeconds) {
    const HeldCase cases[] = {
        {"released after 1 s: saved", 1000, 1, 900, 2000 + 3000},
        {"held for 5 s: given up", 5000, 0, 1900, 5000},
    };
    for (const HeldCase& c : cases) {
        TempFolder folder;
        const std::string path = folder.File("MXT52.ini");
        WriteBytes(path, kOldFile);
        const auto start = std::chrono::steady_clock::now();
        HeldFile held(path, c.holdMs);
        ASSERT_TRUE(held.Held()) << c.name;
        EXPECT_EQ(SaveWatts(path, 900, 2000), c.expected) << c.name;
        const auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(
                            std::chrono::steady_clock::now() - start)
                            .count();
        EXPECT_GE(ms, c.minMs) << c.name;
        EXPECT_LT(ms, c.maxMs) << c.name;
        const bool saved = ReadBytes(path).find("LevelEdit=900\r\n") != std::string::npos;
        EXPECT_EQ(saved, c.expected == 1) << c.name;
        EXPECT_FALSE(Exists(path + ".tmp")) << c.name;
    }
}

// A temporary file another program still has open (a scanner looking at the
// last one) makes the save wait like a held settings file; it is no reason to
// give up the atomic replacement and write in place.
TEST(SettingsReplaceWin32, AHeldTemporaryFileIsWaitedForNotWrittenAround) {
    TempFolder folder;
    const std::string path = folder.File("MXT52.ini");
    WriteBytes(path, kOldFile);
    WriteBytes(path + ".tmp", "[Setting]\r\nRun=1\r\nLev");
    HeldFile held(path + ".tmp", 1500);
    ASSERT_TRUE(held.Held());
    EXPECT_EQ(SaveWatts(path, 900), 0);
    EXPECT_EQ(ReadBytes(path), kOldFile) << "not written in place";
    EXPECT_EQ(SaveWatts(path, 900, 5000), 1);
    EXPECT_NE(ReadBytes(path).find("LevelEdit=900\r\n"), std::string::npos);
    EXPECT_FALSE(Exists(path + ".tmp"));
}

// A hidden or system file stays so, whether the new content is put in its
// place or, when the folder takes no new file, written into it.
TEST(SettingsReplaceWin32, TheFileKeepsItsAttributes) {
    for (const bool temporaryBlocked : {false, true}) {
        SCOPED_TRACE(temporaryBlocked ? "written in place" : "replaced");
        TempFolder folder;
        const std::string path = folder.File("MXT52.ini");
        WriteBytes(path, kOldFile);
        if (temporaryBlocked) {
            // A folder that cannot be removed under the temporary file's name
            // stands in for a folder without write access, which Wine cannot
            // arrange.
            ASSERT_TRUE(CreateDirectoryW(Widen(path + ".tmp").c_str(), nullptr));
            WriteBytes(path + ".tmp\\keep", "x");
        }
        // (Wine keeps no other attributes than these two at all.)
        const DWORD attributes = FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_SYSTEM;
        ASSERT_TRUE(SetFileAttributesW(Widen(path).c_str(), attributes));

        EXPECT_EQ(SaveWatts(path, 900), 1);
        EXPECT_NE(ReadBytes(path).find("LevelEdit=900\r\n"), std::string::npos);
        EXPECT_EQ(GetFileAttributesW(Widen(path).c_str()) & attributes, attributes);
        EXPECT_EQ(testing::fs::is_directory(testing::ToFsPath(path + ".tmp")), temporaryBlocked);
        SetFileAttributesW(Widen(path).c_str(), FILE_ATTRIBUTE_NORMAL);
    }
}

// The access rules of the file: the ACE for a well-known group (Everyone)
// that the test put on it, and whether the file takes its folder's rules.
struct AccessRules {
    bool found = false;
    bool protectedFromFolder = false;
    DWORD everyoneMask = 0;
};

AccessRules ReadAccessRules(const std::string& path) {
    AccessRules rules;
    PACL dacl = nullptr;
    PSECURITY_DESCRIPTOR descriptor = nullptr;
    if (GetNamedSecurityInfoW(Widen(path).c_str(), SE_FILE_OBJECT, DACL_SECURITY_INFORMATION,
                              nullptr, nullptr, &dacl, nullptr, &descriptor) != ERROR_SUCCESS) {
        return rules;
    }
    rules.found = true;
    SECURITY_DESCRIPTOR_CONTROL control = 0;
    DWORD revision = 0;
    GetSecurityDescriptorControl(descriptor, &control, &revision);
    rules.protectedFromFolder = (control & SE_DACL_PROTECTED) != 0;
    SID_IDENTIFIER_AUTHORITY world = SECURITY_WORLD_SID_AUTHORITY;
    PSID everyone = nullptr;
    AllocateAndInitializeSid(&world, 1, SECURITY_WORLD_RID, 0, 0, 0, 0, 0, 0, 0, &everyone);
    for (DWORD i = 0; dacl != nullptr && i < dacl->AceCount; ++i) {
        ACCESS_ALLOWED_ACE* ace = nullptr;
        if (GetAce(dacl, i, reinterpret_cast<void**>(&ace)) &&
            ace->Header.AceType == ACCESS_ALLOWED_ACE_TYPE &&
            EqualSid(reinterpret_cast<PSID>(&ace->SidStart), everyone)) {
            rules.everyoneMask |= ace->Mask;
        }
    }
    FreeSid(everyone);
    LocalFree(descriptor);
    return rules;
}

// The file's own access rules (here: Everyone may read, and nothing comes
// from the folder) stay with the file.
TEST(SettingsReplaceWin32, TheFileKeepsItsAccessRules) {
    TempFolder folder;
    const std::string path = folder.File("MXT52.ini");
    WriteBytes(path, kOldFile);
    EXPLICIT_ACCESS_W grant{};
    wchar_t everyone[] = L"EVERYONE";
    BuildExplicitAccessWithNameW(&grant, everyone, FILE_GENERIC_READ, SET_ACCESS, NO_INHERITANCE);
    PACL acl = nullptr;
    ASSERT_EQ(SetEntriesInAclW(1, &grant, nullptr, &acl), static_cast<DWORD>(ERROR_SUCCESS));
    const DWORD set =
        SetNamedSecurityInfoW(Widen(path).data(), SE_FILE_OBJECT,
                              DACL_SECURITY_INFORMATION | PROTECTED_DACL_SECURITY_INFORMATION,
                              nullptr, nullptr, acl, nullptr);
    LocalFree(acl);
    ASSERT_EQ(set, static_cast<DWORD>(ERROR_SUCCESS));
    const AccessRules before = ReadAccessRules(path);
    if (!before.protectedFromFolder || before.everyoneMask != FILE_GENERIC_READ) {
        // Wine on this file system stores no access rules: it makes them up
        // from the file's mode bits, so there is nothing to keep.
        GTEST_SKIP() << "the file system keeps no access rules";
    }

    EXPECT_EQ(SaveWatts(path, 900), 1);
    EXPECT_NE(ReadBytes(path).find("LevelEdit=900\r\n"), std::string::npos);
    const AccessRules after = ReadAccessRules(path);
    EXPECT_TRUE(after.protectedFromFolder);
    EXPECT_EQ(after.everyoneMask, before.everyoneMask);
}

// Every name of a hard-linked file sees the save (it is written in place).
TEST(SettingsReplaceWin32, EveryNameOfAHardLinkedFileSeesTheSave) {
    TempFolder folder;
    const std::string path = folder.File("MXT52.ini");
    const std::string other = folder.File("copy.ini");
    WriteBytes(path, kOldFile);
    ASSERT_TRUE(CreateHardLinkW(Widen(other).c_str(), Widen(path).c_str(), nullptr));
    EXPECT_EQ(SaveWatts(path, 900), 1);
    EXPECT_NE(ReadBytes(other).find("LevelEdit=900\r\n"), std::string::npos);
    EXPECT_EQ(ReadBytes(other), ReadBytes(path));
}

}  // namespace
}  // namespace mxt

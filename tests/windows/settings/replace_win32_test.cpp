// The atomic replacement on Windows: what keeps the old file, and what is
// never left behind.
#include <windows.h>

#include <gtest/gtest.h>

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

int SaveWatts(const std::string& path, int32_t watts) {
    iniacs settings;
    settings.SetFile(path, 0);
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

}  // namespace
}  // namespace mxt

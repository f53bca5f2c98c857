// Folders and files without write permission, links, owners: what a save
// does with them on POSIX.
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <functional>

#include "settings/settings_load_save.h"
#include "settings_test_support.h"

namespace mxt {
namespace {

using testing::RecordingDialog;
using testing::TempFolder;

// Root may write anywhere: then `body` runs in a child that has given up its
// privileges (user and group "nobody"). Returns what `body` returns.
int RunUnprivileged(const std::function<int()>& body) {
    if (::geteuid() != 0) {
        return body();
    }
    const pid_t child = ::fork();
    if (child < 0) {
        return -1;
    }
    if (child == 0) {
        if (::setgid(65534) != 0 || ::setuid(65534) != 0) {
            ::_exit(100);
        }
        ::_exit(body());
    }
    int status = 0;
    if (::waitpid(child, &status, 0) != child || !WIFEXITED(status)) {
        return -1;
    }
    return WEXITSTATUS(status);
}

constexpr char kOldFile[] = "[Setting]\r\nRun=1\r\nCom=4\r\nLevelEdit=650\r\n";

// Saves into `path`; 1 when the save reported success, 0 when not, 2 when
// the old values could not even be read.
int SaveOnce(const std::string& path) {
    iniacs settings;
    settings.SetFile(path, 0);
    if (settings.ReadInt(kSettingsSection, "LevelEdit") != 650) {
        return 2;
    }
    RecordingDialog dialog;
    SettingsValues values;
    values.alarmWatts = 900;
    return SaveSettings(dialog, settings, values);
}

struct PermissionCase {
    const char* name;
    mode_t folderMode;
    mode_t fileMode;
    int expected;
    bool inPlace;  // saved into the same file rather than a new one put in its place
};

// A writable file is saved even in a folder that takes no new file (there in
// place); a read-only file never is, and keeps its content.
TEST(SettingsPermissions, AWritableFileIsSavedWhereverItIsAndAReadOnlyOneIsKept) {
    const PermissionCase cases[] = {
        {"writable folder and file", 0777, 0666, 1, false},
        {"read-only folder, writable file", 0555, 0666, 1, true},
        {"read-only file", 0777, 0444, 0, false},
        {"read-only folder and file", 0555, 0444, 0, false},
    };
    for (const PermissionCase& c : cases) {
        TempFolder folder;
        const std::string path = folder.File("MXT52.ini");
        testing::WriteBytes(path, kOldFile);
        ASSERT_EQ(::chmod(PlatformPath(path).c_str(), c.fileMode), 0);
        ASSERT_EQ(::chmod(folder.Path().c_str(), c.folderMode), 0);
        struct stat before {};
        ASSERT_EQ(::stat(PlatformPath(path).c_str(), &before), 0);

        EXPECT_EQ(RunUnprivileged([&] { return SaveOnce(path); }), c.expected) << c.name;

        ::chmod(folder.Path().c_str(), 0755);
        EXPECT_FALSE(testing::Exists(path + ".tmp")) << c.name;
        const std::string after = testing::ReadBytes(path);
        if (c.expected == 1) {
            EXPECT_EQ(after,
                      "[Setting]\r\nRun=1\r\nCom=3\r\nLevelEdit=900\r\nAutoSet=0\r\n"
                      "EndMessage=0\r\nAc1=0\r\nAc2=0\r\nAc3=0\r\nAc4=0\r\nAc5=0\r\n"
                      "Ac6=0\r\nLevelChck=0\r\nValueEdit=27\r\n")
                << c.name;
            struct stat st {};
            ASSERT_EQ(::stat(PlatformPath(path).c_str(), &st), 0);
            EXPECT_EQ(st.st_mode & 0777, c.fileMode) << c.name << ": permissions kept";
            EXPECT_EQ(st.st_ino == before.st_ino, c.inPlace) << c.name;
        } else {
            EXPECT_EQ(after, kOldFile) << c.name;
        }
    }
}

TEST(SettingsPermissions, NoFileIsCreatedInAReadOnlyFolder) {
    TempFolder folder;
    const std::string path = folder.File("MXT52.ini");
    ASSERT_EQ(::chmod(folder.Path().c_str(), 0555), 0);
    const int result = RunUnprivileged([&] {
        iniacs settings;
        settings.SetFile(path, 0);
        RecordingDialog dialog;
        SettingsValues values;
        return SaveSettings(dialog, settings, values);
    });
    EXPECT_EQ(result, 0);
    EXPECT_FALSE(testing::Exists(path));
    EXPECT_FALSE(testing::Exists(path + ".tmp"));
}

// Written in place, a file longer than the new text is cut to its length.
TEST(SettingsPermissions, AFileWrittenInPlaceKeepsNoTailOfTheOldOne) {
    TempFolder folder;
    const std::string path = folder.File("MXT52.ini");
    testing::WriteBytes(path, kOldFile);
    ASSERT_EQ(::chmod(PlatformPath(path).c_str(), 0666), 0);
    ASSERT_EQ(::chmod(folder.Path().c_str(), 0555), 0);
    EXPECT_EQ(RunUnprivileged([&] {
                  iniacs settings;
                  settings.SetFile(path, 0);
                  return settings.WriteInt(kSettingsSection, "LevelEdit", 7);
              }),
              1);
    ::chmod(folder.Path().c_str(), 0755);
    EXPECT_EQ(testing::ReadBytes(path), "[Setting]\r\nRun=1\r\nCom=4\r\nLevelEdit=7\r\n");
}

// A symbolic link stays a link, and the file it leads to gets the save.
TEST(SettingsLinks, ASymbolicLinkStaysALinkAndItsFileIsSaved) {
    TempFolder folder;
    testing::fs::create_directory(folder.FsPath() / "real");
    testing::fs::create_directory(folder.FsPath() / "app");
    const std::string real = folder.File("real\\MXT52.ini");
    const std::string link = folder.File("app\\MXT52.ini");
    testing::WriteBytes(real, kOldFile);
    ASSERT_EQ(::symlink("../real/MXT52.ini", PlatformPath(link).c_str()), 0);

    EXPECT_EQ(SaveOnce(link), 1);
    struct stat st {};
    ASSERT_EQ(::lstat(PlatformPath(link).c_str(), &st), 0);
    EXPECT_TRUE(S_ISLNK(st.st_mode));
    EXPECT_NE(testing::ReadBytes(real).find("LevelEdit=900\r\n"), std::string::npos);
    EXPECT_FALSE(testing::Exists(real + ".tmp"));
    EXPECT_FALSE(testing::Exists(link + ".tmp"));

    // A link that leads nowhere is left alone: the save fails.
    testing::fs::remove(testing::ToFsPath(real));
    iniacs settings;
    settings.SetFile(link, 0);
    EXPECT_EQ(settings.WriteInt(kSettingsSection, "Run", 1), 0);
    ASSERT_EQ(::lstat(PlatformPath(link).c_str(), &st), 0);
    EXPECT_TRUE(S_ISLNK(st.st_mode));
    EXPECT_FALSE(testing::Exists(real));
}

// Every name of a hard-linked file sees the save (it is written in place).
TEST(SettingsLinks, EveryNameOfAHardLinkedFileSeesTheSave) {
    TempFolder folder;
    const std::string path = folder.File("MXT52.ini");
    const std::string other = folder.File("copy.ini");
    testing::WriteBytes(path, kOldFile);
    ASSERT_EQ(::link(PlatformPath(path).c_str(), PlatformPath(other).c_str()), 0);
    EXPECT_EQ(SaveOnce(path), 1);
    EXPECT_NE(testing::ReadBytes(other).find("LevelEdit=900\r\n"), std::string::npos);
    EXPECT_EQ(testing::ReadBytes(other), testing::ReadBytes(path));
}

// A file that belongs to another user keeps its owner, group and
// permissions when its new content is put in its place.
TEST(SettingsOwner, TheReplacementKeepsTheOwnerAndThePermissions) {
    if (::geteuid() != 0) {
        GTEST_SKIP() << "only root may give a file to another user";
    }
    TempFolder folder;
    const std::string path = folder.File("MXT52.ini");
    testing::WriteBytes(path, kOldFile);
    ASSERT_EQ(::chown(PlatformPath(path).c_str(), 65534, 65534), 0);
    ASSERT_EQ(::chmod(PlatformPath(path).c_str(), 0640), 0);
    struct stat before {};
    ASSERT_EQ(::stat(PlatformPath(path).c_str(), &before), 0);

    EXPECT_EQ(SaveOnce(path), 1);
    struct stat after {};
    ASSERT_EQ(::stat(PlatformPath(path).c_str(), &after), 0);
    EXPECT_NE(after.st_ino, before.st_ino) << "replaced, not written in place";
    EXPECT_EQ(after.st_uid, 65534u);
    EXPECT_EQ(after.st_gid, 65534u);
    EXPECT_EQ(after.st_mode & 07777, 0640u);
}

}  // namespace
}  // namespace mxt

// A folder or file without write permission: the save fails quietly and the
// old file stays as it was.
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
};

TEST(SettingsPermissions, SaveFailsQuietlyWithoutWriteAccessAndKeepsTheOldFile) {
    const PermissionCase cases[] = {
        {"writable folder and file", 0777, 0666, 1},
        {"read-only folder", 0555, 0666, 0},
        {"read-only file", 0777, 0444, 0},
    };
    for (const PermissionCase& c : cases) {
        TempFolder folder;
        const std::string path = folder.File("MXT52.ini");
        testing::WriteBytes(path, kOldFile);
        ASSERT_EQ(::chmod(PlatformPath(path).c_str(), c.fileMode), 0);
        ASSERT_EQ(::chmod(folder.Path().c_str(), c.folderMode), 0);

        EXPECT_EQ(RunUnprivileged([&] { return SaveOnce(path); }), c.expected) << c.name;

        ::chmod(folder.Path().c_str(), 0755);
        EXPECT_FALSE(testing::Exists(path + ".tmp")) << c.name;
        const std::string after = testing::ReadBytes(path);
        if (c.expected == 1) {
            EXPECT_NE(after.find("LevelEdit=900\r\n"), std::string::npos) << c.name;
            struct stat st {};
            ASSERT_EQ(::stat(PlatformPath(path).c_str(), &st), 0);
            EXPECT_EQ(st.st_mode & 0777, c.fileMode) << c.name << ": permissions kept";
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

}  // namespace
}  // namespace mxt

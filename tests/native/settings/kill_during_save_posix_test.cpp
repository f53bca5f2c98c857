// Killing the program at random moments while it saves never leaves a
// truncated, empty or half-written settings file.
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <random>

#include "settings/settings_load_save.h"
#include "settings_test_support.h"

namespace mxt {
namespace {

using testing::RecordingDialog;
using testing::StandInEnvironment;
using testing::TempFolder;

// Save number g stores values that all follow from g, so a file that mixes
// two saves, or misses a part of one, is told apart from every whole save.
void ValuesOfSave(int32_t g, RecordingDialog& dialog, SettingsValues& values) {
    dialog.selectedPort = g % 255 + 1;
    dialog.checkedAutoSet = g & 1;
    dialog.checkedEndMessage = (g >> 1) & 1;
    for (int i = 0; i < 6; ++i) {
        values.outlet[static_cast<size_t>(i)] = (g >> (i + 2)) & 1;
    }
    values.alarmOn = g % 3;
    values.alarmWatts = g;
    values.unitPrice = 1000000 - g;
}

std::string FileOfSave(int32_t g) {
    std::string s = "[Setting]\r\nRun=1\r\n";
    s += "Com=" + std::to_string(g % 255 + 1) + "\r\n";
    s += "AutoSet=" + std::to_string(g & 1) + "\r\n";
    s += "EndMessage=" + std::to_string((g >> 1) & 1) + "\r\n";
    for (int i = 0; i < 6; ++i) {
        s += "Ac" + std::to_string(i + 1) + "=" + std::to_string((g >> (i + 2)) & 1) + "\r\n";
    }
    s += "LevelChck=" + std::to_string(g % 3) + "\r\n";
    s += "LevelEdit=" + std::to_string(g) + "\r\n";
    s += "ValueEdit=" + std::to_string(1000000 - g) + "\r\n";
    return s;
}

// The child: starts like the program, tells the parent, then saves for ever.
[[noreturn]] void SaveForEver(const std::string& exe, int readyFd) {
    StandInEnvironment env;
    env.fileExistsResult = 1;
    RecordingDialog dialog;
    iniacs settings;
    SettingsValues values;
    SettingsPlace place;
    LoadSettings(exe, env, dialog, settings, values, place);
    int32_t g = settings.ReadInt(kSettingsSection, "LevelEdit");
    g = g < 0 ? 0 : g;
    const char ready = 'r';
    if (::write(readyFd, &ready, 1) != 1) {
        ::_exit(3);
    }
    for (;;) {
        ++g;
        ValuesOfSave(g, dialog, values);
        SaveSettings(dialog, settings, values);
    }
}

TEST(SettingsKill, KilledSavesLeaveTheLastWholeFileOrTheNextOne) {
    TempFolder folder;
    const std::string exe = folder.File("MXT52.EXE");
    const std::string path = folder.File("MXT52.ini");
    const std::string temp = path + ".tmp";
    std::random_device rd;
    const unsigned seed = rd();
    SCOPED_TRACE("seed " + std::to_string(seed));
    std::mt19937 random(seed);
    // A save takes some 5 to 30 ms here (two flushes to the disk): the kills
    // fall before, inside and between saves.
    std::uniform_int_distribution<int> pauseUs(0, 40000);

    int killsWithTemporaryFile = 0;
    int roundsWithProgress = 0;
    int32_t lastSeen = 0;
    for (int round = 0; round < 200; ++round) {
        const bool firstRun = round % 10 == 0;
        if (firstRun) {
            testing::fs::remove(testing::ToFsPath(path));
            lastSeen = 0;
        }
        const bool hadFile = testing::Exists(path);
        int pipeFds[2];
        ASSERT_EQ(::pipe(pipeFds), 0);
        const pid_t child = ::fork();
        ASSERT_GE(child, 0);
        if (child == 0) {
            ::close(pipeFds[0]);
            SaveForEver(exe, pipeFds[1]);
        }
        ::close(pipeFds[1]);
        char ready = 0;
        const ssize_t got = ::read(pipeFds[0], &ready, 1);
        ::close(pipeFds[0]);
        ::usleep(static_cast<useconds_t>(pauseUs(random)));
        ::kill(child, SIGKILL);
        int status = 0;
        ASSERT_EQ(::waitpid(child, &status, 0), child);
        ASSERT_EQ(got, 1) << "the saving child did not start";
        ASSERT_TRUE(WIFSIGNALED(status)) << "round " << round;

        // Only the settings file and the one temporary file may exist.
        for (const auto& entry : testing::fs::directory_iterator(folder.FsPath())) {
            const std::string name = entry.path().filename().string();
            EXPECT_TRUE(name == "MXT52.ini" || name == "MXT52.ini.tmp") << name;
        }
        if (testing::Exists(temp)) {
            ++killsWithTemporaryFile;
        }
        if (!testing::Exists(path)) {
            // Killed before the first save of a first run was complete.
            ASSERT_FALSE(hadFile) << "round " << round << ": the settings file vanished";
            continue;
        }
        const std::string bytes = testing::ReadBytes(path);
        iniacs reader;
        reader.SetFile(path, 0);
        const int32_t g = reader.ReadInt(kSettingsSection, "LevelEdit");
        ASSERT_GE(g, 1) << "round " << round << ": no whole save in\n" << bytes;
        ASSERT_EQ(bytes, FileOfSave(g)) << "round " << round;
        ASSERT_GE(g, lastSeen) << "round " << round << ": an older save came back";
        roundsWithProgress += g > lastSeen ? 1 : 0;
        lastSeen = g;
    }
    // The kills did land inside saves, and saves did complete between them.
    EXPECT_GT(killsWithTemporaryFile, 0);
    EXPECT_GT(roundsWithProgress, 0);
    RecordProperty("kills_inside_a_save", killsWithTemporaryFile);
    RecordProperty("rounds_with_a_whole_save", roundsWithProgress);

    // A save after all this leaves no temporary file behind.
    StandInEnvironment env;
    env.fileExistsResult = 1;
    RecordingDialog dialog;
    iniacs settings;
    SettingsValues values;
    SettingsPlace place;
    LoadSettings(exe, env, dialog, settings, values, place);
    EXPECT_EQ(SaveSettings(dialog, settings, values), 1);
    EXPECT_FALSE(testing::Exists(temp));
}

}  // namespace
}  // namespace mxt

// Killing the program at random moments while it saves, one save after the
// other or as the save schedule has them, never leaves a truncated, empty or
// half-written settings file.
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <random>

#include "save_generations.h"

namespace mxt {
namespace {

using testing::TempFolder;

TEST(SettingsKill, KilledSavesLeaveTheLastWholeFileOrTheNextOne) {
    TempFolder folder;
    const std::string exe = folder.File("MXT52.EXE");
    const std::string path = folder.File("MXT52.ini");
    std::random_device rd;
    const unsigned seed = rd();
    SCOPED_TRACE("seed " + std::to_string(seed));
    std::mt19937 random(seed);
    // A save takes some 5 to 30 ms here (two flushes to the disk): the kills
    // fall before, inside and between saves.
    std::uniform_int_distribution<int> pauseUs(0, 40000);

    int killsInsideASave = 0;
    int roundsWithAWholeSave = 0;
    int scheduledRoundsWithAWholeSave = 0;
    int32_t lastSeen = 0;
    for (int round = 0; round < 200; ++round) {
        if (round % 10 == 0) {  // now and then a first run, without a file
            testing::fs::remove(testing::ToFsPath(path));
            lastSeen = 0;
        }
        const bool hadFile = testing::Exists(path);
        const testing::SaveMode mode =
            round % 2 == 0 ? testing::SaveMode::kBackToBack : testing::SaveMode::kScheduled;
        int pipeFds[2];
        ASSERT_EQ(::pipe(pipeFds), 0);
        const pid_t child = ::fork();
        ASSERT_GE(child, 0);
        if (child == 0) {
            ::close(pipeFds[0]);
            testing::SaveForEver(exe, mode, [&] {
                const char ready = 'r';
                if (::write(pipeFds[1], &ready, 1) != 1) {
                    ::_exit(3);
                }
            });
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

        const int32_t before = lastSeen;
        bool temporaryFileSeen = false;
        const std::string fault =
            testing::CheckAfterKill(folder, hadFile, lastSeen, temporaryFileSeen);
        ASSERT_EQ(fault, "") << "round " << round;
        killsInsideASave += temporaryFileSeen ? 1 : 0;
        roundsWithAWholeSave += lastSeen > before ? 1 : 0;
        if (mode == testing::SaveMode::kScheduled && lastSeen > before) {
            ++scheduledRoundsWithAWholeSave;
        }
    }
    // The kills did land inside saves, and saves did complete between them.
    EXPECT_GT(killsInsideASave, 0);
    EXPECT_GT(roundsWithAWholeSave, 0);
    EXPECT_GT(scheduledRoundsWithAWholeSave, 0);
    RecordProperty("kills_inside_a_save", killsInsideASave);
    RecordProperty("rounds_with_a_whole_save", roundsWithAWholeSave);

    // A save after all this leaves no temporary file behind.
    testing::StandInEnvironment env;
    env.fileExistsResult = 1;
    testing::RecordingDialog dialog;
    iniacs settings;
    SettingsValues values;
    SettingsPlace place;
    LoadSettings(exe, env, dialog, settings, values, place);
    EXPECT_EQ(SaveSettings(dialog, settings, values), 1);
    EXPECT_FALSE(testing::Exists(path + ".tmp"));
}

}  // namespace
}  // namespace mxt

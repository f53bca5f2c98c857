// When the settings are saved between start and exit: a clock the test moves
// by hand, and what the schedule says at each moment.
#include "settings/save_schedule.h"

#include <gtest/gtest.h>

#include <algorithm>

namespace mxt {
namespace {

class SaveScheduleTest : public ::testing::Test {
protected:
    // Starts near the wrap of the 32-bit tick count, which must not matter.
    uint32_t now = 0xFFFFFC00u;
    SaveSchedule schedule{[this] { return now; }};

    void Advance(int32_t ms) { now += static_cast<uint32_t>(ms); }

    // Moves the clock on to the next due save and takes it; the time that
    // took, or -1 when nothing was pending.
    int32_t RunToNextSave() {
        const int32_t wait = schedule.MsUntilDue();
        if (wait < 0) {
            return -1;
        }
        Advance(wait);
        EXPECT_TRUE(schedule.TakeDue());
        return wait;
    }
};

TEST_F(SaveScheduleTest, AChangeIsSavedOnceAfterTheDelay) {
    schedule.Start();
    EXPECT_EQ(schedule.MsUntilDue(), -1);
    schedule.Changed();
    EXPECT_EQ(schedule.MsUntilDue(), SaveSchedule::kDelayMs);
    Advance(SaveSchedule::kDelayMs - 1);
    EXPECT_FALSE(schedule.TakeDue());
    Advance(1);
    EXPECT_TRUE(schedule.TakeDue());
    schedule.Saved(true);
    EXPECT_FALSE(schedule.TakeDue());
    EXPECT_EQ(schedule.MsUntilDue(), -1);
}

TEST_F(SaveScheduleTest, ASteadyStreamOfChangesIsStillSavedEveryDelay) {
    schedule.Start();
    int saves = 0;
    // A change every 100 ms for ten delays: the save is never put off.
    for (int32_t t = 0; t < 10 * SaveSchedule::kDelayMs; t += 100) {
        schedule.Changed();
        const int32_t wait = schedule.MsUntilDue();
        ASSERT_GE(wait, 0);
        ASSERT_LE(wait, SaveSchedule::kDelayMs);
        Advance(100);
        if (schedule.TakeDue()) {
            ++saves;
            schedule.Saved(true);
        }
    }
    EXPECT_EQ(saves, 10);
}

TEST_F(SaveScheduleTest, ChangesBeforeTheStartScheduleNothing) {
    schedule.Changed();  // the start-up filling the controls
    EXPECT_EQ(schedule.MsUntilDue(), -1);
    Advance(SaveSchedule::kDelayMs * 5);
    EXPECT_FALSE(schedule.TakeDue());
    schedule.Start();
    EXPECT_EQ(schedule.MsUntilDue(), -1);
}

TEST_F(SaveScheduleTest, NoSaveIsDueOnceTheExitHasBegun) {
    schedule.Start();
    schedule.Changed();
    Advance(SaveSchedule::kDelayMs / 2);
    schedule.Stop();  // the exit procedure writes the file itself
    Advance(SaveSchedule::kDelayMs * 10);
    EXPECT_EQ(schedule.MsUntilDue(), -1);
    EXPECT_FALSE(schedule.TakeDue());
    schedule.Changed();  // the outlets switched off by the exit procedure
    schedule.Saved(false);
    schedule.Start();
    Advance(SaveSchedule::kMaxRetryMs * 2);
    EXPECT_EQ(schedule.MsUntilDue(), -1);
    EXPECT_FALSE(schedule.TakeDue());
}

TEST_F(SaveScheduleTest, AFailedSaveIsTriedAgainLessAndLessOften) {
    schedule.Start();
    schedule.Changed();
    EXPECT_EQ(RunToNextSave(), SaveSchedule::kDelayMs);
    int32_t expected = SaveSchedule::kFirstRetryMs;
    for (int attempt = 0; attempt < 10; ++attempt) {
        schedule.Saved(false);
        EXPECT_EQ(RunToNextSave(), expected) << "attempt " << attempt;
        expected = std::min(expected * 2, SaveSchedule::kMaxRetryMs);
    }
    EXPECT_EQ(expected, SaveSchedule::kMaxRetryMs);

    // A new change brings the next try forward; a success ends the retries
    // and the next failure starts from the first wait again.
    schedule.Saved(false);
    Advance(10);
    schedule.Changed();
    EXPECT_EQ(RunToNextSave(), SaveSchedule::kDelayMs);
    schedule.Saved(true);
    EXPECT_EQ(schedule.MsUntilDue(), -1);
    schedule.Changed();
    EXPECT_EQ(RunToNextSave(), SaveSchedule::kDelayMs);
    schedule.Saved(false);
    EXPECT_EQ(RunToNextSave(), SaveSchedule::kFirstRetryMs);
}

TEST_F(SaveScheduleTest, ALateTimerFindsTheSaveDueAtOnce) {
    schedule.Start();
    schedule.Changed();
    Advance(SaveSchedule::kDelayMs * 3);  // a window timer held up by a busy thread
    EXPECT_EQ(schedule.MsUntilDue(), 0);
    EXPECT_TRUE(schedule.TakeDue());
}

}  // namespace
}  // namespace mxt

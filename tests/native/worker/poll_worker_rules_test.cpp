/*
 * Checks how one raw level becomes an outlet's power, cost and alarm state, and how the readings
 * are reset. Each test builds its own WorkerShared, sets the fields a rule depends on, calls
 * StoreReading or ResetReadings, then inspects m_readings. StoreReading also returns the sound
 * handle to play, or -1 for none, so the alarm cases check both the return value and the stored
 * state.
 */
#include "device/poll_worker_rules.h"

#include <gtest/gtest.h>

namespace mxt {
namespace {

TEST(PollWorkerRules, ResetGivesZeroReadingsAndUnshownCopies) {
    WorkerShared shared;
    for (int i = 0; i < kOutletCount; ++i) {
        // The seeds 5 and 1 differ from both 0 and -1, so a field the reset skips fails the checks
        // below.
        shared.m_readings.power[i] = 5;
        shared.m_readings.cost[i] = 5;
        shared.m_readings.alarm[i] = 1;
        shared.m_readings.shownPower[i] = 5;
        shared.m_readings.shownCost[i] = 5;
        shared.m_readings.shownAlarm[i] = 1;
    }
    ResetReadings(shared.m_readings);
    for (int i = 0; i < kOutletCount; ++i) {
        EXPECT_EQ(shared.m_readings.power[i], 0) << i;
        EXPECT_EQ(shared.m_readings.cost[i], 0) << i;
        EXPECT_EQ(shared.m_readings.alarm[i], 0) << i;
        // A reset reading is 0 and its shown copy -1, so the two differ even while the outlet
        // draws nothing.
        EXPECT_EQ(shared.m_readings.shownPower[i], -1) << i;
        EXPECT_EQ(shared.m_readings.shownCost[i], -1) << i;
        EXPECT_EQ(shared.m_readings.shownAlarm[i], -1) << i;
    }
}

TEST(PollWorkerRules, AlarmNeedsMoreThanTheThresholdAndAlarmOnExactly1) {
    struct Case {
        const char* name;
        int32_t raw;
        int32_t alarmWatts;
        int32_t alarmOn;
        int32_t sound;
        int32_t power;
        int32_t alarm;
        int32_t play;  // handle to play, -1 none
    };
    // Level 204 is 800 W, 205 is 803 W.
    const Case cases[] = {
        {"equal to the threshold", 204, 800, 1, 7, 800, 0, -1},
        {"one watt above", 204, 799, 1, 7, 800, 1, 7},
        {"well above", 255, 800, 1, 7, 1000, 1, 7},
        {"below", 203, 800, 1, 7, 796, 0, -1},
        {"alarm switched off", 255, 800, 0, 7, 1000, 0, -1},
        {"alarm box stored as 2", 255, 800, 2, 7, 1000, 0, -1},
        {"alarm box stored as -1", 255, 800, -1, 7, 1000, 0, -1},
        {"no sound handle: alarm, no play", 204, 799, 1, -1, 800, 1, -1},
        {"negative threshold, 0 W is above it", 0, -1, 1, 7, 0, 1, 7},
        {"full scale equal to 1000", 255, 1000, 1, 7, 1000, 0, -1},
    };
    for (const Case& c : cases) {
        WorkerShared shared;
        shared.m_alarmWatts = c.alarmWatts;
        shared.m_alarmOn = c.alarmOn;
        shared.m_alarmSound = c.sound;
        // The call comes first because it fills the fields checked next. Without a handle it
        // returns -1 although the alarm is stored as 1.
        EXPECT_EQ(StoreReading(shared, 2, c.raw), c.play) << c.name;
        EXPECT_EQ(shared.m_readings.power[2], c.power) << c.name;
        EXPECT_EQ(shared.m_readings.alarm[2], c.alarm) << c.name;
    }
}

TEST(PollWorkerRules, CostFollowsTheUnitPrice) {
    struct Case {
        int32_t raw;
        int32_t price;
        int32_t cost;
    };
    // Raw 1 is 1000 / 255 = 3.92 W, and 3.92 * 27 / 100 = 1.06 gives 1; cutting to 3 W and then
    // cutting 0.81 would give 0. Raw 128 comes to 135.53 and is expected as 135.
    const Case cases[] = {{0, 27, 0}, {1, 27, 1}, {128, 27, 135}, {255, 27, 270}, {255, 0, 0}};
    for (const Case& c : cases) {
        WorkerShared shared;
        shared.m_unitPrice = c.price;
        StoreReading(shared, 0, c.raw);
        EXPECT_EQ(shared.m_readings.cost[0], c.cost) << c.raw << " at " << c.price;
    }
}

TEST(PollWorkerRules, AReadingTouchesOnlyItsOutletAndClearsAnOldAlarm) {
    WorkerShared shared;
    // Gives the other outlets known values, which the closing loop relies on.
    ResetReadings(shared.m_readings);
    shared.m_alarmOn = 1;
    shared.m_alarmWatts = 500;
    StoreReading(shared, 4, 255);
    ASSERT_EQ(shared.m_readings.alarm[4], 1);
    // 10 * 1000 / 255 = 39.2, stored as 39 W, is under the 500 W threshold, so the alarm raised by
    // 1000 W must go.
    StoreReading(shared, 4, 10);
    EXPECT_EQ(shared.m_readings.alarm[4], 0);
    EXPECT_EQ(shared.m_readings.power[4], 39);
    for (int i = 0; i < kOutletCount; ++i) {
        if (i != 4) {
            EXPECT_EQ(shared.m_readings.power[i], 0) << i;
            EXPECT_EQ(shared.m_readings.shownPower[i], -1) << i;
        }
    }
}

}  // namespace
}  // namespace mxt

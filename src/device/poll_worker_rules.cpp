/*
 * Fills the shared readings table, from raw levels or with its empty and unread states. Each field
 * is a separate atomic store, so another thread can see an outlet's new watts beside its old cost
 * or alarm.
 */
#include "device/poll_worker_rules.h"

#include "device/protocol.h"

namespace mxt {

void ResetReadings(OutletReadings& readings) {
    for (int i = 0; i < kOutletCount; ++i) {
        readings.power[i] = 0;
        readings.cost[i] = 0;
        readings.alarm[i] = 0;
        readings.shownPower[i] = -1;
        readings.shownCost[i] = -1;
        readings.shownAlarm[i] = -1;
    }
}

void ForgetReadings(OutletReadings& readings) {
    for (int i = 0; i < kOutletCount; ++i) {
        readings.power[i] = kNoReading;
        readings.cost[i] = 0;
        readings.alarm[i] = 0;
    }
}

int32_t StoreReading(WorkerShared& shared, int index, int32_t raw) {
    OutletReadings& readings = shared.m_readings;
    const int32_t watts = WattsFromLevel(raw);
    readings.power[index] = watts;
    // Loaded once, so the test and the price used agree even if another thread changes the band in
    // between.
    const int32_t band = shared.m_bandPrice.load();
    readings.cost[index] =
        CostFromLevel(raw, band != kNoBandPrice ? band : shared.m_unitPrice.load());
    // Equal is not an alarm; a ticked box stored as 2 is not "on" either.
    const bool alarm = watts > shared.m_alarmWatts.load() && shared.m_alarmOn.load() == 1;
    readings.alarm[index] = alarm ? 1 : 0;
    return alarm ? shared.m_alarmSound.load() : -1;
}

}  // namespace mxt

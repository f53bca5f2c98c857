// What one successful channel reading does to the readings table: watts and
// cost stored, the outlet's alarm decided. Kept apart from the loop so the
// rules are tested on their own.
#pragma once

#include <cstdint>

#include "device/poll_worker.h"

namespace mxt {

// Sets every outlet to 0 W, 0 cost, no alarm, and the shown copies to -1, so
// that the first refresh displays every outlet.
void ResetReadings(OutletReadings& readings);

// Marks every outlet as unread (the link is lost): power kNoReading, no
// cost, no alarm. The shown copies are left to the panel, which then blanks its labels.
void ForgetReadings(OutletReadings& readings);

// Stores the reading `raw` (0..255) of outlet index `index` (0..5) and
// decides its alarm: on when the watts are greater than m_alarmWatts and
// m_alarmOn is exactly 1. Returns the sound handle to play, or -1 when no
// sound is due (no alarm, or no sound handle).
int32_t StoreReading(WorkerShared& shared, int index, int32_t raw);

}  // namespace mxt

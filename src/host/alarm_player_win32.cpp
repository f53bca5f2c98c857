/*
 * Forwards alarms to the sound library, ignoring the result, so dropped plays stay silent.
 */
#include "host/alarm_player.h"

#include "host/chimet.h"

namespace mxt {

void ChimetAlarmPlayer::Play(int32_t soundHandle) {
    chm_Play(soundHandle, kChimetPlayOnce);
}

}  // namespace mxt

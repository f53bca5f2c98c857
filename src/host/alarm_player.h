// The worker's alarm player on Windows: the sound library's play call.
#pragma once

#include "device/poll_worker.h"

namespace mxt {

class ChimetAlarmPlayer : public IAlarmPlayer {
public:
    // Plays `soundHandle` once; returns at once (the library plays in the
    // background and drops a play while the sound is still playing).
    void Play(int32_t soundHandle) override;
};

}  // namespace mxt

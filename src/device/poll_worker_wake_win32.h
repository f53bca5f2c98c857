// How WakeSignal's timed waits end on Windows, and the seam that picks one.
//
// Where the system timer already ticks every millisecond or finer (Wine
// always; a Windows PC where some program raised the resolution), a plain
// timed wait on the event ends on time and costs one call into the system.
// Elsewhere (a stock PC, ticking every 15.6 ms) the deadline is put on a
// high-resolution waitable timer waited on beside the event: two calls, but
// on time without raising the resolution of the whole system.
#pragma once

namespace mxt {

enum class TimedWaitWay {
    kByTimerResolution,  // decided at each wait from the current resolution
    kPlainWait,
    kWaitableTimer,
};

// Test seam: every timed wait from now on goes the given way.
void SetTimedWaitWay(TimedWaitWay way);

}  // namespace mxt

// Whether the system timer of this Windows ticks finely enough for a short
// timed wait (WaitForSingleObject with a time-out, Sleep) to end on time.
//
// A stock PC ticks every 15.6 ms, so such a wait ends up to that much late;
// once some program has raised the resolution, and always under Wine, it
// ticks every millisecond or finer and the wait ends on time.
#pragma once

namespace mxt {

// True when the system timer currently ticks every millisecond or finer.
// Read from ntdll at each call (any program may change the resolution),
// without a call into the system's server under Wine.
bool SystemTimerIsFine();

}  // namespace mxt

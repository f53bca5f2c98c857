// A record of how the program's start spends its time, for the start
// benchmark (bench/start_trace.sh): each step of the start, the first time it
// is reached, as one line "<step> <milliseconds>" on the steady clock
// (std::chrono::steady_clock since its epoch, with microseconds), so that the
// benchmark can set the steps beside the device's own log.
//
// Written only when the environment variable MXT52_START_TRACE names a file
// at the program's start; otherwise every call returns at once. The file is
// created afresh (never appended to, never read) and closed after the step
// "first reading shown", the last one the benchmark waits for. Safe to call
// from any thread.
#pragma once

namespace mxt {

// Records `step` (a fixed text) the first time it is reached.
void TraceStartStep(const char* step);

// True once `step` has been recorded while the trace is written (false
// without a trace, and after its last step).
bool StartStepTraced(const char* step);

}  // namespace mxt

// What tests and benchmarks read of a Linux process's wake-ups: the times
// its threads gave up the processor to wait (their voluntary context
// switches, from /proc). A thread that sleeps until its next job wakes a
// few times a second; one that waits in steps wakes at every step.
#pragma once

#include <sys/types.h>

namespace mxt::sim {

// Of thread `tid` of process `pid`; -1 when /proc does not tell.
long ThreadWakeups(pid_t pid, pid_t tid);
// Of every thread of process `pid` but `skip` (0: none); -1 when /proc does
// not tell.
long ProcessWakeups(pid_t pid, pid_t skip = 0);

}  // namespace mxt::sim

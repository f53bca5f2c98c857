/*
 * Linux has no energy window to time; peak memory comes from getrusage.
 */
#include <sys/resource.h>

#include "energy_window_bench.h"

double OpenEnergyWindowMs(mxt::EnergyLedger&) {
    return -1.0;
}

double PeakMemoryMb() {
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return usage.ru_maxrss / 1024.0;  // kilobytes on Linux
}

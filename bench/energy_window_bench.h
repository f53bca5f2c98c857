// The platform part of the energy benchmark (energy_window_bench_*.cpp).
#pragma once

#include "energy/energy_ledger.h"

// Opens the energy window on `ledger`'s figures, draws its chart at once
// and closes it again: the milliseconds that took, -1 where there is no
// window (Linux).
double OpenEnergyWindowMs(mxt::EnergyLedger& ledger);

// The process's peak memory (working set, resident set) so far, in MB.
double PeakMemoryMb();

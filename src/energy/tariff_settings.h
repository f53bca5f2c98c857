// The tariff in the settings file, beside the program's other settings and
// through the same INI engine (iniacs: the file keeps its encoding and its
// CR LF lines, and is replaced whole). Section "Tariff", integer keys:
//
//   [Tariff]
//   Bands=2            how many bands follow; 0 or missing: no tariff
//   Band1Days=31       weekday bits, Monday = 1 ... Sunday = 64
//   Band1Start=22      first hour, 0..23
//   Band1End=7         hour it ends at, 0..24 (not after the start: past midnight)
//   Band1Price=18      yen per kWh
//   Band2Days=96
//   ...
//
// A band with a missing or out-of-range value is left out when read (its
// hours cost the unit price), never read as some other band; keys of bands
// beyond Bands are not read.
#pragma once

#include <string>

#include "energy/energy_tariff.h"
#include "settings/iniacs.h"

namespace mxt {

inline constexpr char kTariffSection[] = "Tariff";

// The tariff of the file `settings` points at (an empty one when none is set).
Tariff LoadTariff(iniacs& settings);

// Writes every band of `tariff` (only valid ones; at most kMaxTariffBands)
// in one replacement of the file. 1 done, 0 not (the file stays as it was).
int SaveTariff(iniacs& settings, const Tariff& tariff);

// The same on the settings file at `path` (direct mode, as the program
// keeps it).
Tariff LoadTariffFile(const std::string& path);
int SaveTariffFile(const std::string& path, const Tariff& tariff);

}  // namespace mxt

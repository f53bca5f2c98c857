// How the energy window writes amounts: kWh with three decimals, yen with
// one, rounded half away from zero, always with a point whatever the locale.
#pragma once

#include <cstdint>
#include <string>

namespace mxt {

std::string FormatKwh(int64_t milliWh);   // 1234567 -> "1.235"
std::string FormatYen(int64_t milliYen);  // 33333 -> "33.3"

}  // namespace mxt

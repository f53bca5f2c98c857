#include "energy/energy_text.h"

#include <cstdio>

namespace mxt {
namespace {

// `value` / `divisor` rounded half away from zero, then written with
// `decimals` digits after the point (value / divisor is in units of
// 10^-decimals).
std::string FixedPoint(int64_t value, int64_t divisor, int decimals, int64_t scale) {
    const bool negative = value < 0;
    const uint64_t magnitude =
        negative ? uint64_t{0} - static_cast<uint64_t>(value) : static_cast<uint64_t>(value);
    const uint64_t d = static_cast<uint64_t>(divisor);
    const uint64_t units = magnitude / d + (magnitude % d >= (d + 1) / 2 ? 1 : 0);
    const uint64_t s = static_cast<uint64_t>(scale);
    char buffer[48];
    std::snprintf(buffer, sizeof buffer, "%s%llu.%0*llu", negative && units != 0 ? "-" : "",
                  static_cast<unsigned long long>(units / s), decimals,
                  static_cast<unsigned long long>(units % s));
    return buffer;
}

}  // namespace

std::string FormatKwh(int64_t milliWh) {
    return FixedPoint(milliWh, 1000, 3, 1000);  // in Wh, shown as kWh.ddd
}

std::string FormatYen(int64_t milliYen) {
    return FixedPoint(milliYen, 100, 1, 10);  // in tenths of a yen
}

}  // namespace mxt

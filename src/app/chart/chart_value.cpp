#include "app/chart/chart_value.h"

#include <charconv>
#include <cmath>

namespace mxt {

bool ParseChartValue(const std::string& text, double& value) {
    const char* first = text.data();
    const char* last = first + text.size();
    // from_chars takes a minus but not a plus; allow one leading plus, and
    // nothing that would let "+-5" through.
    if (first != last && *first == '+') {
        ++first;
        if (first != last && *first == '-') {
            return false;
        }
    }
    if (first == last) {
        return false;
    }
    double parsed = 0.0;
    const auto [end, error] = std::from_chars(first, last, parsed, std::chars_format::general);
    if (error != std::errc() || end != last || !std::isfinite(parsed)) {
        return false;
    }
    value = parsed;
    return true;
}

std::string FormatChartValue(double value) {
    // Shortest round trip; 32 characters hold any double in either notation.
    char buffer[32];
    const auto result = std::to_chars(buffer, buffer + sizeof buffer, value);
    return std::string(buffer, result.ptr);
}

}  // namespace mxt

// Reading the data grid's texts as numbers for drawing.
#pragma once

#include <string>

namespace mxt {

// A plain decimal number: optional sign, digits with an optional point, an
// optional exponent, nothing else (no spaces, no "inf" or "nan"), read the
// same whatever the C locale. False for anything else, and the cell then
// draws no bar.
bool ParseChartValue(const std::string& text, double& value);

}  // namespace mxt

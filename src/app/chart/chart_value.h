// The chart control's cell texts: a text written through the Data cursor is
// read as a number once, where it enters the control, and the number is what
// the model keeps; reading the cell back gives that number as text.
#pragma once

#include <string>

namespace mxt {

// A plain decimal number: optional sign, digits with an optional point, an
// optional exponent, nothing else (no spaces, no "inf" or "nan"), read the
// same whatever the C locale. False for anything else, and the cell then
// holds no value and draws no bar.
bool ParseChartValue(const std::string& text, double& value);

// The shortest text ParseChartValue reads back as exactly `value` ("40" for
// 40.0, "12.3", "-0.5"), with a point whatever the C locale.
std::string FormatChartValue(double value);

}  // namespace mxt

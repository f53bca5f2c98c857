// Acceptance of the alarm-threshold and unit-price edits.
#pragma once

#include <cstdint>
#include <string_view>

namespace mxt {

// 1 when every byte is a digit, a sign at the very start, or the first
// point; 0 for an empty text or any other byte (blanks, letters, bytes of a
// double-byte character such as a full-width digit).
int IsNumericText(std::string_view text);

// The value an accepted edit text stands for: the leading sign and digits up
// to the first other character, 0 when there are none (so "1.9" gives 1 and
// "-" gives 0). False when the text is not accepted or its number does not
// fit in 32 bits; the caller then keeps its previous value.
bool ParseEditNumber(std::string_view text, int32_t& value);

}  // namespace mxt

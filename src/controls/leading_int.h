// Text-to-integer conversion with the C runtime's atoi rules, defined for
// every input: leading white space skipped, an optional sign, decimal digits
// up to the first other character, 0 when there are none. Where atoi would
// overflow, the result is clamped to INT32_MIN / INT32_MAX (what the
// Windows C runtime returns), never undefined.
#pragma once

#include <cstdint>
#include <string_view>

namespace mxt {

int32_t ParseLeadingInt(std::string_view text);

}  // namespace mxt

// Decimal numbers in text: one scanner for the sign and digits at the start
// of a text, and the three policies built on it. Each policy answers
// differently for blanks, a text without digits and a number beyond 32 bits,
// because each is bound to what its readers have always seen:
//
//   text            ParseLeadingInt   ParseProfileInt   ParseEditNumber
//   " 7"            7                 7                 refused
//   ""              0                 -1                refused
//   "12abc"         12                12                refused
//   "-"             0                 0                 0
//   "2147483648"    INT32_MAX         -1                refused
//   "-2147483649"   INT32_MIN         -1                refused
#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>

namespace mxt {

// An optional sign and the decimal digits after it, from the first byte of
// a text (nothing is skipped). Any number of digits is read; the value is
// kept only while it fits in 32 bits.
struct DecimalScan {
    bool negative = false;
    bool digits = false;  // at least one digit followed the sign
    bool fits = true;     // the signed number lies within int32_t
    int32_t value = 0;    // the number when it fits, else 0
    size_t end = 0;       // the first byte after the digits (after the sign when none)
};
DecimalScan ScanDecimal(std::string_view text);

// The C runtime's atoi rules, defined for every input: leading white space
// (" \t\n\v\f\r") skipped, an optional sign, decimal digits up to the first
// other byte, 0 when there are none. Where atoi would overflow, the result is
// clamped to INT32_MIN / INT32_MAX (what the Windows C runtime returns).
// Used for the registry's colour and port texts.
int32_t ParseLeadingInt(std::string_view text);

// A settings number as the reader takes it (blanks around it ignored):
//   ""                    -1, the same as a missing key
//   optional sign, digits the number: "7", "+5", "-12", "007"
//   digits then other     the leading number: "12abc" -> 12, "1e3" -> 1, "0x10" -> 0
//   no digit at all       0: "-", "+", "abc"
//   outside 32 bits       -1, the same as a missing key: "2147483648", "-99999999999"
int32_t ParseProfileInt(std::string_view value);

// The alarm-threshold and unit-price edits. IsNumericText: 1 when every byte
// is a digit, a sign at the very start, or the first point; 0 for an empty
// text or any other byte (blanks, letters, bytes of a double-byte character
// such as a full-width digit).
int IsNumericText(std::string_view text);

// The value an accepted edit text stands for: the leading sign and digits up
// to the first other character, 0 when there are none (so "1.9" gives 1 and
// "-" gives 0). False when the text is not accepted or its number does not
// fit in 32 bits; the caller then keeps its previous value.
bool ParseEditNumber(std::string_view text, int32_t& value);

}  // namespace mxt

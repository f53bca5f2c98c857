/*
 * Reads decimal integers from text without overflowing, whatever the length of the input.
 * ScanDecimal makes the one pass over sign and digits; the parsers differ in what they skip, trim
 * or refuse before it and in how they turn its digits and fits flags into a result. No state is
 * kept between calls.
 */
#include "common/decimal.h"

#include <limits>

namespace mxt {
namespace {

bool IsCSpace(char c) {
    return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r';
}

// The blanks the settings file trims around names and values.
bool IsProfileBlank(char c) {
    return c == ' ' || c == '\t' || c == '\v' || c == '\f';
}

}  // namespace

DecimalScan ScanDecimal(std::string_view text) {
    DecimalScan scan;
    size_t i = 0;
    if (i < text.size() && (text[i] == '+' || text[i] == '-')) {
        scan.negative = text[i] == '-';
        ++i;
    }
    // The magnitude stops growing once it is past 2^31, the largest a 32-bit
    // result can hold (as a negative number), so it never overflows however
    // many digits follow.
    constexpr int64_t kLimit = int64_t{1} << 31;
    int64_t magnitude = 0;
    for (; i < text.size() && text[i] >= '0' && text[i] <= '9'; ++i) {
        scan.digits = true;
        // The bound is tested before a digit is added, so the magnitude stays at or below 2^31 *
        // 10 + 9. For 99999999999 it freezes at 9999999999, while i still moves on so that end
        // lands after the last digit.
        if (magnitude <= kLimit) {
            magnitude = magnitude * 10 + (text[i] - '0');
        }
    }
    scan.end = i;
    // A text without digits has magnitude 0 and so counts as fitting with value 0; a caller that
    // must tell it from a real zero looks at digits.
    scan.fits = magnitude < kLimit || (scan.negative && magnitude == kLimit);
    if (scan.fits) {
        scan.value = static_cast<int32_t>(scan.negative ? -magnitude : magnitude);
    }
    return scan;
}

int32_t ParseLeadingInt(std::string_view text) {
    size_t i = 0;
    while (i < text.size() && IsCSpace(text[i])) {
        ++i;
    }
    const DecimalScan scan = ScanDecimal(text.substr(i));
    if (scan.fits) {
        return scan.value;
    }
    return scan.negative ? std::numeric_limits<int32_t>::min()
                         : std::numeric_limits<int32_t>::max();
}

int32_t ParseProfileInt(std::string_view value) {
    size_t begin = 0;
    size_t end = value.size();
    while (begin < end && IsProfileBlank(value[begin])) {
        ++begin;
    }
    while (end > begin && IsProfileBlank(value[end - 1])) {
        --end;
    }
    // Blank text has to leave here, since the scan would find no digits and the result would be 0
    // instead of -1.
    if (begin == end) {
        return -1;
    }
    const DecimalScan scan = ScanDecimal(value.substr(begin, end - begin));
    if (!scan.digits) {
        return 0;
    }
    return scan.fits ? scan.value : -1;
}

int IsNumericText(std::string_view text) {
    if (text.empty()) {
        return 0;
    }
    bool seenPoint = false;
    for (size_t p = 0; p < text.size(); ++p) {
        const char c = text[p];
        if (c == '+' || c == '-') {
            if (p != 0) {
                return 0;
            }
        } else if (c == '.') {
            if (seenPoint) {
                return 0;
            }
            seenPoint = true;
        } else if (c < '0' || c > '9') {
            return 0;
        }
    }
    return 1;
}

bool ParseEditNumber(std::string_view text, int32_t& value) {
    if (!IsNumericText(text)) {
        return false;
    }
    // After the check above the scan can stop only at the point or at the end: "+12.7" gives 12
    // and ".5" gives 0.
    const DecimalScan scan = ScanDecimal(text);
    if (!scan.fits) {
        return false;
    }
    value = scan.value;
    return true;
}

}  // namespace mxt

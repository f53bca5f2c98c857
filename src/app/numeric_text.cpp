/*
 * Checks an edit's text byte by byte, then converts its leading sign and digits to a 32-bit
 * number. ParseEditNumber relies on IsNumericText to reject an empty text, so it can read the
 * first byte at once. Nothing is written to the output until the whole number has been found to
 * fit.
 */
#include "app/numeric_text.h"

#include <limits>

namespace mxt {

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
    size_t p = 0;
    bool negative = false;
    if (text[0] == '+' || text[0] == '-') {
        negative = text[0] == '-';
        p = 1;
    }
    // Accumulate as a magnitude with room for the one extra negative value.
    const int64_t limit = negative ? -static_cast<int64_t>(std::numeric_limits<int32_t>::min())
                                   : std::numeric_limits<int32_t>::max();
    int64_t magnitude = 0;
    for (; p < text.size() && text[p] >= '0' && text[p] <= '9'; ++p) {
        magnitude = magnitude * 10 + (text[p] - '0');
        // Checked after each digit, so the 64-bit magnitude cannot overflow however long the text
        // is. "-2147483648" just reaches its limit and passes; "2147483648" exceeds the positive
        // limit by one and fails.
        if (magnitude > limit) {
            return false;
        }
    }
    value = static_cast<int32_t>(negative ? -magnitude : magnitude);
    return true;
}

}  // namespace mxt

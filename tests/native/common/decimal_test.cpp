// The three decimal policies side by side: every text the settings reader,
// the registry texts and the two edits have been checked with, and what each
// policy makes of it.
#include "common/decimal.h"

#include <gtest/gtest.h>

#include <optional>

namespace mxt {
namespace {

constexpr int32_t kMin = INT32_MIN;
constexpr int32_t kMax = INT32_MAX;
const std::optional<int32_t> kRefused;

struct DecimalCase {
    const char* text;
    int32_t leading;              // ParseLeadingInt
    int32_t profile;              // ParseProfileInt
    std::optional<int32_t> edit;  // ParseEditNumber: the value, or refused
};

const DecimalCase kCases[] = {
    // Plain numbers, signs and leading zeros.
    {"0", 0, 0, 0},
    {"27", 27, 27, 27},
    {"42", 42, 42, 42},
    {"800", 800, 800, 800},
    {"-1", -1, -1, -1},
    {"-5", -5, -5, -5},
    {"+5", 5, 5, 5},
    {"+8", 8, 8, 8},
    {"007", 7, 7, 7},
    {"000000000000000000000000000012", 12, 12, 12},
    {"00000000000000000000000000000042", 42, 42, 42},
    // Blanks: skipped by atoi (all C spaces) and the settings reader (its own
    // blanks, around the value); the edits take none.
    {" 7", 7, 7, kRefused},
    {"\t8 ", 8, 8, kRefused},
    {" 12", 12, 12, kRefused},
    {"12 ", 12, 12, kRefused},
    {"\v7\f", 7, 7, kRefused},
    {"  \t\n\v\f\r-17x", -17, 0, kRefused},
    // Digits then something else: the leading number, except for an edit
    // whose text is not numeric.
    {"12abc", 12, 12, kRefused},
    {"12a", 12, 12, kRefused},
    {"1e3", 1, 1, kRefused},
    {"0x10", 0, 0, kRefused},
    {"12 34", 12, 12, kRefused},
    {"1-2", 1, 1, kRefused},
    {"1.2.3", 1, 1, kRefused},
    {"1.9", 1, 1, 1},
    {"7.", 7, 7, 7},
    // No digit at all.
    {"", 0, -1, kRefused},
    {"   ", 0, -1, kRefused},
    {"-", 0, 0, 0},
    {"+", 0, 0, 0},
    {".", 0, 0, 0},
    {"+.5", 0, 0, 0},
    {"abc", 0, 0, kRefused},
    {"+-5", 0, 0, kRefused},
    {"+-3", 0, 0, kRefused},
    {"- 5", 0, 0, kRefused},
    {"- 3", 0, 0, kRefused},
    {"\xef\xbc\x91\xef\xbc\x92", 0, 0, kRefused},  // full-width digits are not digits
    {"３", 0, 0, kRefused},
    {"\x82\x4f", 0, 0, kRefused},  // a double-byte character's bytes
    // The 32-bit edges and beyond: clamped, missing (-1) or refused.
    {"2147483647", kMax, kMax, kMax},
    {"-2147483648", kMin, kMin, kMin},
    {"2147483648", kMax, -1, kRefused},
    {"-2147483649", kMin, -1, kRefused},
    {"4294967295", kMax, -1, kRefused},
    {"99999999999", kMax, -1, kRefused},
    {"99999999999999999999", kMax, -1, kRefused},
    {"99999999999999999999999999999999999999", kMax, -1, kRefused},
    {"184467440737095516161844674407370955161", kMax, -1, kRefused},
    {"-99999999999abc", kMin, -1, kRefused},
};

TEST(Decimal, EachPolicyOverTheSameTexts) {
    for (const DecimalCase& c : kCases) {
        SCOPED_TRACE(testing::Message() << '"' << c.text << '"');
        EXPECT_EQ(ParseLeadingInt(c.text), c.leading);
        EXPECT_EQ(ParseProfileInt(c.text), c.profile);
        int32_t value = 12345;
        const bool accepted = ParseEditNumber(c.text, value);
        EXPECT_EQ(accepted, c.edit.has_value());
        EXPECT_EQ(value, c.edit.value_or(12345)) << "a refused text keeps the old value";
    }
}

TEST(Decimal, ScanStopsAfterTheDigitsAndKeepsOnlyWhatFits) {
    const struct {
        const char* text;
        bool negative;
        bool digits;
        bool fits;
        int32_t value;
        size_t end;
    } cases[] = {
        {"123x", false, true, true, 123, 3},
        {"-0", true, true, true, 0, 2},
        {"-", true, false, true, 0, 1},
        {" 1", false, false, true, 0, 0},  // nothing is skipped
        {"-2147483648;", true, true, true, kMin, 11},
        {"2147483648", false, true, false, 0, 10},
        {"99999999999999999999", false, true, false, 0, 20},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        const DecimalScan scan = ScanDecimal(c.text);
        EXPECT_EQ(scan.negative, c.negative);
        EXPECT_EQ(scan.digits, c.digits);
        EXPECT_EQ(scan.fits, c.fits);
        EXPECT_EQ(scan.value, c.value);
        EXPECT_EQ(scan.end, c.end);
    }
}

TEST(Decimal, NumericTextIgnoresRange) {
    // The acceptance test alone looks at the characters only.
    EXPECT_EQ(IsNumericText("99999999999999999999"), 1);
    EXPECT_EQ(IsNumericText("1.2.3"), 0);
    EXPECT_EQ(IsNumericText(""), 0);
}

}  // namespace
}  // namespace mxt

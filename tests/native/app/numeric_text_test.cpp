#include "app/numeric_text.h"

#include <gtest/gtest.h>

namespace mxt {
namespace {

struct EditCase {
    const char* text;
    bool accepted;
    int32_t value;  // meaningful only when accepted
};

// The threshold and price edits: what each text does to the field.
const EditCase kCases[] = {
    {"800", true, 800},
    {"+5", true, 5},
    {"-5", true, -5},
    {"1.9", true, 1},
    {"-", true, 0},
    {"+", true, 0},
    {".", true, 0},
    {"+.5", true, 0},
    {"7.", true, 7},
    {"0", true, 0},
    {"2147483647", true, 2147483647},
    {"-2147483648", true, -2147483647 - 1},
    {"", false, 0},
    {"1.2.3", false, 0},
    {"1-2", false, 0},
    {" 12", false, 0},
    {"12 ", false, 0},
    {"12a", false, 0},
    {"\xef\xbc\x91\xef\xbc\x92", false, 0},  // full-width digits
    {"\x82\x4f", false, 0},                  // a double-byte character's bytes
    // Numbers beyond 32 bits are refused, not converted into garbage.
    {"2147483648", false, 0},
    {"-2147483649", false, 0},
    {"99999999999999999999", false, 0},
};

TEST(EditNumber, AcceptsAndConvertsByTheRules) {
    for (const EditCase& c : kCases) {
        SCOPED_TRACE(c.text);
        int32_t value = 12345;
        const bool accepted = ParseEditNumber(c.text, value);
        EXPECT_EQ(accepted, c.accepted);
        EXPECT_EQ(value, c.accepted ? c.value : 12345) << "a refused text keeps the old value";
    }
}

TEST(EditNumber, NumericTextIgnoresRange) {
    // The acceptance test alone looks at the characters only.
    EXPECT_EQ(IsNumericText("99999999999999999999"), 1);
    EXPECT_EQ(IsNumericText("1.2.3"), 0);
    EXPECT_EQ(IsNumericText(""), 0);
}

}  // namespace
}  // namespace mxt

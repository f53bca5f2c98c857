/*
 * Checks the two directions between chart numbers and their text: ParseChartValue must take the
 * whole text or refuse it without touching its output, and FormatChartValue must give text that
 * parses back to the same double.
 */
#include "app/chart/chart_value.h"

#include <gtest/gtest.h>

#include <string>

namespace mxt {
namespace {

// Read in both directions: text to value in the first test, value to text in the last.
struct Accepted {
    const char* text;
    double value;
};

TEST(ChartValue, ReadsTheTextsTheProgramWrites) {
    const Accepted cases[] = {{"0", 0.0},     {"250", 250.0}, {"12.3", 12.3},    {"-0.5", -0.5},
                              {"40.0", 40.0}, {"0.0", 0.0},   {"+5", 5.0},       {"1e3", 1000.0},
                              {".5", 0.5},    {"7.", 7.0},    {"-1000", -1000.0}};
    for (const Accepted& c : cases) {
        // No case expects -99, so a call that reports success without writing is caught.
        double v = -99.0;
        EXPECT_TRUE(ParseChartValue(c.text, v)) << c.text;
        EXPECT_DOUBLE_EQ(v, c.value) << c.text;
    }
}

TEST(ChartValue, RefusesWhatIsNotOnePlainNumber) {
    const char* cases[] = {"",    " 5",   "5 ",  "abc",   "12a", "+-5",  "--5",   "+",
                           "inf", "-inf", "nan", "1e999", "1,5", "0x10", "1.2.3", "ー5"};
    for (const char* text : cases) {
        double v = 42.0;
        EXPECT_FALSE(ParseChartValue(text, v)) << text;
        EXPECT_EQ(v, 42.0) << text << ": the output is left alone";
    }
}

// What GetData gives back for a cell: the number, in the shortest text that
// reads back as the same number.
TEST(ChartValue, FormatsTheShortestTextThatReadsBackTheSame) {
    // 123 / 10.0 rounds to the same double as 12.3, so a computed value must print just as
    // briefly.
    const Accepted cases[] = {{"0", 0.0},      {"250", 250.0}, {"12.3", 123 / 10.0},
                              {"-0.5", -0.5},  {"40", 40.0},   {"0.1", 0.1},
                              {"1e+21", 1e21}, {"-7", -7.0},   {"2147483647", 2147483647.0},
                              {"1e-07", 1e-7}};
    for (const Accepted& c : cases) {
        const std::string text = FormatChartValue(c.value);
        EXPECT_EQ(text, c.text);
        double back = -99.0;
        EXPECT_TRUE(ParseChartValue(text, back)) << text;
        // Exact equality, as even the last bit must survive the round trip.
        EXPECT_EQ(back, c.value) << text;
    }
}

}  // namespace
}  // namespace mxt

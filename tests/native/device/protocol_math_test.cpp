// Hexadecimal decoding and the scaling of a level into watts and cost.
#include <gtest/gtest.h>

#include <cstdint>
#include <limits>
#include <random>
#include <string>

#include "device/protocol.h"

namespace mxt {
namespace {

// Runs tables of inputs through HexToInt, WattsFromLevel and CostFromLevel and compares the
// results with known values, then repeats the hex and cost checks over generated input. The cases
// keep two rules apart: hex text wraps at 32 bits, while watts and cost truncate toward zero and
// clamp to the int32_t limits.
constexpr int32_t kMax = std::numeric_limits<int32_t>::max();
constexpr int32_t kMin = std::numeric_limits<int32_t>::min();

TEST(HexToInt, Digits) {
    const struct {
        std::string text;
        int32_t count;
        int32_t value;
    } cases[] = {
        {"1A", 2, 26},
        {"1a", 2, 26},
        {"FF", 2, 255},
        {"ff", 2, 255},
        {"80", 2, 128},
        {"Z9", 2, 9},  // a non-digit is 0 but keeps its place
        {"9Z", 2, 144},
        {"+1", 2, 1},
        {" 1", 2, 1},
        {"G0", 2, 0},
        {"\xFF"
         "1",
         2, 1},
        {"AB", 1, 10},  // only `count` characters
        {"AB", 0, 0},
        {"AB", -3, 0},
        {"7FFFFFFF", 8, kMax},
        {"FFFFFFFF", 8, -1},           // 32 bits, wrapped
        {"123456789", 9, 0x23456789},  // longer texts wrap instead of overflowing
    };
    // Each further digit multiplies the total by 16: "9Z" gives 9 * 16 + 0 = 144, and 0x123456789
    // keeps just its low 32 bits, 0x23456789.
    for (const auto& c : cases) {
        EXPECT_EQ(HexToInt(c.text.data(), c.count), c.value) << c.text << " / " << c.count;
    }
    // A null text must give 0 even with a positive count.
    EXPECT_EQ(HexToInt(nullptr, 2), 0);
}

TEST(HexToInt, EveryTwoDigitUpperCaseTextRoundTrips) {
    char text[3];
    for (int value = 0; value <= 255; ++value) {
        std::snprintf(text, sizeof text, "%02X", value);
        ASSERT_EQ(HexToInt(text, 2), value) << text;
    }
}

// Full scale is 255 for 1000 W, so 128 gives 128000 / 255 = 501.96, cut to 501.
TEST(Scaling, Watts) {
    const struct {
        int32_t raw;
        int32_t watts;
    } cases[] = {{0, 0}, {1, 3}, {128, 501}, {254, 996}, {255, 1000}, {kMax, kMax}, {kMin, kMin}};
    for (const auto& c : cases) {
        EXPECT_EQ(WattsFromLevel(c.raw), c.watts) << c.raw;
    }
}

TEST(Scaling, Cost) {
    const struct {
        int32_t raw;
        int32_t price;
        int32_t cost;
    } cases[] = {
        {0, 27, 0},
        {1, 27, 1},
        {128, 27, 135},
        {255, 27, 270},
        {255, 0, 0},
        {128, -27, -135},  // truncation toward zero
        // raw * price * 10 leaves 32 bits, the result does not.
        {255, 1000000, 10000000},
        {1, kMax, 84215044},
        // The result itself does not fit: clamped.
        {255, kMax, kMax},
        {255, kMin, kMin},
        {kMax, kMax, kMax},
        {kMin, kMax, kMin},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(CostFromLevel(c.raw, c.price), c.cost) << c.raw << " * " << c.price;
    }
}

TEST(Scaling, CostEqualsExactArithmeticWhereItFits) {
    // The fixed seed makes a failing pair come up again on the next run.
    std::mt19937 random(255);
    std::uniform_int_distribution<int32_t> raws(-1000000, 1000000);
    std::uniform_int_distribution<int32_t> prices(kMin, kMax);
    for (int i = 0; i < 20000; ++i) {
        const int32_t raw = raws(random);
        const int32_t price = prices(random);
        // Widening raw first makes the whole product 64-bit; at most 1000000 * 2^31 * 10, about
        // 2.1e16, it cannot overflow. Dividing last leaves a single truncation.
        const int64_t exact = static_cast<int64_t>(raw) * price * 10 / 255;
        const int64_t clamped = exact > kMax ? kMax : exact < kMin ? kMin : exact;
        ASSERT_EQ(CostFromLevel(raw, price), clamped) << raw << " * " << price;
    }
}

}  // namespace
}  // namespace mxt

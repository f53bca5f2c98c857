// Time-of-use bands: which hour each band covers (past midnight, weekend
// bands, the first band winning), the price of an hour, and the tariff in
// the settings file (a round trip, the file's encoding and other keys kept,
// broken bands left out).
#include <gtest/gtest.h>

#include <string>

#include "energy/energy_tariff.h"
#include "energy/tariff_settings.h"
#include "memory_storage.h"

namespace mxt {
namespace {

// Workday nights 22..7 at 18 yen, weekends all day at 20 yen, every day
// 13..16 at 40 yen (after the other two: it never cuts into them).
Tariff SampleTariff() {
    return Tariff{{{kWorkdays, 22, 7, 18}, {kWeekend, 0, 0, 20}, {kEveryDay, 13, 16, 40}}};
}

struct HourCase {
    const char* name;
    HourKey hour;
    int band;  // -1: none
    int32_t price;
};

TEST(EnergyTariffTest, EachHourIsPricedAtTheFirstBandThatCoversIt) {
    const Tariff tariff = SampleTariff();
    // 2024-05-01 is a Wednesday, 2024-05-04 a Saturday, 2024-05-06 a Monday.
    const HourCase cases[] = {
        {"a workday's day hour: the unit price", 2024050110, -1, 27},
        {"the last hour before the night band", 2024050121, -1, 27},
        {"the night band's first hour", 2024050122, 0, 18},
        {"past midnight, still the night band", 2024050200, 0, 18},
        {"the night band's last hour", 2024050206, 0, 18},
        {"the hour it ends at", 2024050207, -1, 27},
        {"a workday afternoon", 2024050114, 2, 40},
        {"the afternoon band's end is not in it", 2024050116, -1, 27},
        {"Friday night is a workday night", 2024050323, 0, 18},
        {"Saturday just after midnight: the weekend", 2024050400, 1, 20},
        {"a weekend afternoon: the weekend band comes first", 2024050514, 1, 20},
        {"Monday just after midnight: a workday again", 2024050600, 0, 18},
        {"a leap day (a Thursday)", 2024022923, 0, 18},
    };
    for (const HourCase& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(BandIndexAt(tariff, c.hour), c.band);
        EXPECT_EQ(PriceForHour(tariff, c.hour, 27), c.price);
    }
    EXPECT_EQ(PriceForHour(Tariff{}, 2024050122, 27), 27);
}

TEST(EnergyTariffTest, WeekdaysOfDays) {
    EXPECT_EQ(WeekdayOf(19700101), 3);  // a Thursday
    EXPECT_EQ(WeekdayOf(20240501), 2);
    EXPECT_EQ(WeekdayOf(20240505), 6);
    EXPECT_EQ(WeekdayOf(20000229), 1);
    EXPECT_EQ(WeekdayOf(19691231), 2);
}

TEST(EnergyTariffTest, BandsAreDescribedForTheWindow) {
    EXPECT_EQ(DescribeBand({kWorkdays, 22, 7, 18}), "平日 22-7時");
    EXPECT_EQ(DescribeBand({kWeekend, 0, 0, 20}), "土日 終日");
    EXPECT_EQ(DescribeBand({kEveryDay, 13, 16, 40}), "毎日 13-16時");
    EXPECT_EQ(DescribeBand({kMonday | kSunday, 1, 2, 1}), "月日 1-2時");
}

constexpr char kPath[] = "C:\\x\\MXT52.ini";

TEST(TariffSettingsTest, ATariffComesBackAsItWasSavedAndTheOtherKeysStay) {
    testing::MemoryStorage storage;
    storage.files[kPath] = "[Setting]\r\nValueEdit=31\r\n";
    iniacs ini(storage);
    ini.SetFile(kPath, 0);

    EXPECT_EQ(LoadTariff(ini), Tariff{});
    ASSERT_EQ(SaveTariff(ini, SampleTariff()), 1);
    EXPECT_EQ(storage.replaceCalls, 1);  // one replacement for every key
    EXPECT_EQ(LoadTariff(ini), SampleTariff());
    EXPECT_EQ(ini.ReadInt("Setting", "ValueEdit"), 31);
    EXPECT_NE(storage.files[kPath].find("[Tariff]\r\n"), std::string::npos);

    // Fewer bands: the ones beyond the count are not read again.
    ASSERT_EQ(SaveTariff(ini, Tariff{{{kWeekend, 0, 0, 20}}}), 1);
    EXPECT_EQ(LoadTariff(ini), (Tariff{{{kWeekend, 0, 0, 20}}}));
    ASSERT_EQ(SaveTariff(ini, Tariff{}), 1);
    EXPECT_EQ(LoadTariff(ini), Tariff{});
}

TEST(TariffSettingsTest, AUtf16FileStaysUtf16) {
    testing::MemoryStorage storage;
    const std::string utf16 = std::string("\xFF\xFE", 2) + std::string("[\0S\0]\0\r\0\n\0", 10);
    storage.files[kPath] = utf16;
    iniacs ini(storage);
    ini.SetFile(kPath, 0);
    ASSERT_EQ(SaveTariff(ini, SampleTariff()), 1);
    EXPECT_EQ(storage.files[kPath].substr(0, utf16.size()), utf16);
    EXPECT_EQ(storage.files[kPath].find("Tariff"), std::string::npos);  // not one byte a character
    EXPECT_EQ(LoadTariff(ini), SampleTariff());
}

TEST(TariffSettingsTest, ABrokenBandIsLeftOutNeverReadAsAnother) {
    const struct {
        const char* name;
        const char* band2;
    } cases[] = {
        {"a missing key", "Band2Days=96\r\nBand2Start=0\r\nBand2Price=20\r\n"},
        {"no weekday", "Band2Days=0\r\nBand2Start=0\r\nBand2End=0\r\nBand2Price=20\r\n"},
        {"an unknown weekday bit",
         "Band2Days=128\r\nBand2Start=0\r\nBand2End=0\r\nBand2Price=20\r\n"},
        {"an hour past 23", "Band2Days=96\r\nBand2Start=24\r\nBand2End=0\r\nBand2Price=20\r\n"},
        {"an end past 24", "Band2Days=96\r\nBand2Start=0\r\nBand2End=25\r\nBand2Price=20\r\n"},
        {"a negative price", "Band2Days=96\r\nBand2Start=0\r\nBand2End=0\r\nBand2Price=-2\r\n"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        testing::MemoryStorage storage;
        storage.files[kPath] = std::string("[Tariff]\r\nBands=3\r\n") +
                               "Band1Days=31\r\nBand1Start=22\r\nBand1End=7\r\nBand1Price=18\r\n" +
                               c.band2 +
                               "Band3Days=127\r\nBand3Start=13\r\nBand3End=16\r\nBand3Price=40\r\n";
        iniacs ini(storage);
        ini.SetFile(kPath, 0);
        EXPECT_EQ(LoadTariff(ini), (Tariff{{{kWorkdays, 22, 7, 18}, {kEveryDay, 13, 16, 40}}}));
    }
}

}  // namespace
}  // namespace mxt

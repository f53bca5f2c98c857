// Time-of-use prices: a tariff is a list of bands, each a span of whole
// hours on some weekdays with its own price in yen per kWh (a night rate,
// weekend rates). An hour no band covers, and every hour when there is no
// tariff at all, costs the single unit price ("単価"). The first band that
// covers an hour wins, so a narrower band listed first can cut into a wider
// one.
//
// Bands edge on whole hours, and the ledger already splits every reading
// interval at the turn of each hour, so each piece of energy it books lies
// in one hour and is priced at the band of that hour (PriceForHour).
//
// A band covers hour h of a day when start <= h < end; a band whose end is
// not after its start runs past midnight (22..7 covers 22:00 to 6:59), and
// start == end covers the whole day. Each hour is matched against the
// weekday of its own date.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "energy/energy_calendar.h"

namespace mxt {

// Weekday bits of a band, Monday first.
enum WeekdayBits : uint32_t {
    kMonday = 1u << 0,
    kTuesday = 1u << 1,
    kWednesday = 1u << 2,
    kThursday = 1u << 3,
    kFriday = 1u << 4,
    kSaturday = 1u << 5,
    kSunday = 1u << 6,
    kWorkdays = kMonday | kTuesday | kWednesday | kThursday | kFriday,
    kWeekend = kSaturday | kSunday,
    kEveryDay = kWorkdays | kWeekend,
};

// What a band's price may be; a tariff rejects anything else.
constexpr int32_t kMaxTariffPrice = 100000;
constexpr int kMaxTariffBands = 16;

struct TariffBand {
    uint32_t weekdays = kEveryDay;
    int startHour = 0;  // 0..23
    int endHour = 0;    // 0..24
    int32_t yenPerKwh = 0;

    bool operator==(const TariffBand& o) const {
        return weekdays == o.weekdays && startHour == o.startHour && endHour == o.endHour &&
               yenPerKwh == o.yenPerKwh;
    }
};

struct Tariff {
    std::vector<TariffBand> bands;  // empty: no tariff, the unit price throughout

    bool operator==(const Tariff& o) const { return bands == o.bands; }
};

// True for a band whose weekdays, hours and price are all within range.
bool IsValidBand(const TariffBand& band);

// 0 Monday .. 6 Sunday, of a day key (20240501 is a Wednesday: 2).
int WeekdayOf(int day);

// True when `band` covers `hour` (an hour key, 2024050113).
bool BandCovers(const TariffBand& band, HourKey hour);

// The band in force in `hour`, or -1 when none covers it (or there is no
// tariff): an index into tariff.bands.
int BandIndexAt(const Tariff& tariff, HourKey hour);

// The price of `hour`: its band's, or `unitPrice` when no band covers it.
int32_t PriceForHour(const Tariff& tariff, HourKey hour, int32_t unitPrice);

// "平日 22-7時" style text of a band for the windows: its weekdays ("毎日",
// "平日", "土日" or the days one by one) and hours ("終日" for all day).
std::string DescribeBand(const TariffBand& band);

}  // namespace mxt

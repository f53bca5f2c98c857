/*
 * Prices an hour by scanning a tariff's bands in list order: PriceForHour asks BandIndexAt, which
 * tries BandCovers on each band until one matches. The lookup does not validate, so bands should
 * pass IsValidBand before they enter a tariff. DescribeBand turns the same fields into Japanese
 * text.
 */
#include "energy/energy_tariff.h"

namespace mxt {
namespace {

constexpr const char* kDayNames[7] = {"月", "火", "水", "木", "金", "土", "日"};

}  // namespace

bool IsValidBand(const TariffBand& band) {
    // No weekday bits would cover nothing, and bits above Sunday's 64 are rejected. Only the end
    // may be 24, so that 18..24 can reach midnight.
    return band.weekdays != 0 && (band.weekdays & ~static_cast<uint32_t>(kEveryDay)) == 0 &&
           band.startHour >= 0 && band.startHour <= 23 && band.endHour >= 0 && band.endHour <= 24 &&
           band.yenPerKwh >= 0 && band.yenPerKwh <= kMaxTariffPrice;
}

int WeekdayOf(int day) {
    return WeekdayOfDays(DaysFromCivil(day / 10000, day / 100 % 100, day % 100));
}

bool BandCovers(const TariffBand& band, HourKey hour) {
    // The date's own weekday counts: a Friday-only 22..7 band covers early Friday, not early
    // Saturday.
    if ((band.weekdays & (1u << WeekdayOf(DayOf(hour)))) == 0) {
        return false;
    }
    const int h = static_cast<int>(hour % 100);
    if (band.startHour < band.endHour) {
        return h >= band.startHour && h < band.endHour;
    }
    // For 22..7, 23 passes the first test, 3 the second, 12 neither.
    return h >= band.startHour || h < band.endHour;  // past midnight, or all day
}

int BandIndexAt(const Tariff& tariff, HourKey hour) {
    for (size_t i = 0; i < tariff.bands.size(); ++i) {
        if (BandCovers(tariff.bands[i], hour)) {
            return static_cast<int>(i);
        }
    }
    return -1;
}

int32_t PriceForHour(const Tariff& tariff, HourKey hour, int32_t unitPrice) {
    const int index = BandIndexAt(tariff, hour);
    return index < 0 ? unitPrice : tariff.bands[static_cast<size_t>(index)].yenPerKwh;
}

std::string DescribeBand(const TariffBand& band) {
    std::string days;
    if (band.weekdays == kEveryDay) {
        days = "毎日";
    } else if (band.weekdays == kWorkdays) {
        days = "平日";
    } else if (band.weekdays == kWeekend) {
        days = "土日";
    } else {
        for (int d = 0; d < 7; ++d) {
            if ((band.weekdays & (1u << d)) != 0) {
                days += kDayNames[d];
            }
        }
    }
    if (band.startHour == band.endHour) {
        return days + " 終日";
    }
    return days + " " + std::to_string(band.startHour) + "-" + std::to_string(band.endHour) + "時";
}

}  // namespace mxt

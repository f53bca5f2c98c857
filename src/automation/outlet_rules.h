// The rules an outlet may follow by itself, each optional, and their text
// forms, shared by the settings file and the bridge's config file.
//
//   schedule   on or off at a time of day on chosen weekdays (several per
//              outlet), written "on 07:30 mon-fri", "off 23:00 daily",
//              "on 18:00 sat,sun": the switch, the local time (24 h) and
//              the days ("daily", or names mon..sun, ranges "mon-fri" and
//              lists joined by ","; letter case does not matter)
//   standby    an outlet that is on and draws at or below `watts` for
//              `minutes` is switched off
//   trip       an outlet drawing above `watts` for `seconds` is switched
//              off and latched (rule_engine.h)
//   timer      an outlet is switched off `minutes` after it was switched on
//
// A rule whose numbers are out of range is no rule: readers drop it and say
// so (IsValid... below). Ranges: watts 0..1000 (the strip's meter), standby
// minutes 1..1440, trip seconds 0..3600, timer minutes 1..10080 (a week).
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "common/product.h"

namespace mxt {

// Weekday bits: Monday bit 0 ... Sunday bit 6.
using WeekdayMask = uint8_t;
inline constexpr WeekdayMask kEveryWeekday = 0x7F;

struct ScheduleEntry {
    bool on = false;
    int minuteOfDay = 0;  // 0..1439, local time
    WeekdayMask days = 0;

    bool operator==(const ScheduleEntry& o) const {
        return on == o.on && minuteOfDay == o.minuteOfDay && days == o.days;
    }
};

// watts < 0: no rule.
struct StandbyRule {
    int32_t watts = -1;
    int32_t minutes = 0;
    bool Enabled() const { return watts >= 0; }
    bool operator==(const StandbyRule& o) const { return watts == o.watts && minutes == o.minutes; }
};

struct TripRule {
    int32_t watts = -1;
    int32_t seconds = 0;
    bool Enabled() const { return watts >= 0; }
    bool operator==(const TripRule& o) const { return watts == o.watts && seconds == o.seconds; }
};

struct OutletRules {
    std::vector<ScheduleEntry> schedules;
    StandbyRule standby;
    TripRule trip;
    int32_t timerMinutes = 0;  // 0: no timer

    bool Empty() const {
        return schedules.empty() && !standby.Enabled() && !trip.Enabled() && timerMinutes == 0;
    }
    bool operator==(const OutletRules& o) const {
        return schedules == o.schedules && standby == o.standby && trip == o.trip &&
               timerMinutes == o.timerMinutes;
    }
};

// Outlet 1 first.
using StripRules = std::array<OutletRules, kOutletCount>;

inline constexpr int32_t kMaxRuleWatts = 1000;
inline constexpr int32_t kMaxStandbyMinutes = 1440;
inline constexpr int32_t kMaxTripSeconds = 3600;
inline constexpr int32_t kMaxTimerMinutes = 10080;

bool IsValidStandby(const StandbyRule& rule);
bool IsValidTrip(const TripRule& rule);
bool IsValidTimerMinutes(int32_t minutes);

// "on 07:30 mon-fri" -> entry. False for anything else (no day, a time
// outside 00:00..23:59, an unknown word).
bool ParseScheduleEntry(std::string_view text, ScheduleEntry& entry);
// The canonical text: "on 07:30 mon-fri", "off 23:00 daily",
// "on 18:00 mon,wed,fri". Ranges run Monday to Sunday and never wrap:
// Saturday to Monday is "mon,sat,sun".
std::string FormatScheduleEntry(const ScheduleEntry& entry);

}  // namespace mxt

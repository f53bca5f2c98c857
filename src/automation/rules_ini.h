// The outlets' rules in the settings file: a section per outlet beside the
// program's "Setting", in the same format and encoding (profile_text.h,
// profile_encoding.h: a file in UTF-16 or UTF-8 with a mark is written back
// so), every other line kept byte for byte:
//
//   [Outlet3]
//   Schedule1=on 07:30 mon-fri
//   Schedule2=off 23:00 daily
//   StandbyWatts=5
//   StandbyMinutes=10
//   TripWatts=900
//   TripSeconds=3
//   TimerMinutes=30
//   Tripped=0
//
// Every key is optional; a file without these sections reads as no rules.
// Schedule1 to Schedule16 are read, gaps allowed; an empty value is no rule.
// A rule is the pair of its keys (standby: watts and minutes; trip: watts
// and seconds); a pair with a key missing or a number out of range
// (outlet_rules.h), or a schedule that does not read, is left out, and the
// reader says which in `problems` (for the front-end to show once).
// Tripped=1 is a trip's latch (rule_engine.h), kept across runs.
//
// Writing gives a new section every key (unused keys empty); in a section
// already there it sets only the keys of what changed (a rule's pair, the
// schedules, the timer, the latch), so every other line stays byte for byte,
// a value that did not read among them. An outlet with no rules, no latch
// and no section gets no section.
#pragma once

#include <array>
#include <string>
#include <string_view>
#include <vector>

#include "automation/outlet_rules.h"
#include "settings/settings_storage.h"

namespace mxt {

inline constexpr int kMaxSchedulesPerOutlet = 16;

// The keys of an outlet's section (the schedules' are "Schedule1".."Schedule16").
namespace rule_key {
inline constexpr char kSchedule[] = "Schedule";
inline constexpr char kStandbyWatts[] = "StandbyWatts";
inline constexpr char kStandbyMinutes[] = "StandbyMinutes";
inline constexpr char kTripWatts[] = "TripWatts";
inline constexpr char kTripSeconds[] = "TripSeconds";
inline constexpr char kTimerMinutes[] = "TimerMinutes";
inline constexpr char kTripped[] = "Tripped";
}  // namespace rule_key

struct RulesSettings {
    StripRules rules{};
    std::array<bool, kOutletCount> tripped{};

    bool operator==(const RulesSettings& o) const {
        return rules == o.rules && tripped == o.tripped;
    }
};

// The section of outlet 1..6: "Outlet1".
std::string RulesSectionName(int outlet);

// From the settings file's text (decoded: UTF-8 without a mark).
RulesSettings ReadRulesText(std::string_view text, std::vector<std::string>& problems);
// Into it (CR LF lines, as NormalizeLineEnds makes them). False, with `text`
// unchanged, when a value cannot be stored.
bool WriteRulesText(std::string& text, const RulesSettings& settings);

// The file itself. Reading a missing file gives no rules; a file that
// cannot be read gives no rules and false. Writing replaces the file
// atomically in its own encoding (settings_storage.h); false when that
// failed or the file could not be read first (it is then left as it was).
bool ReadRulesFile(SettingsStorage& storage, const std::string& path, RulesSettings& settings,
                   std::vector<std::string>& problems);
bool WriteRulesFile(SettingsStorage& storage, const std::string& path,
                    const RulesSettings& settings);

}  // namespace mxt

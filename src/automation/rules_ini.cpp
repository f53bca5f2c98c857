/*
 * Converts the outlets' rules between memory and the settings text. Reading finds each outlet's
 * section, checks its values and reports what it leaves out. Writing first reads the text it is
 * about to change, compares the rules held there with the new ones, and sets keys only where they
 * differ, so the reader also decides what counts as a change. The two file functions wrap this in
 * decoding and encoding, and writing reads the file first to keep its other lines.
 */
#include "automation/rules_ini.h"

#include <optional>

#include "common/decimal.h"
#include "settings/profile_encoding.h"
#include "settings/profile_text.h"

namespace mxt {
namespace {

using namespace rule_key;

std::string ScheduleKey(int n) {
    return kSchedule + std::to_string(n);
}

// -1 for a missing or empty key, as the settings' integers read.
int32_t IntOf(std::string_view text, const ProfileSection& where, std::string_view key) {
    const std::optional<std::string_view> value = FindProfileValueIn(text, where, key);
    // A number beyond 32 bits is -1 as well and so counts as missing, while a text without digits,
    // such as "abc", is 0.
    return value ? ParseProfileInt(*value) : -1;
}

// Empty, not "0", marks an unused rule: it reads back as -1, whereas 0 is a valid number of watts.
std::string NumberOrEmpty(bool present, int32_t value) {
    return present ? std::to_string(value) : std::string();
}

}  // namespace

std::string RulesSectionName(int outlet) {
    return "Outlet" + std::to_string(outlet);
}

RulesSettings ReadRulesText(std::string_view text, std::vector<std::string>& problems) {
    RulesSettings settings;
    for (int outlet = 1; outlet <= kOutletCount; ++outlet) {
        const std::string section = RulesSectionName(outlet);
        const ProfileSection where = LocateProfileSection(text, section);
        if (!where.found) {
            continue;
        }
        OutletRules& rules = settings.rules[static_cast<size_t>(outlet - 1)];
        const auto problem = [&](const std::string& what) {
            problems.push_back("[" + section + "] " + what);
        };
        // Entries are packed in key order and their numbers are not kept: Schedule1 and Schedule5
        // become entries 0 and 1, and a later rewrite stores them as Schedule1 and Schedule2.
        for (int n = 1; n <= kMaxSchedulesPerOutlet; ++n) {
            const std::string key = ScheduleKey(n);
            const std::optional<std::string_view> value = FindProfileValueIn(text, where, key);
            if (!value || value->empty()) {
                continue;
            }
            ScheduleEntry entry;
            if (ParseScheduleEntry(*value, entry)) {
                rules.schedules.push_back(entry);
            } else {
                problem(key + "=" + std::string(*value) + " is not a schedule");
            }
        }
        const int32_t standbyWatts = IntOf(text, where, kStandbyWatts);
        const int32_t standbyMinutes = IntOf(text, where, kStandbyMinutes);
        // One key is enough to count as a rule, so half a pair is reported instead of being
        // dropped silently. StandbyWatts=5 alone gives {5, -1}, and -1 is outside the 1..1440
        // minutes.
        if (standbyWatts != -1 || standbyMinutes != -1) {
            const StandbyRule standby{standbyWatts, standbyMinutes};
            if (IsValidStandby(standby)) {
                rules.standby = standby;
            } else {
                problem(
                    "the standby cut-off needs StandbyWatts 0..1000 and StandbyMinutes 1..1440");
            }
        }
        const int32_t tripWatts = IntOf(text, where, kTripWatts);
        const int32_t tripSeconds = IntOf(text, where, kTripSeconds);
        if (tripWatts != -1 || tripSeconds != -1) {
            const TripRule trip{tripWatts, tripSeconds};
            if (IsValidTrip(trip)) {
                rules.trip = trip;
            } else {
                problem("the overpower trip needs TripWatts 0..1000 and TripSeconds 0..3600");
            }
        }
        const int32_t timer = IntOf(text, where, kTimerMinutes);
        // 30 is taken; 0 and -1 mean no timer and pass quietly; 20000 is reported and sets
        // nothing.
        if (IsValidTimerMinutes(timer)) {
            rules.timerMinutes = timer;
        } else if (timer != -1 && timer != 0) {
            problem("TimerMinutes must be 1..10080 (0 or empty: no timer)");
        }
        // Read whether or not the trip rule is valid. Only 1 sets the latch; a missing key or
        // another number leaves it clear.
        settings.tripped[static_cast<size_t>(outlet - 1)] = IntOf(text, where, kTripped) == 1;
    }
    return settings;
}

bool WriteRulesText(std::string& text, const RulesSettings& settings) {
    // What the file holds now: a rule that did not change is not written, so
    // a section's lines the user wrote (a value that did not read among
    // them) stay as they are.
    std::vector<std::string> ignored;
    // For example, TimerMinutes=99999 is held as no timer; if the new settings have no timer
    // either, nothing differs and the line stays.
    const RulesSettings held = ReadRulesText(text, ignored);
    // Edits go to a copy, so a failure at outlet 4 does not leave outlets 1 to 3 changed in the
    // caller's text.
    std::string updated = text;
    for (int outlet = 1; outlet <= kOutletCount; ++outlet) {
        const size_t i = static_cast<size_t>(outlet - 1);
        const OutletRules& rules = settings.rules[i];
        const OutletRules& before = held.rules[i];
        const std::string section = RulesSectionName(outlet);
        // Looked up in the copy, because edits for earlier outlets may have moved this section.
        ProfileSection where = LocateProfileSection(updated, section);
        if (rules.Empty() && !settings.tripped[i] && !where.found) {
            continue;
        }
        // A new section gets every key, so that a person sees them all.
        const bool fresh = !where.found;
        const auto set = [&](const std::string& key, const std::string& value) {
            return SetProfileValueIn(updated, where, section, key, value);
        };
        bool ok = true;
        // One changed entry rewrites the whole list. With three held and two left, Schedule1 and
        // Schedule2 are set and Schedule3 is emptied; slots without a line get none. `set` stands
        // before `&& ok` so that an earlier failure does not skip it.
        if (fresh || rules.schedules != before.schedules) {
            int n = 1;
            for (const ScheduleEntry& entry : rules.schedules) {
                if (n > kMaxSchedulesPerOutlet) {
                    return false;
                }
                ok = set(ScheduleKey(n++), FormatScheduleEntry(entry)) && ok;
            }
            // Empty the slots an earlier save filled.
            for (; n <= kMaxSchedulesPerOutlet; ++n) {
                const std::string key = ScheduleKey(n);
                if (FindProfileValueIn(updated, where, key)) {
                    ok = set(key, "") && ok;
                }
            }
        }
        if (fresh || !(rules.standby == before.standby)) {
            ok = set(kStandbyWatts, NumberOrEmpty(rules.standby.Enabled(), rules.standby.watts)) &&
                 ok;
            ok = set(kStandbyMinutes,
                     NumberOrEmpty(rules.standby.Enabled(), rules.standby.minutes)) &&
                 ok;
        }
        if (fresh || !(rules.trip == before.trip)) {
            ok = set(kTripWatts, NumberOrEmpty(rules.trip.Enabled(), rules.trip.watts)) && ok;
            ok = set(kTripSeconds, NumberOrEmpty(rules.trip.Enabled(), rules.trip.seconds)) && ok;
        }
        if (fresh || rules.timerMinutes != before.timerMinutes) {
            ok =
                set(kTimerMinutes, NumberOrEmpty(rules.timerMinutes > 0, rules.timerMinutes)) && ok;
        }
        // A missing Tripped key is held as false, so an existing section gains no Tripped=0 line
        // while the latch stays clear.
        if (fresh || settings.tripped[i] != held.tripped[i]) {
            ok = set(kTripped, settings.tripped[i] ? "1" : "0") && ok;
        }
        if (!ok) {
            return false;
        }
    }
    text = std::move(updated);
    return true;
}

bool ReadRulesFile(SettingsStorage& storage, const std::string& path, RulesSettings& settings,
                   std::vector<std::string>& problems) {
    std::string raw;
    const StoredRead read = storage.Read(path, raw);
    // Cleared before any return, so the caller never keeps old rules after a missing or failed
    // read.
    settings = RulesSettings{};
    if (read == StoredRead::kMissing) {
        return true;
    }
    if (read != StoredRead::kRead) {
        return false;
    }
    const ProfileEncoding encoding = DetectProfileEncoding(raw);
    settings = ReadRulesText(DecodeProfileText(raw, encoding), problems);
    return true;
}

bool WriteRulesFile(SettingsStorage& storage, const std::string& path,
                    const RulesSettings& settings) {
    std::string raw;
    const StoredRead read = storage.Read(path, raw);
    if (read == StoredRead::kFailed || read == StoredRead::kBusy) {
        return false;  // writing now would throw away a file we could not read
    }
    const ProfileEncoding encoding =
        read == StoredRead::kRead ? DetectProfileEncoding(raw) : ProfileEncoding::kBytes;
    const std::string original = read == StoredRead::kRead ? DecodeProfileText(raw, encoding) : "";
    std::string text = NormalizeLineEnds(original);
    if (!WriteRulesText(text, settings)) {
        return false;
    }
    // Compared with the text before its line ends were normalized, so a file whose line ends had
    // to change is rewritten even if no rule did. The kRead test keeps a missing file, whose text
    // is also empty, from counting as up to date.
    if (read == StoredRead::kRead && text == original) {
        return true;  // the file already says so
    }
    std::string bytes;
    // Replace runs only if the whole text could be encoded.
    return EncodeProfileText(text, encoding, bytes) &&
           storage.Replace(path, bytes) == StoreResult::kStored;
}

}  // namespace mxt

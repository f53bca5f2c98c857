/*
 * Converts an outlet's rules into editable texts and reads such texts back. Reading takes the
 * fields in a fixed order: schedules, standby, trip, then timer. Numbers pass through ReadNumber,
 * paired ones by way of ReadPair, and the first field that does not read ends the work through
 * Refuse, which fills in the problem. Results gather in a local OutletRules that reaches the
 * caller only after the last field has passed.
 */
#include "controls/rule_fields.h"

#include <cstdio>

#include "automation/rules_ini.h"
#include "resources/ui_texts.h"

namespace mxt {
namespace {

// Seven digits give at most 9999999, which fits int32_t. Leading zeros count too, so "00000005" is
// refused for its length.
constexpr size_t kMaxDigits = 7;  // more than any limit has

// Returns a view into the caller's characters, so it is valid only as long as they are. The
// carriage return is dropped at the end only, where splitting a CR LF text at the line feed leaves
// one.
std::string_view Trim(std::string_view text) {
    while (!text.empty() && (text.front() == ' ' || text.front() == '\t')) {
        text.remove_prefix(1);
    }
    while (!text.empty() && (text.back() == ' ' || text.back() == '\t' || text.back() == '\r')) {
        text.remove_suffix(1);
    }
    return text;
}

const char* FieldName(RuleField field) {
    switch (field) {
        case RuleField::kSchedules:
            return text::kFieldSchedules;
        case RuleField::kStandbyWatts:
            return text::kFieldStandbyWatts;
        case RuleField::kStandbyMinutes:
            return text::kFieldStandbyMinutes;
        case RuleField::kTripWatts:
            return text::kFieldTripWatts;
        case RuleField::kTripSeconds:
            return text::kFieldTripSeconds;
        case RuleField::kTimerMinutes:
            return text::kFieldTimerMinutes;
    }
    return "";
}

// "コンセント3の「過電力遮断の秒」" followed by what is wrong.
bool Refuse(int outlet, RuleField field, const std::string& what, FieldProblem& problem) {
    // The result is always false, so a caller can report the problem and give up in one return
    // statement.
    problem.field = field;
    problem.message = std::string(text::kOutletWord) + std::to_string(outlet) + "の「" +
                      FieldName(field) + "」" + what + text::kNothingApplied;
    return false;
}

std::string Formatted(const char* format, int a, int b = 0) {
    char buffer[256];
    // A format that uses only the first number is fine, since printf functions ignore surplus
    // arguments. Text beyond 255 bytes is cut.
    std::snprintf(buffer, sizeof buffer, format, a, b);
    return buffer;
}

// An empty field is `present` false. False for anything but digits in range.
bool ReadNumber(std::string_view text, int32_t low, int32_t high, bool& present, int32_t& value) {
    text = Trim(text);
    present = !text.empty();
    if (!present) {
        // Empty counts as success and leaves `value` as it was, so the caller has to look at
        // `present` before using it.
        return true;
    }
    // Checked before the loop, because this bound is what keeps the multiplication below from
    // overflowing.
    if (text.size() > kMaxDigits) {
        return false;
    }
    int32_t v = 0;
    for (const char c : text) {
        if (c < '0' || c > '9') {
            return false;
        }
        v = v * 10 + (c - '0');
    }
    // Stored even when out of range, so after a false result the caller's number may already have
    // changed.
    value = v;
    return v >= low && v <= high;
}

// What differs between the two pairs: the fields to name in a message and the limits of the second
// number. The first is always watts, from 0 to kMaxRuleWatts.
struct PairSpec {
    RuleField first;
    RuleField second;
    int32_t secondLow;
    int32_t secondHigh;
};

// Both numbers or neither; `enabled` false for neither.
bool ReadPair(int outlet, const PairSpec& spec, std::string_view firstText,
              std::string_view secondText, bool& enabled, int32_t& first, int32_t& second,
              FieldProblem& problem) {
    bool hasFirst = false;
    bool hasSecond = false;
    if (!ReadNumber(firstText, 0, kMaxRuleWatts, hasFirst, first)) {
        return Refuse(outlet, spec.first, Formatted(text::kFieldRange, 0, kMaxRuleWatts), problem);
    }
    if (!ReadNumber(secondText, spec.secondLow, spec.secondHigh, hasSecond, second)) {
        return Refuse(outlet, spec.second,
                      Formatted(text::kFieldRange, spec.secondLow, spec.secondHigh), problem);
    }
    // The message names the empty half: with watts "5" and no minutes, it is the minutes field
    // that is reported.
    if (hasFirst != hasSecond) {
        return Refuse(outlet, hasFirst ? spec.second : spec.first, text::kFieldPairMissing,
                      problem);
    }
    enabled = hasFirst;
    return true;
}

std::string NumberText(int32_t value, bool enabled) {
    return enabled ? std::to_string(value) : std::string();
}

}  // namespace

OutletRuleFields FieldsOf(const OutletRules& rules) {
    OutletRuleFields fields;
    for (const ScheduleEntry& entry : rules.schedules) {
        // The separator goes before every entry but the first, so the text has no trailing line
        // break.
        if (!fields.schedules.empty()) {
            fields.schedules += "\r\n";
        }
        fields.schedules += FormatScheduleEntry(entry);
    }
    // Both halves hang on the same Enabled() call, so a pair comes out filled or empty together,
    // as ReadPair requires.
    fields.standbyWatts = NumberText(rules.standby.watts, rules.standby.Enabled());
    fields.standbyMinutes = NumberText(rules.standby.minutes, rules.standby.Enabled());
    fields.tripWatts = NumberText(rules.trip.watts, rules.trip.Enabled());
    fields.tripSeconds = NumberText(rules.trip.seconds, rules.trip.Enabled());
    fields.timerMinutes = NumberText(rules.timerMinutes, rules.timerMinutes != 0);
    return fields;
}

bool ParseRuleFields(int outlet, const OutletRuleFields& fields, OutletRules& rules,
                     FieldProblem& problem) {
    OutletRules parsed;
    std::string_view rest = fields.schedules;
    for (int line = 1; !rest.empty(); ++line) {
        const size_t feed = rest.find('\n');
        const std::string_view text = Trim(rest.substr(0, feed));
        // The line feed goes with its line. The last line may lack one, and then everything left
        // is consumed, which ends the loop.
        rest.remove_prefix(feed == std::string_view::npos ? rest.size() : feed + 1);
        if (text.empty()) {
            continue;
        }
        ScheduleEntry entry;
        if (!ParseScheduleEntry(text, entry)) {
            return Refuse(outlet, RuleField::kSchedules, Formatted(text::kScheduleUnreadable, line),
                          problem);
        }
        // Tested before adding, so exactly kMaxSchedulesPerOutlet entries are accepted and the
        // next one is refused.
        if (parsed.schedules.size() >= static_cast<size_t>(kMaxSchedulesPerOutlet)) {
            return Refuse(outlet, RuleField::kSchedules,
                          Formatted(text::kScheduleTooMany, kMaxSchedulesPerOutlet), problem);
        }
        parsed.schedules.push_back(entry);
    }
    bool enabled = false;
    if (!ReadPair(outlet,
                  {RuleField::kStandbyWatts, RuleField::kStandbyMinutes, 1, kMaxStandbyMinutes},
                  fields.standbyWatts, fields.standbyMinutes, enabled, parsed.standby.watts,
                  parsed.standby.minutes, problem)) {
        return false;
    }
    if (!enabled) {
        parsed.standby = StandbyRule{};
    }
    // Zero seconds is allowed here, whereas standby needs at least one minute.
    if (!ReadPair(outlet, {RuleField::kTripWatts, RuleField::kTripSeconds, 0, kMaxTripSeconds},
                  fields.tripWatts, fields.tripSeconds, enabled, parsed.trip.watts,
                  parsed.trip.seconds, problem)) {
        return false;
    }
    if (!enabled) {
        parsed.trip = TripRule{};
    }
    bool hasTimer = false;
    int32_t minutes = 0;
    if (!ReadNumber(fields.timerMinutes, 1, kMaxTimerMinutes, hasTimer, minutes)) {
        return Refuse(outlet, RuleField::kTimerMinutes,
                      Formatted(text::kFieldRange, 1, kMaxTimerMinutes), problem);
    }
    // Zero stands for no timer, which is why a typed "0" is refused above and only an empty field
    // leads here.
    parsed.timerMinutes = hasTimer ? minutes : 0;
    // The only write to the caller's rules; every return before it leaves them unchanged.
    rules = std::move(parsed);
    return true;
}

}  // namespace mxt

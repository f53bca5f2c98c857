/*
 * Builds the table's cell texts from an outlet's configured rules and their live status.
 * RuleCellText picks the rule by cell number and puts its limits in front; StateText adds the
 * state, and RemainingText the countdown where one is shown. The schedule cell has no state and
 * gives the next switch instead.
 */
#include "controls/rule_status_text.h"

#include "energy/energy_calendar.h"
#include "resources/ui_texts.h"

namespace mxt {
namespace {

// Keeps the last two decimal digits, so 7 gives "07". The value must not be negative, or the
// characters would not be digits.
std::string TwoDigits(int64_t v) {
    return std::string(1, static_cast<char>('0' + v / 10 % 10)) + static_cast<char>('0' + v % 10);
}

std::string StateText(RuleState state, int64_t remainingMs, const char* countingWord) {
    switch (state) {
        case RuleState::kArmed:
            return text::kRuleArmed;
        case RuleState::kCounting:
            // A counting word replaces the countdown altogether, so `remainingMs` is not used when
            // one is given.
            return countingWord != nullptr
                       ? std::string(countingWord)
                       : std::string(text::kRuleCounting) + " " + RemainingText(remainingMs);
        case RuleState::kTripped:
            return text::kTripTripped;
        case RuleState::kNone:
            break;
    }
    return text::kRuleNone;
}

std::string ScheduleText(const OutletRules& rules, const OutletRuleStatus& status) {
    if (rules.schedules.empty()) {
        return text::kRuleNone;
    }
    // Stays in place when there are schedules but no next switch is known; the count still follows
    // it.
    std::string next = text::kNoNextSwitch;
    if (status.hasNextSwitch) {
        const LocalTime& t = status.nextSwitch;
        // The status carries only a date, so the weekday is worked out from it.
        const int weekday = WeekdayOfDays(DaysFromCivil(t.year, t.month, t.day));
        next = std::to_string(t.month) + "/" + std::to_string(t.day) + "(" +
               text::kWeekdayNames[weekday] + ") " + TwoDigits(t.hour) + ":" + TwoDigits(t.minute) +
               " " + (status.nextSwitchOn ? text::kStateOn : text::kStateOff);
    }
    return next + " (" + std::to_string(rules.schedules.size()) + text::kScheduleCount + ")";
}

}  // namespace

std::string RemainingText(int64_t ms) {
    // Adding 999 before dividing rounds up, so 1 ms still shows as "0:01" and zero appears only
    // once nothing is left. For example, 580001 ms becomes 581 seconds, shown as "9:41".
    const int64_t seconds = ms <= 0 ? 0 : (ms + 999) / 1000;
    if (seconds >= 3600) {
        // Minutes are padded only when hours precede them: 3723 seconds gives 1, 62 % 60 = 2 and
        // 3, hence "1:02:03".
        return std::to_string(seconds / 3600) + ":" + TwoDigits(seconds / 60 % 60) + ":" +
               TwoDigits(seconds % 60);
    }
    return std::to_string(seconds / 60) + ":" + TwoDigits(seconds % 60);
}

std::string RuleCellText(int cell, const OutletRules& rules, const OutletRuleStatus& status) {
    switch (cell) {
        case 0:
            return ScheduleText(rules, status);
        case 1:
            if (!rules.standby.Enabled()) {
                return text::kRuleNone;
            }
            return std::to_string(rules.standby.watts) + " W以下 " +
                   std::to_string(rules.standby.minutes) +
                   "分: " + StateText(status.standby, status.standbyRemainingMs, nullptr);
        case 2:
            if (!rules.trip.Enabled()) {
                // A latch outlives the rule that set it.
                return status.trip == RuleState::kTripped ? text::kTripTripped : text::kRuleNone;
            }
            // The zero is never displayed, because the trip rule passes its own counting word.
            return std::to_string(rules.trip.watts) + " W超 " + std::to_string(rules.trip.seconds) +
                   "秒: " + StateText(status.trip, 0, text::kTripCounting);
        case 3:
            if (rules.timerMinutes == 0) {
                return text::kRuleNone;
            }
            return std::to_string(rules.timerMinutes) +
                   "分: " + StateText(status.timer, status.timerRemainingMs, nullptr);
        default:
            return {};
    }
}

}  // namespace mxt

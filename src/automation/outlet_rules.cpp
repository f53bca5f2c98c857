/*
 * Turns a schedule line into a ScheduleEntry and back, and checks the numbers of the other rules
 * against their limits. ParseScheduleEntry splits the text into lower-case words, then has the
 * time and the day list parsed into a local entry. FormatScheduleEntry goes the other way with the
 * same day table, whose index is also the bit number in WeekdayMask, so the table's order must not
 * change. No state is kept between calls.
 */
#include "automation/outlet_rules.h"

#include <cctype>

namespace mxt {
namespace {

constexpr std::array<const char*, 7> kDayNames = {"mon", "tue", "wed", "thu", "fri", "sat", "sun"};

std::string Lower(std::string_view text) {
    std::string out(text);
    for (char& c : out) {
        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    }
    return out;
}

// Runs of blanks and tabs count as one separator, so no word is ever empty; blank text gives an
// empty list.
std::vector<std::string> Words(std::string_view text) {
    std::vector<std::string> words;
    size_t i = 0;
    while (i < text.size()) {
        while (i < text.size() && (text[i] == ' ' || text[i] == '\t')) {
            ++i;
        }
        const size_t start = i;
        while (i < text.size() && text[i] != ' ' && text[i] != '\t') {
            ++i;
        }
        if (i > start) {
            words.push_back(Lower(text.substr(start, i - start)));
        }
    }
    return words;
}

int DayIndex(std::string_view name) {
    for (size_t i = 0; i < kDayNames.size(); ++i) {
        if (name == kDayNames[i]) {
            return static_cast<int>(i);
        }
    }
    return -1;
}

bool ParseTime(std::string_view text, int& minuteOfDay) {
    // "7:30" or "07:30"
    const size_t colon = text.find(':');
    // Counting from the colon, exactly three characters must be left: the colon and two minute
    // digits. "7:30" has its colon at 1 and size 4, so it passes; "7:5" does not.
    if (colon == std::string_view::npos || colon == 0 || colon > 2 || text.size() - colon != 3) {
        return false;
    }
    int hour = 0;
    for (size_t i = 0; i < colon; ++i) {
        if (!std::isdigit(static_cast<unsigned char>(text[i]))) {
            return false;
        }
        hour = hour * 10 + (text[i] - '0');
    }
    if (!std::isdigit(static_cast<unsigned char>(text[colon + 1])) ||
        !std::isdigit(static_cast<unsigned char>(text[colon + 2]))) {
        return false;
    }
    const int minute = (text[colon + 1] - '0') * 10 + (text[colon + 2] - '0');
    if (hour > 23 || minute > 59) {
        return false;
    }
    // Written only on success: "07:30" gives 7 * 60 + 30 = 450.
    minuteOfDay = hour * 60 + minute;
    return true;
}

bool ParseDays(std::string_view text, WeekdayMask& days) {
    if (text == "daily") {
        days = kEveryWeekday;
        return true;
    }
    days = 0;
    size_t start = 0;
    // The <= lets a list that ends in a comma run once more with an empty part, which is no day
    // name and fails the parse. After the last real part, start is size + 1 and the loop ends.
    while (start <= text.size()) {
        size_t end = text.find(',', start);
        if (end == std::string_view::npos) {
            end = text.size();
        }
        const std::string_view part = text.substr(start, end - start);
        const size_t dash = part.find('-');
        const int first = DayIndex(part.substr(0, dash));
        const int last = dash == std::string_view::npos ? first : DayIndex(part.substr(dash + 1));
        // Refuses unknown names, a range with one end missing ("mon-") and a range that runs
        // backwards: "fri-mon" is 4 to 0.
        if (first < 0 || last < first) {
            return false;
        }
        for (int d = first; d <= last; ++d) {
            // Days named twice merge. "mon-wed,fri" sets bits 0, 1, 2 and 4, which is 0x17.
            days = static_cast<WeekdayMask>(days | (1u << d));
        }
        start = end + 1;
    }
    return days != 0;
}

}  // namespace

// A default rule has watts -1 and fails here, so use Enabled() to tell an absent rule from a bad
// one.
bool IsValidStandby(const StandbyRule& rule) {
    return rule.watts >= 0 && rule.watts <= kMaxRuleWatts && rule.minutes >= 1 &&
           rule.minutes <= kMaxStandbyMinutes;
}

// Zero seconds is allowed, unlike the standby minutes: such a rule acts on the first live reading
// above its limit.
bool IsValidTrip(const TripRule& rule) {
    return rule.watts >= 0 && rule.watts <= kMaxRuleWatts && rule.seconds >= 0 &&
           rule.seconds <= kMaxTripSeconds;
}

bool IsValidTimerMinutes(int32_t minutes) {
    return minutes >= 1 && minutes <= kMaxTimerMinutes;
}

bool ParseScheduleEntry(std::string_view text, ScheduleEntry& entry) {
    const std::vector<std::string> words = Words(text);
    if (words.size() != 3 || (words[0] != "on" && words[0] != "off")) {
        return false;
    }
    // ParseDays changes its output even when it fails, so a local entry keeps the caller's one
    // untouched until all is good.
    ScheduleEntry parsed;
    parsed.on = words[0] == "on";
    if (!ParseTime(words[1], parsed.minuteOfDay) || !ParseDays(words[2], parsed.days)) {
        return false;
    }
    entry = parsed;
    return true;
}

std::string FormatScheduleEntry(const ScheduleEntry& entry) {
    std::string out = entry.on ? "on " : "off ";
    const int hour = entry.minuteOfDay / 60;
    const int minute = entry.minuteOfDay % 60;
    out += static_cast<char>('0' + hour / 10);
    out += static_cast<char>('0' + hour % 10);
    out += ':';
    out += static_cast<char>('0' + minute / 10);
    out += static_cast<char>('0' + minute % 10);
    out += ' ';
    if ((entry.days & kEveryWeekday) == kEveryWeekday) {
        return out + "daily";
    }
    bool first = true;
    int d = 0;
    // Each pass writes one run of neighbouring days. Three or more become a range and two are
    // joined by a comma, so the mask 0x67 reads "mon-wed,sat,sun".
    while (d < 7) {
        if ((entry.days & (1u << d)) == 0) {
            ++d;
            continue;
        }
        int last = d;
        while (last + 1 < 7 && (entry.days & (1u << (last + 1))) != 0) {
            ++last;
        }
        if (!first) {
            out += ',';
        }
        first = false;
        out += kDayNames[static_cast<size_t>(d)];
        if (last >= d + 2) {
            out += '-';
            out += kDayNames[static_cast<size_t>(last)];
        } else if (last == d + 1) {
            out += ',';
            out += kDayNames[static_cast<size_t>(last)];
        }
        d = last + 1;
    }
    return out;
}

}  // namespace mxt

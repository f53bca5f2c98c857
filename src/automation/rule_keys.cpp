/*
 * Lists and edits one outlet's rules as key and value pairs by way of the settings text, so this
 * code needs no rule parser or formatter of its own. Listing writes the rules with WriteRulesText
 * and splits the lines. Changing writes them, edits that text key by key, and reads it back with
 * ReadRulesText. The caller's rules are assigned only once that text reads without a problem.
 */
#include "automation/rule_keys.h"

#include <optional>

#include "automation/rules_ini.h"
#include "settings/profile_text.h"

namespace mxt {
namespace {

constexpr const char* kNumberKeys[] = {rule_key::kStandbyWatts, rule_key::kStandbyMinutes,
                                       rule_key::kTripWatts, rule_key::kTripSeconds,
                                       rule_key::kTimerMinutes};
// A number of more digits is out of every rule's range anyway.
constexpr size_t kMaxDigits = 9;

// The key's own spelling, and whether it takes a number; nothing for a key
// that is no rule key.
std::optional<std::string> CanonicalKey(std::string_view key, bool& number) {
    for (const char* name : kNumberKeys) {
        if (ProfileNamesEqual(key, name)) {
            number = true;
            return std::string(name);
        }
    }
    number = false;
    const std::string_view prefix = rule_key::kSchedule;
    if (key.size() > prefix.size() && ProfileNamesEqual(key.substr(0, prefix.size()), prefix)) {
        const std::string_view digits = key.substr(prefix.size());
        int n = 0;
        for (const char c : digits) {
            // The length is tested on the first pass, so n stays at most 99 and cannot overflow.
            if (c < '0' || c > '9' || digits.size() > 2) {
                return std::nullopt;
            }
            n = n * 10 + (c - '0');
        }
        // A leading zero is refused: "12" gives Schedule12, while "07", "0" and "17" are no key.
        // digits[0] exists because the key is longer than the prefix.
        if (digits[0] != '0' && n >= 1 && n <= kMaxSchedulesPerOutlet) {
            return std::string(prefix) + std::to_string(n);
        }
    }
    return std::nullopt;
}

bool PlainText(std::string_view value) {
    for (const char c : value) {
        const auto byte = static_cast<unsigned char>(c);
        if (byte < 0x20 || byte == 0x7F) {
            return false;
        }
    }
    return true;
}

// An empty value passes, since it removes the key. Nine digits always fit in 32 bits; "2147483648"
// would reach ParseProfileInt, read as -1 and count as a missing key.
bool PlainNumber(std::string_view value) {
    if (value.size() > kMaxDigits) {
        return false;
    }
    for (const char c : value) {
        if (c < '0' || c > '9') {
            return false;
        }
    }
    return true;
}

// The outlet's section as the settings file would hold it, alone.
std::string SectionText(const OutletRules& rules, int outlet) {
    RulesSettings settings;
    settings.rules[static_cast<size_t>(outlet - 1)] = rules;
    std::string text;
    WriteRulesText(text, settings);
    return text;
}

}  // namespace

std::vector<RuleKeyValue> RuleKeysOf(const OutletRules& rules) {
    std::vector<RuleKeyValue> keys;
    if (rules.Empty()) {
        return keys;
    }
    // The writer's own lines, so the list says what the file would.
    const std::string text = SectionText(rules, 1);
    // Starting at the first line break passes over the section's heading. The last line may have
    // no break: `end` is then npos, substr takes the rest and the loop stops.
    size_t begin = text.find('\n');
    while (begin != std::string::npos && begin + 1 < text.size()) {
        const size_t end = text.find('\n', begin + 1);
        std::string line = text.substr(begin + 1, end - begin - 1);
        if (!line.empty() && line.back() == '\r') {
            line.pop_back();
        }
        const size_t equals = line.find('=');
        // Unused keys are written empty, so they are skipped here. The latch is left out too:
        // CanonicalKey does not accept its key, so it could not be given back as a change.
        if (equals != std::string::npos && equals + 1 < line.size() &&
            line.compare(0, equals, rule_key::kTripped) != 0) {
            keys.emplace_back(line.substr(0, equals), line.substr(equals + 1));
        }
        begin = end;
    }
    return keys;
}

bool ChangeRuleKeys(OutletRules& rules, int outlet, const std::vector<RuleKeyValue>& changes,
                    std::string& error) {
    if (outlet < 1 || outlet > kOutletCount) {
        error = "an outlet is 1 to 6";
        return false;
    }
    const std::string section = RulesSectionName(outlet);
    std::string text = SectionText(rules, outlet);
    for (const auto& [key, value] : changes) {
        bool number = false;
        const std::optional<std::string> name = CanonicalKey(key, number);
        if (!name) {
            error = "\"" + key +
                    "\" is no rule key (Schedule1..Schedule16, StandbyWatts, StandbyMinutes, "
                    "TripWatts, TripSeconds, TimerMinutes)";
            return false;
        }
        if (!PlainText(value)) {
            error = *name + ": a value holds no control character";
            return false;
        }
        if (number && !PlainNumber(value)) {
            error = *name + "=" + value + ": a whole number, digits only (empty: removed)";
            return false;
        }
        if (!SetProfileValue(text, section, *name, value)) {
            error = *name + "=" + value + " cannot be stored";
            return false;
        }
    }
    std::vector<std::string> problems;
    // Read only after the last change, so the two keys of a pair can come in either order; checked
    // one by one, a new StandbyWatts=5 would fail for want of its minutes.
    const RulesSettings read = ReadRulesText(text, problems);
    if (!problems.empty()) {
        error = problems.front();
        // These phrases must match the messages ReadRulesText builds in rules_ini.cpp; reworded
        // there, they no longer bring the hint below.
        const bool pair = error.find("the standby cut-off needs") != std::string::npos ||
                          error.find("the overpower trip needs") != std::string::npos;
        if (pair) {
            error += " (give both keys, or empty both to remove the rule)";
        }
        return false;
    }
    rules = read.rules[static_cast<size_t>(outlet - 1)];
    return true;
}

}  // namespace mxt

/*
 * Decides what an incoming MQTT message asks of an outlet, and supplies the small texts and checks
 * that go with the topics. ParseOutletCommand narrows a message down in steps: topic, outlet
 * number, length, retain flag, then payload. The first step that fails gives the verdict, so a
 * retained command for an outlet that does not exist counts as an unknown outlet. Nothing is kept
 * between calls.
 */
#include "mqtt/topics.h"

#include <cctype>
#include <cstdio>

#include "common/product.h"

namespace mxt::mqtt {
namespace {

bool EqualsIgnoringCase(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) {
        return false;
    }
    for (size_t i = 0; i < a.size(); ++i) {
        // toupper needs an unsigned char value: a negative char, as a non-ASCII payload byte can
        // be, would be undefined behaviour.
        if (std::toupper(static_cast<unsigned char>(a[i])) !=
            std::toupper(static_cast<unsigned char>(b[i]))) {
            return false;
        }
    }
    return true;
}

std::string_view Trimmed(std::string_view text) {
    while (!text.empty() && std::isspace(static_cast<unsigned char>(text.front()))) {
        text.remove_prefix(1);
    }
    while (!text.empty() && std::isspace(static_cast<unsigned char>(text.back()))) {
        text.remove_suffix(1);
    }
    return text;
}

}  // namespace

CommandVerdict ParseOutletCommand(const Topics& topics, std::string_view topic,
                                  std::string_view payload, size_t fullLength, bool retained,
                                  OutletCommand& command) {
    const std::string head = topics.Base() + "/outlet/";
    constexpr std::string_view kTail = "/set";
    // The length test keeps head and tail from sharing a slash, as they would in
    // "<base>/outlet/set", and leaves at least one character for the number, so the subtraction
    // below cannot wrap.
    if (topic.size() <= head.size() + kTail.size() || topic.substr(0, head.size()) != head ||
        topic.substr(topic.size() - kTail.size()) != kTail) {
        return CommandVerdict::NotACommand;
    }
    const std::string_view number =
        topic.substr(head.size(), topic.size() - head.size() - kTail.size());
    // Exactly one digit 1..kOutletCount: "01", "+1" or "1/x" are other outlets.
    if (number.size() != 1 || number[0] < '1' || number[0] > '0' + kOutletCount) {
        return CommandVerdict::UnknownOutlet;
    }
    // A payload that was cut short could still read as ON, so its real length counts too; 16 bytes
    // pass, 17 do not.
    if (fullLength > kMaxCommandPayload || payload.size() > kMaxCommandPayload) {
        return CommandVerdict::TooLong;
    }
    if (retained) {
        return CommandVerdict::Retained;
    }
    // White space around the word and its case do not matter: " on" is taken as ON. `command` is
    // written only on the way to Accepted.
    const std::string_view word = Trimmed(payload);
    if (EqualsIgnoringCase(word, "ON")) {
        command.on = true;
    } else if (EqualsIgnoringCase(word, "OFF")) {
        command.on = false;
    } else {
        return CommandVerdict::BadPayload;
    }
    command.outlet = number[0] - '0';
    return CommandVerdict::Accepted;
}

const char* VerdictName(CommandVerdict verdict) {
    switch (verdict) {
        case CommandVerdict::Accepted:
            return "accepted";
        case CommandVerdict::UnknownOutlet:
            return "unknown outlet";
        case CommandVerdict::BadPayload:
            return "payload neither ON nor OFF";
        case CommandVerdict::TooLong:
            return "payload too long";
        case CommandVerdict::Retained:
            return "retained command";
        case CommandVerdict::NotACommand:
            return "not a command topic";
    }
    return "";
}

std::string CostText(int32_t tenths) {
    char text[32];
    // 5 gives "0.5" and 120 gives "12.0".
    std::snprintf(text, sizeof text, "%d.%d", tenths / 10, tenths % 10);
    return text;
}

bool CheckTopicPrefix(std::string_view prefix, std::string& why) {
    // Comes first because front() and back() below need a non-empty text.
    if (prefix.empty()) {
        why = "is empty";
        return false;
    }
    if (prefix.front() == '/' || prefix.back() == '/') {
        why = "starts or ends with '/'";
        return false;
    }
    if (prefix.find("//") != std::string_view::npos) {
        why = "has an empty level";
        return false;
    }
    for (char c : prefix) {
        if (c == '+' || c == '#' || c == '\0') {
            why = "holds a wildcard or NUL";
            return false;
        }
    }
    return true;
}

}  // namespace mxt::mqtt

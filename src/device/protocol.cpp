// The MXT-52's line protocol on top of CCommPort's Write and ReadLine.
#include "device/protocol.h"

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <limits>

#include "common/tick_clock.h"

namespace mxt {

namespace {

// Every reply is read into a buffer of this size: at most 1023 characters.
constexpr int kReplySize = 1024;
constexpr int kIdentifyTimeoutMs = 1000;
constexpr int kSetTimeoutMs = 1000;
constexpr int kReadTimeoutMs = 500;

constexpr char kIdentityPrefix[] = "MXT-52";
constexpr int kIdentityPrefixLength = 6;
constexpr int kSetReplyLength = 7;  // "SC", H, L, TAB, "OK"
constexpr int kLevelReplyLength = 2;

int32_t Saturate(int64_t value) {
    if (value > std::numeric_limits<int32_t>::max()) {
        return std::numeric_limits<int32_t>::max();
    }
    if (value < std::numeric_limits<int32_t>::min()) {
        return std::numeric_limits<int32_t>::min();
    }
    return static_cast<int32_t>(value);
}

int HexDigitValue(unsigned char c) {
    if (c >= '1' && c <= '9') {
        return c - '0';
    }
    if (c >= 'A' && c <= 'F') {
        return c - 'A' + 10;
    }
    if (c >= 'a' && c <= 'f') {
        return c - 'a' + 10;
    }
    return 0;  // "0" and anything that is no digit
}

bool IsHexDigit(char c) {
    return (c >= '0' && c <= '9') || (c >= 'A' && c <= 'F') || (c >= 'a' && c <= 'f');
}

bool IsIdentity(const char* line) {
    // Character by character: a shorter line stops at its terminating zero.
    for (int i = 0; i < kIdentityPrefixLength; ++i) {
        if (line[i] != kIdentityPrefix[i]) {
            return false;
        }
    }
    return true;
}

bool IsLevel(const char* line, int length) {
    return length == kLevelReplyLength && IsHexDigit(line[0]) && IsHexDigit(line[1]);
}

int WriteCommand(CCommPort& port, const char* command) {
    return port.Write(command, static_cast<int>(std::strlen(command)));
}

// Reads lines until one passes `accept`, at most `timeoutMs` from now in all;
// the lines before it are dropped. True with that line in `reply`.
template <class Accept>
bool ReadLineSkipping(CCommPort& port, int timeoutMs, char (&reply)[kReplySize], int& length,
                      Accept accept) {
    const uint32_t deadline = TickCount() + static_cast<uint32_t>(timeoutMs);
    for (;;) {
        // Once the time is up a last ReadLine of 0 ms runs out at once, so
        // the port knows the answer may still come.
        const int32_t left = std::max<int32_t>(0, -TicksSince(deadline, TickCount()));
        const int rc = port.ReadLine(reply, left, kReplySize, length);
        if (rc == kCommDone && accept(reply, length)) {
            return true;
        }
        if (rc != kCommDone && (port.AwaitsLateReply() || !port.IsOpen())) {
            return false;  // the time ran out
        }
        // A stale line (or an empty one): the next may be the answer.
    }
}

}  // namespace

int IdentifyDevice(CCommPort& port, std::string* identity) {
    static const char kWho[] = "WHO?\n";
    port.Write(kWho, static_cast<int>(sizeof kWho - 1));
    char reply[kReplySize];
    int length = 0;
    if (port.ReadLine(reply, kIdentifyTimeoutMs, kReplySize, length) != kCommDone) {
        return 0;
    }
    if (!IsIdentity(reply)) {
        return 0;
    }
    static const char kEon[] = "EON\n";
    port.Write(kEon, static_cast<int>(sizeof kEon - 1));
    if (identity != nullptr) {
        identity->clear();
        for (int i = 0; i < length && i < kIdentityChars && reply[i] >= 0x20 && reply[i] < 0x7F;
             ++i) {
            identity->push_back(reply[i]);
        }
    }
    return 1;
}

namespace {

// "SC%X%X\n" from the six states; its length.
int SetCommand(const int32_t states[kOutletCount], char (&command)[kReplySize]) {
    const unsigned high = (states[4] != 0 ? 1u : 0u) + (states[5] != 0 ? 2u : 0u);
    const unsigned low = (states[0] != 0 ? 1u : 0u) + (states[1] != 0 ? 2u : 0u) +
                         (states[2] != 0 ? 4u : 0u) + (states[3] != 0 ? 8u : 0u);
    return std::snprintf(command, sizeof command, "SC%X%X\n", high, low);
}

// Both set-outlets exchanges: `dropOthers` drops the lines of another length
// than the reply's that come before it (a late level).
SetOutcome SendOutletStates(CCommPort& port, const int32_t states[kOutletCount], bool dropOthers) {
    char command[kReplySize];
    const int commandLength = SetCommand(states, command);
    if (dropOthers) {
        port.TakeOverLateReplies();
    }
    port.Write(command, commandLength);

    char reply[kReplySize];
    int length = 0;
    const bool replied =
        dropOthers ? ReadLineSkipping(port, kSetTimeoutMs, reply, length,
                                      [](const char*, int n) { return n == kSetReplyLength; })
                   : port.ReadLine(reply, kSetTimeoutMs, kReplySize, length) == kCommDone;
    if (!replied || length != kSetReplyLength) {
        return SetNoReply;
    }
    char expected[kSetReplyLength];
    std::memcpy(expected, command, 4);
    std::memcpy(expected + 4, "\tOK", 3);
    return std::memcmp(reply, expected, kSetReplyLength) == 0 ? SetAccepted : SetWrongReply;
}

}  // namespace

SetOutcome SetOutletStates(CCommPort& port, const int32_t states[kOutletCount]) {
    return SendOutletStates(port, states, false);
}

SetOutcome SetOutletStatesAfterLateLevel(CCommPort& port, const int32_t states[kOutletCount]) {
    return SendOutletStates(port, states, true);
}

SetOutcome SetOutletStatesUnread(CCommPort& port, const int32_t states[kOutletCount]) {
    char command[kReplySize];
    const int commandLength = SetCommand(states, command);
    port.TakeOverLateReplies();
    port.Write(command, commandLength);
    // Its reply is late like the others: a ReadLine of 0 ms runs out at once
    // and leaves the port awaiting it.
    char reply[kReplySize];
    int length = 0;
    port.ReadLine(reply, 0, kReplySize, length);
    return SetNoReply;
}

namespace {

// Both channel reads: `dropOthers` drops the lines that are no level and come
// before it (a late set-outlets echo).
bool ReadLevel(CCommPort& port, int channel, int32_t& level, bool dropOthers) {
    char command[32];
    std::snprintf(command, sizeof command, "RC%X\n", static_cast<unsigned>(channel));
    if (dropOthers) {
        port.TakeOverLateReplies();
    }
    WriteCommand(port, command);

    char reply[kReplySize];
    int length = 0;
    const bool replied =
        dropOthers ? ReadLineSkipping(port, kReadTimeoutMs, reply, length, IsLevel)
                   : port.ReadLine(reply, kReadTimeoutMs, kReplySize, length) == kCommDone;
    if (!replied || !IsLevel(reply, length)) {
        // Anything but two hexadecimal digits is no reading: noise or a reply
        // meant for another command must never turn into watts or an alarm.
        return false;
    }
    level = HexToInt(reply, kLevelReplyLength);
    return true;
}

}  // namespace

bool ReadOutletLevel(CCommPort& port, int channel, int32_t& level) {
    return ReadLevel(port, channel, level, false);
}

bool ReadOutletLevelAfterLateSet(CCommPort& port, int channel, int32_t& level) {
    return ReadLevel(port, channel, level, true);
}

int ResyncLine(CCommPort& port) {
    port.TakeOverLateReplies();
    WriteCommand(port, "WHO?\n");
    char reply[kReplySize];
    int length = 0;
    return ReadLineSkipping(port, kIdentifyTimeoutMs, reply, length,
                            [](const char* line, int) { return IsIdentity(line); })
               ? 1
               : 0;
}

int32_t HexToInt(const char* text, int32_t count) {
    if (text == nullptr || count <= 0) {
        return 0;
    }
    // Unsigned, so that a text longer than eight digits wraps instead of
    // overflowing; the system only ever passes two.
    uint32_t value = 0;
    uint32_t weight = 1;
    for (int32_t i = count - 1; i >= 0; --i) {
        value += static_cast<uint32_t>(HexDigitValue(static_cast<unsigned char>(text[i]))) * weight;
        weight *= 16u;
    }
    return static_cast<int32_t>(value);
}

int32_t WattsFromLevel(int32_t raw) {
    return Saturate(static_cast<int64_t>(raw) * 1000 / 255);
}

int32_t CostFromLevel(int32_t raw, int32_t unitPrice) {
    // The unit price is whatever the user typed, so raw * price * 10 can
    // leave 32 bits. Computed exactly in 64 bits and clamped to the 32-bit
    // range. raw * price always fits in 64 bits; the factor 10/255 is
    // applied as 2/51 through quotient and remainder so that no step can
    // overflow, with the same truncation toward zero.
    const int64_t product = static_cast<int64_t>(raw) * unitPrice;
    const int64_t quotient = product / 51;
    const int64_t remainder = product % 51;
    return Saturate(quotient * 2 + remainder * 2 / 51);
}

}  // namespace mxt

/*
 * Turns one received line into the reply the simulated power strip gives, and lets text commands
 * change that behaviour at run time. Control and the setters store loads, outlet states, a fault
 * set and two queues; Respond reads the same members, switches outlets and uses the queues up. The
 * reply faults are applied in Respond and Frame, while noise and babble are left to the caller,
 * which asks through Faults. Nothing here waits: a delay is only a number in the Response.
 */
#include "sim_device.h"

#include "sim_log_format.h"

#include <cctype>
#include <cstdio>
#include <sstream>
#include <vector>

namespace mxt::sim {

namespace {

struct FaultName {
    const char* name;
    uint32_t bit;
};

// One table serves both directions, so ParseFaults accepts the words FaultNames prints. FaultNames
// follows this order, not the order given: "slow,silent" comes back as "silent,slow".
constexpr FaultName kFaultNames[] = {
    {"silent", kFaultSilent},
    {"wrong-echo", kFaultWrongEcho},
    {"lower-ok", kFaultLowerOk},
    {"lower-hex", kFaultLowerHex},
    {"crlf", kFaultCrLf},
    {"noise", kFaultNoise},
    {"slow", kFaultSlow},
    {"long", kFaultLong},
    {"no-newline", kFaultNoNewline},
    {"hangup", kFaultHangup},
    {"wrong-id", kFaultWrongId},
    {"babble", kFaultBabble},
};

// The -1 for a non-digit lets a caller test the character and its range with the same call. Both
// letter cases count, so "sC" is refused by Respond but "SC0f" is not.
int HexValue(char c) {
    if (c >= '0' && c <= '9') {
        return c - '0';
    }
    if (c >= 'A' && c <= 'F') {
        return c - 'A' + 10;
    }
    if (c >= 'a' && c <= 'f') {
        return c - 'a' + 10;
    }
    return -1;
}

// Decimal or 0x-prefixed hexadecimal, the whole text.
bool ParseNumber(const std::string& text, long& value) {
    if (text.empty()) {
        return false;
    }
    try {
        size_t used = 0;
        // Base 0 takes the radix from the prefix: "0x80" gives 128, and a leading zero means
        // octal, so "010" gives 8.
        value = std::stol(text, &used, 0);
        // stol stops at the first character it cannot use, so "12ab" has used 2 of 4 characters
        // and is refused.
        return used == text.size();
    } catch (...) {
        // stol throws when there is no number at all and when the number does not fit a long; both
        // count as malformed input.
        return false;
    }
}

std::string Lower(std::string text) {
    for (char& c : text) {
        // tolower is undefined for negative values, which a plain char above 0x7F may have, hence
        // the cast to unsigned char.
        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    }
    return text;
}

}  // namespace

bool ParseFaults(const std::string& text, uint32_t& faults, std::string& error) {
    uint32_t result = 0;
    std::string name;
    std::istringstream in(text);
    std::vector<std::string> names;
    // Blanks and commas both separate names and empty pieces are dropped, so "crlf,, slow" gives
    // two names and "," gives none, which is an error.
    for (std::string word; in >> word;) {
        std::istringstream parts(word);
        while (std::getline(parts, name, ',')) {
            if (!name.empty()) {
                names.push_back(name);
            }
        }
    }
    if (names.empty()) {
        error = "no fault named";
        return false;
    }
    for (const std::string& n : names) {
        // The word adds no bit and clears none: "none,slow" is the same as "slow".
        if (n == "none") {
            continue;
        }
        bool known = false;
        for (const FaultName& f : kFaultNames) {
            if (n == f.name) {
                result |= f.bit;
                known = true;
            }
        }
        if (!known) {
            error = "unknown fault " + n + " (known: " + AllFaultNames() + ")";
            return false;
        }
    }
    // Written only once all names are known, so a failed call leaves the caller's set as it was.
    faults = result;
    return true;
}

std::string FaultNames(uint32_t faults) {
    std::string names;
    for (const FaultName& f : kFaultNames) {
        if ((faults & f.bit) != 0) {
            names += (names.empty() ? "" : ",") + std::string(f.name);
        }
    }
    return names.empty() ? "none" : names;
}

std::string AllFaultNames() {
    std::string names;
    for (const FaultName& f : kFaultNames) {
        names += (names.empty() ? "" : " ") + std::string(f.name);
    }
    return names;
}

// Levels on the scale of the help text, where 255 is 1000 W: 51 stands for 200 W. The outlets
// start off, so these levels show only after an outlet is switched on.
SimDevice::SimDevice() : m_load{25, 51, 102, 128, 204, 255} {}

bool SimDevice::SetLoad(int outlet, int value) {
    if (outlet < 1 || outlet > kOutlets || value < 0 || value > 255) {
        return false;
    }
    m_load[outlet - 1] = value;
    return true;
}

// Padding comes before the line end, so the length set for the long fault does not count the
// newline: "ERR" becomes 2000 characters plus "\n" by default. A missing newline wins over CR LF
// when both faults are set.
std::string SimDevice::Frame(std::string text) const {
    if ((m_faults & kFaultLong) != 0 && static_cast<int>(text.size()) < m_longLength) {
        text.resize(static_cast<size_t>(m_longLength), 'X');
    }
    if ((m_faults & kFaultNoNewline) != 0) {
        return text;
    }
    return text + ((m_faults & kFaultCrLf) != 0 ? "\r\n" : "\n");
}

Response SimDevice::Respond(const std::string& received) {
    Response response;
    if ((m_faults & kFaultHangup) != 0) {
        m_faults &= ~kFaultHangup;  // once; "reopen" brings the line back
        response.hangup = true;
        return response;
    }
    // Leaving before the line is parsed means a silent device switches no outlet, counts no EON
    // and keeps its queued replies for later.
    if ((m_faults & kFaultSilent) != 0) {
        return response;
    }
    std::string line = received;
    if (!line.empty() && line.back() == '\r') {
        line.pop_back();  // a terminal program may send CR LF
    }

    std::string text;
    bool answer = true;
    if (line == "WHO?") {
        text = (m_faults & kFaultWrongId) != 0 ? Lower(m_identity) : m_identity;
    } else if (line == "EON") {
        ++m_eonCount;
        answer = false;
    } else if (line.size() == 4 && line.compare(0, 2, "SC") == 0 && HexValue(line[2]) >= 0 &&
               HexValue(line[2]) <= 3 && HexValue(line[3]) >= 0) {
        const int high = HexValue(line[2]);
        const int low = HexValue(line[3]);
        // Bit 0 of the last digit is outlet 1 and bit 3 is outlet 4; the first digit carries
        // outlets 5 and 6. "SC24" has low 4 and high 2, so outlets 3 and 6 go on and the other
        // four go off.
        for (int i = 0; i < 4; ++i) {
            m_on[static_cast<size_t>(i)] = ((low >> i) & 1) != 0;
        }
        m_on[4] = (high & 1) != 0;
        m_on[5] = (high & 2) != 0;
        std::string echo = line;
        if ((m_faults & kFaultWrongEcho) != 0) {
            char digit[2];
            // Only the echo is falsified, the outlets have already followed the real digit. The
            // mask keeps the result to one hex digit: F becomes 0, so the two-byte buffer holds it
            // with its terminator.
            std::snprintf(digit, sizeof digit, "%X", (low + 1) & 15);
            echo[3] = digit[0];
        }
        text = echo + ((m_faults & kFaultLowerOk) != 0 ? "\tok" : "\tOK");
    } else if (line.size() == 3 && line.compare(0, 2, "RC") == 0 && line[2] >= '1' &&
               line[2] <= '6') {
        const size_t outlet = static_cast<size_t>(line[2] - '1');
        // An outlet that is off reads 0, but its load is kept for when it is switched on. "RC3"
        // picks index 2, whose default 102 is sent as "66". SetLoad's limit of 255 keeps this to
        // two digits.
        const int level = m_on[outlet] ? m_load[outlet] : 0;
        char digits[3];
        std::snprintf(digits, sizeof digits, (m_faults & kFaultLowerHex) != 0 ? "%02x" : "%02X",
                      level);
        text = digits;
    } else {
        text = "ERR";
    }
    // A canned reply replaces the normal one after the command has taken effect, so outlets still
    // switch. It skips Frame, so it needs its own newline, and it is sent even for EON, which
    // otherwise gets no answer.
    if (!m_nextReplies.empty()) {
        response.bytes = m_nextReplies.front();
        m_nextReplies.pop_front();
    } else if (answer) {
        response.bytes = Frame(text);
    }
    response.delayMs = (m_faults & kFaultSlow) != 0 ? m_delayMs : 0;
    // An extra delay is used up only by a line that gets a reply; EON leaves it queued. It adds to
    // the slow fault: 1500 and "late 500" make 2000 ms.
    if (!response.bytes.empty() && !m_lateReplies.empty()) {
        response.delayMs += m_lateReplies.front();
        m_lateReplies.pop_front();
    }
    return response;
}

// Outlet 1 is the leftmost digit, the reverse of the bit order in SC: "SC04" shows as
// outlets=001000. The loads are the settings, shown even for outlets that are off.
std::string SimDevice::State() const {
    std::string outlets;
    std::string loads;
    for (int i = 0; i < kOutlets; ++i) {
        outlets += m_on[static_cast<size_t>(i)] ? '1' : '0';
        loads += (i == 0 ? "" : ",") + std::to_string(m_load[static_cast<size_t>(i)]);
    }
    return "outlets=" + outlets + " loads=" + loads + " faults=" + FaultNames(m_faults) +
           " delay=" + std::to_string(m_delayMs) + " eon=" + std::to_string(m_eonCount);
}

std::string SimDevice::Control(const std::string& command) {
    // The verb, then everything after the one blank that follows it: texts
    // and byte strings keep their own leading blanks.
    const size_t verbEnd = command.find_first_of(" \t");
    const std::string verb = command.substr(0, verbEnd);
    const std::string rest = verbEnd == std::string::npos ? "" : command.substr(verbEnd + 1);

    if (verb == "load") {
        std::istringstream args(rest);
        std::string outlet;
        std::string value;
        long n = 0;
        long v = 0;
        if (!(args >> outlet >> value) || !ParseNumber(outlet, n) || !ParseNumber(value, v) ||
            !SetLoad(static_cast<int>(n), static_cast<int>(v))) {
            return "error usage: load OUTLET(1-6) VALUE(0-255)";
        }
        return "ok";
    }
    if (verb == "outlet") {
        std::istringstream args(rest);
        std::string outlet;
        std::string state;
        long n = 0;
        if (!(args >> outlet >> state) || !ParseNumber(outlet, n) || n < 1 || n > kOutlets ||
            (state != "on" && state != "off")) {
            return "error usage: outlet OUTLET(1-6) on|off";
        }
        SetOutlet(static_cast<int>(n), state == "on");
        return "ok";
    }
    if (verb == "fault") {
        if (rest.empty()) {
            return "ok " + FaultNames(m_faults);
        }
        uint32_t faults = 0;
        std::string error;
        if (!ParseFaults(rest, faults, error)) {
            return "error " + error;
        }
        // The new set replaces the old one instead of adding to it, so "fault slow" also ends an
        // earlier "crlf".
        m_faults = faults;
        return "ok " + FaultNames(m_faults);
    }
    if (verb == "late") {
        long ms = 0;
        if (!ParseNumber(rest, ms) || ms < 0 || ms > 600000) {
            return "error usage: late MS";
        }
        m_lateReplies.push_back(static_cast<int>(ms));
        return "ok";
    }
    if (verb == "delay" || verb == "noise-delay" || verb == "long-length") {
        long ms = 0;
        if (!ParseNumber(rest, ms) || ms < 0 || ms > 600000) {
            return "error usage: " + verb + " NUMBER";
        }
        if (verb == "delay") {
            m_delayMs = static_cast<int>(ms);
        } else if (verb == "noise-delay") {
            m_noiseDelayMs = static_cast<int>(ms);
        } else {
            m_longLength = static_cast<int>(ms);
        }
        return "ok";
    }
    if (verb == "identity") {
        if (rest.empty()) {
            return "ok " + m_identity;
        }
        m_identity = rest;
        return "ok";
    }
    if (verb == "noise") {
        if (rest.empty()) {
            return "error usage: noise TEXT";
        }
        m_noise = rest;
        return "ok";
    }
    if (verb == "next") {
        std::string bytes;
        // UnescapeBytes decodes the text here, so a malformed escape is refused at once and never
        // reaches the queue.
        if (rest.empty() || !UnescapeBytes(rest, bytes)) {
            return "error usage: next ESCAPED-BYTES (e.g. next 80\\n)";
        }
        m_nextReplies.push_back(bytes);
        return "ok";
    }
    if (verb == "state") {
        return "ok " + State();
    }
    return "error unknown command " + verb + " (try help)";
}

}  // namespace mxt::sim

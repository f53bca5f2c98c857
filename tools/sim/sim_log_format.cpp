/*
 * Turns a received line into one printable log record and back. FormatLogRecord joins a
 * millisecond stamp, one space and the escaped line; ParseLogRecord splits at the first space and
 * undoes the escapes, so the two must change together. UnescapeBytes also decodes the bytes of the
 * server's "send" command, and MonotonicMs gives the server both its log stamps and the due times
 * of its replies.
 */
#include "sim_log_format.h"

#include <time.h>

#include <cctype>
#include <cstdio>
#include <cstdlib>

namespace mxt::sim {

std::string EscapeBytes(const std::string& bytes) {
    std::string text;
    text.reserve(bytes.size());
    for (const char c : bytes) {
        // Without the step through unsigned char, a signed char 0xE9 would widen to FFFFFFE9 and
        // overrun the two digits that hex has room for.
        const auto u = static_cast<unsigned char>(c);
        switch (c) {
            case '\\':
                text += "\\\\";
                break;
            case '\t':
                text += "\\t";
                break;
            case '\r':
                text += "\\r";
                break;
            case '\n':
                text += "\\n";
                break;
            default:
                if (u < 0x20 || u > 0x7E) {
                    char hex[5];
                    std::snprintf(hex, sizeof hex, "\\x%02X", u);
                    text += hex;
                } else {
                    text += c;
                }
        }
    }
    return text;
}

bool UnescapeBytes(const std::string& text, std::string& bytes) {
    bytes.clear();
    for (size_t i = 0; i < text.size(); ++i) {
        if (text[i] != '\\') {
            bytes += text[i];
            continue;
        }
        if (++i >= text.size()) {
            return false;
        }
        switch (text[i]) {
            case '\\':
                bytes += '\\';
                break;
            case 't':
                bytes += '\t';
                break;
            case 'r':
                bytes += '\r';
                break;
            case 'n':
                bytes += '\n';
                break;
            case 'x': {
                // Both digits are checked first because strtol would also take a sign or a blank:
                // "\x+5" is refused. Exactly two are used, so "\x0A1" is a newline and then "1".
                if (i + 2 >= text.size() ||
                    !std::isxdigit(static_cast<unsigned char>(text[i + 1])) ||
                    !std::isxdigit(static_cast<unsigned char>(text[i + 2]))) {
                    return false;
                }
                bytes += static_cast<char>(std::strtol(text.substr(i + 1, 2).c_str(), nullptr, 16));
                i += 2;
                break;
            }
            default:
                return false;
        }
    }
    return true;
}

std::string FormatLogRecord(double monotonicMs, const std::string& line) {
    char stamp[40];
    std::snprintf(stamp, sizeof stamp, "%.3f ", monotonicMs);
    return stamp + EscapeBytes(line);
}

bool ParseLogRecord(const std::string& record, double& monotonicMs, std::string& line) {
    const size_t space = record.find(' ');
    if (space == std::string::npos || space == 0) {
        return false;
    }
    const std::string stamp = record.substr(0, space);
    char* end = nullptr;
    monotonicMs = std::strtod(stamp.c_str(), &end);
    // The stamp must be a number to its last character, so "12x 80" is refused; monotonicMs has
    // already been overwritten by then.
    if (end != stamp.c_str() + stamp.size()) {
        return false;
    }
    return UnescapeBytes(record.substr(space + 1), line);
}

double MonotonicMs() {
    timespec now{};
    ::clock_gettime(CLOCK_MONOTONIC, &now);
    return static_cast<double>(now.tv_sec) * 1000.0 + static_cast<double>(now.tv_nsec) / 1e6;
}

}  // namespace mxt::sim

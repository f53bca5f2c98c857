/*
 * Formats a printf-style message, drops it if it is less important than the set level, escapes the
 * finished text and writes it to stderr as one line.
 */
#include "bridge_log.h"

#include <cstdarg>
#include <cstdio>
#include <cstdlib>

namespace mxt::mqtt {
namespace {

LogLevel g_level = LogLevel::Info;

const char* LevelName(LogLevel level) {
    switch (level) {
        case LogLevel::Error:
            return "error";
        case LogLevel::Warning:
            return "warning";
        case LogLevel::Info:
            return "info";
        case LogLevel::Debug:
            return "debug";
    }
    return "";
}

}  // namespace

std::string EscapeForLog(const std::string& text) {
    std::string out;
    out.reserve(text.size());
    char code[8];
    for (size_t i = 0; i < text.size(); ++i) {
        const auto c = static_cast<unsigned char>(text[i]);
        const auto next = i + 1 < text.size() ? static_cast<unsigned char>(text[i + 1]) : 0u;
        if (c < 0x20 || c == 0x7F) {
            std::snprintf(code, sizeof code, "\\x%02X", c);
            out += code;
        } else if (c == 0xC2 && next >= 0x80 && next <= 0x9F) {
            std::snprintf(code, sizeof code, "\\u%04X", next);
            out += code;
            ++i;
        } else if (c == '\\') {
            // Doubled so that a literal \x0A in the text stays distinct from an escaped newline.
            out += "\\\\";
        } else {
            out += static_cast<char>(c);
        }
    }
    return out;
}

void SetLogLevel(LogLevel level) {
    g_level = level;
}

void Log(LogLevel level, const char* format, ...) {
    // Larger numbers matter less: at Info (6), Debug (7) is dropped.
    if (static_cast<int>(level) > static_cast<int>(g_level)) {
        return;
    }
    static const bool journal = std::getenv("JOURNAL_STREAM") != nullptr;
    char text[1024];
    va_list args;
    va_start(args, format);
    // Cuts the message to 1023 bytes before escaping, so no escape sequence is split, though the
    // escaped line may be longer.
    std::vsnprintf(text, sizeof text, format, args);
    va_end(args);
    const std::string line = EscapeForLog(text);
    // One write per line, so lines of two threads never interleave.
    if (journal) {
        std::fprintf(stderr, "<%d>%s: %s\n", static_cast<int>(level), LevelName(level),
                     line.c_str());
    } else {
        std::fprintf(stderr, "mxt52-mqtt: %s: %s\n", LevelName(level), line.c_str());
    }
}

}  // namespace mxt::mqtt

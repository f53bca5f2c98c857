/*
 * Writes log lines to stderr, leaving out those whose level number is above g_level: at the
 * default Info (6), Debug (7) is dropped until SetLogLevel lets it in.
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

void SetLogLevel(LogLevel level) {
    g_level = level;
}

void Log(LogLevel level, const char* format, ...) {
    if (static_cast<int>(level) > static_cast<int>(g_level)) {
        return;
    }
    // Looked up once, at the first line that passes the level test; later changes of the
    // environment have no effect.
    static const bool journal = std::getenv("JOURNAL_STREAM") != nullptr;
    char text[1024];
    va_list args;
    va_start(args, format);
    // Cuts a text off after 1023 characters and still ends it with a null.
    std::vsnprintf(text, sizeof text, format, args);
    va_end(args);
    // One write per line, so lines of two threads never interleave.
    if (journal) {
        std::fprintf(stderr, "<%d>%s: %s\n", static_cast<int>(level), LevelName(level), text);
    } else {
        std::fprintf(stderr, "mxt52-mqtt: %s: %s\n", LevelName(level), text);
    }
}

}  // namespace mxt::mqtt

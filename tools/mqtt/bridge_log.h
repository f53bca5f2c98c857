// The bridge's log: one line per event on stderr, which systemd's journal
// takes in. Under the journal (JOURNAL_STREAM set) each line starts with its
// syslog priority ("<4>"), so `journalctl -p warning` finds the warnings.
//
// Nothing secret goes in here: the MQTT password is never passed to it.
// Text from outside (a topic somebody published on) may hold control
// characters: every line is escaped (EscapeForLog), so it stays one line
// and can neither forge another nor move a terminal's cursor.
#pragma once

#include <string>

namespace mxt::mqtt {

enum class LogLevel { Error = 3, Warning = 4, Info = 6, Debug = 7 };

// Lines above `level` (less important) are left out; Info by default.
void SetLogLevel(LogLevel level);

void Log(LogLevel level, const char* format, ...) __attribute__((format(printf, 2, 3)));

// `text` with each control character written out: a C0 byte or DEL as
// \xNN, a C1 character (UTF-8 C2 80..C2 9F) as \u00NN, the backslash
// doubled; everything else (UTF-8 text included) as it is.
std::string EscapeForLog(const std::string& text);

}  // namespace mxt::mqtt

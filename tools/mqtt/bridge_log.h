// The bridge's log: one line per event on stderr, which systemd's journal
// takes in. Under the journal (JOURNAL_STREAM set) each line starts with its
// syslog priority ("<4>"), so `journalctl -p warning` finds the warnings.
//
// Nothing secret goes in here: the MQTT password is never passed to it.
#pragma once

namespace mxt::mqtt {

enum class LogLevel { Error = 3, Warning = 4, Info = 6, Debug = 7 };

// Lines above `level` (less important) are left out; Info by default.
void SetLogLevel(LogLevel level);

void Log(LogLevel level, const char* format, ...) __attribute__((format(printf, 2, 3)));

}  // namespace mxt::mqtt

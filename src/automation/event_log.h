// The event log: every switch of every outlet, with its time, its cause,
// what was asked and what the strip confirmed, kept beside the energy log in
// a CSV file of the same conventions (UTF-8 with a byte-order mark, CR LF
// line ends, Excel opens it as it is, only ever appended to):
//
//   日時,UTC差(分),コンセント,原因,指示,確認
//   2027-01-03 17:51:06,540,3,schedule,on,on
//
// the local date and time to the second, the local time's offset from UTC in
// minutes (so an hour that occurs twice in autumn stays in order and `since`
// is exact), outlet 1..6, the cause (switch_cause.h: menu, control, mqtt,
// schedule, standby, trip, timer, restore, reconnect, exit, session-end),
// the state asked (on, off) and the state the strip confirmed (on, off, or
// none when it did not answer).
//
// Never lost, never doubled. Rows the log cannot take now (Excel holds it, a
// read-only file) wait in memory and in the pending file beside it
// (MXT52-events.pending, replaced whole), which records the log's size when
// it was written: at the next start its rows are appended when the log still
// has that size, and dropped when they had reached it already (the crash
// came between the two writes). An append that fails part-way is measured:
// the rows that went in whole are not written again, and a row cut short is
// ended with "," so that it can never read as a row (and is written again
// whole). Only a crash or power cut in the middle of an append costs the row
// being written. Lines that are not rows are skipped when reading, never the
// whole file.
//
// One thread uses a log object at a time.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "automation/switch_cause.h"
#include "energy/energy_calendar.h"
#include "energy/energy_store.h"

namespace mxt {

enum class Confirmed { kOn, kOff, kNone };

struct SwitchEvent {
    LocalTime time;                // local, to the second
    int32_t utcOffsetMinutes = 0;  // local time minus UTC
    int outlet = 1;                // 1..6
    SwitchCause cause = SwitchCause::kMenu;
    bool askedOn = false;
    Confirmed confirmed = Confirmed::kNone;

    // The moment of the event, in milliseconds since 1970-01-01 UTC.
    int64_t UtcMs() const;
    bool operator==(const SwitchEvent& o) const;
};

inline constexpr char kEventLogHeader[] = "日時,UTC差(分),コンセント,原因,指示,確認\r\n";

// The event log beside the settings file ("C:\x\MXT52.ini" ->
// "C:\x\MXT52-events.csv"); its pending file is EnergyPendingPathFor of it
// ("C:\x\MXT52-events.pending"), which MakeFileEnergyStore uses.
std::string EventLogPathFor(const std::string& settingsFilePath);

// The event at a given moment: `utcMs` and the local time the clock shows
// then (the offset is their difference, to the minute).
SwitchEvent MakeSwitchEvent(int64_t utcMs, const LocalTime& local, int outlet, SwitchCause cause,
                            bool askedOn, Confirmed confirmed);

// "on", "off", "none": as the log and its readers say it.
std::string_view ConfirmedName(Confirmed confirmed);

// A local time as the log's 日時 says it: "2027-01-03 17:51:06".
std::string LocalTimeText(const LocalTime& time);

// The event's moment as local time with its offset, to the second
// ("2027-01-03T17:51:06+09:00", ISO 8601): one text that both a person and a
// program read right, whichever zone they are in.
std::string EventTimeText(const SwitchEvent& event);

// One row with its CR LF; and one line (without its line end) back. False
// for anything that is not a whole, valid row.
std::string FormatEventRow(const SwitchEvent& event);
bool ParseEventRow(std::string_view line, SwitchEvent& event);

// The rows of a log's content, newest first (the last rows of the file
// first), at most `limit`, and only those at or after `sinceUtcMs` when it
// is given. A last line without its line end is not read (a crash cut it).
std::vector<SwitchEvent> NewestEvents(std::string_view content, size_t limit,
                                      std::optional<int64_t> sinceUtcMs = std::nullopt);

class EventLog {
public:
    // `store` holds the log and its pending file (MakeFileEnergyStore of
    // EventLogPathFor); it outlives the log object.
    explicit EventLog(EnergyStore& store);

    // Reads the log's end and takes over a pending file of an earlier run.
    // False when the log cannot be read now (nothing is appended until it
    // can: every Append tries again) or the recovered rows could not be
    // appended yet (they wait, as Append's do).
    bool Open();

    // Adds an event and writes what waits. True when every row is in the
    // log; false when some wait (in memory and in the pending file).
    bool Append(const SwitchEvent& event);
    // Writes what waits; the same result.
    bool Flush();

    // Newest first, as NewestEvents, with the rows still waiting.
    std::vector<SwitchEvent> Newest(size_t limit, std::optional<int64_t> sinceUtcMs = std::nullopt);

    size_t Waiting() const { return m_unwritten.size(); }

private:
    bool TryRead();
    void SavePending();

    EnergyStore& m_store;
    bool m_read = false;
    bool m_tailUnknown = false;  // the log may end inside a line
    bool m_pendingWritten = false;
    std::vector<std::string> m_unwritten;  // rows with their CR LF, oldest first
};

}  // namespace mxt

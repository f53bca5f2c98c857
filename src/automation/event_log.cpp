/*
 * Turns switch events into CSV rows and back, and keeps them in an append-only log behind an
 * EnergyStore. A new event becomes a row in m_unwritten, and a flush sends all waiting rows in one
 * append; rows that did not go in stay in memory and are copied to the pending file. The log must
 * have been read once before anything is appended, because that read finds a cut last line and the
 * rows an earlier run left behind. Queries take the waiting rows first and then walk the file
 * backwards, which gives newest first.
 */
#include "automation/event_log.h"

#include <algorithm>
#include <cstdlib>
#include <utility>

#include "automation/automation_clock.h"
#include "common/module_path.h"
#include "common/product.h"
#include "energy/energy_csv.h"

namespace mxt {
namespace {

constexpr char kLogSuffix[] = "-events.csv";
constexpr char kPendingSizeKey[] = "log-size=";
constexpr int32_t kMaxOffsetMinutes = 24 * 60;

// The sign comes before the zeros and does not count towards the width: -5 at width 2 gives "-05".
// A number wider than `width` is written in full.
void AppendNumber(std::string& out, int64_t value, int width) {
    std::string digits = std::to_string(value < 0 ? -value : value);
    if (value < 0) {
        out += '-';
    }
    if (static_cast<int>(digits.size()) < width) {
        out.append(static_cast<size_t>(width) - digits.size(), '0');
    }
    out += digits;
}

// "2027-01-03 17:51:06", with `separator` between the date and the time.
void AppendLocalTime(std::string& out, const LocalTime& t, char separator) {
    AppendNumber(out, t.year, 4);
    out += '-';
    AppendNumber(out, t.month, 2);
    out += '-';
    AppendNumber(out, t.day, 2);
    out += separator;
    AppendNumber(out, t.hour, 2);
    out += ':';
    AppendNumber(out, t.minute, 2);
    out += ':';
    AppendNumber(out, t.second, 2);
}

// Splits off the text up to the next `separator` (or the end).
std::string_view TakeField(std::string_view& text, char separator) {
    // Without a separator the whole text is the field and `text` becomes empty. A missing part of
    // a date or time thus shows up as an empty next field, which ParseInt refuses.
    const size_t end = text.find(separator);
    const std::string_view field = text.substr(0, end);
    text.remove_prefix(end == std::string_view::npos ? text.size() : end + 1);
    return field;
}

// A decimal of 1..maxDigits digits with an optional "-": the whole field.
bool ParseInt(std::string_view text, int maxDigits, int64_t& value) {
    const bool negative = !text.empty() && text.front() == '-';
    if (negative) {
        text.remove_prefix(1);
    }
    // The digit limit also prevents overflow: callers ask for at most 18 digits, which fit an
    // int64_t.
    if (text.empty() || static_cast<int>(text.size()) > maxDigits) {
        return false;
    }
    value = 0;
    for (const char c : text) {
        if (c < '0' || c > '9') {
            return false;
        }
        value = value * 10 + (c - '0');
    }
    value = negative ? -value : value;
    return true;
}

// "2027-01-03 17:51:06" (a spreadsheet may write "2027/1/3 17:51:06").
bool ParseTime(std::string_view text, LocalTime& t) {
    const size_t space = text.find(' ');
    if (space == std::string_view::npos) {
        return false;
    }
    std::string_view date = text.substr(0, space);
    std::string_view clock = text.substr(space + 1);
    const char separator = date.find('/') != std::string_view::npos ? '/' : '-';
    int64_t y = 0;
    int64_t mo = 0;
    int64_t d = 0;
    int64_t h = 0;
    int64_t mi = 0;
    int64_t s = 0;
    // The day and the second are parsed from all that is left after two cuts, so an extra part, as
    // in "2027-01-03-04", leaves "03-04" and fails.
    if (!ParseInt(TakeField(date, separator), 4, y) ||
        !ParseInt(TakeField(date, separator), 2, mo) || !ParseInt(date, 2, d) ||
        !ParseInt(TakeField(clock, ':'), 2, h) || !ParseInt(TakeField(clock, ':'), 2, mi) ||
        !ParseInt(clock, 2, s)) {
        return false;
    }
    // The month's range is tested before DaysInMonth is called with it. The tests for negative
    // values are needed because ParseInt accepts a minus sign.
    if (y < 1 || mo < 1 || mo > 12 || d < 1 ||
        d > DaysInMonth(static_cast<int>(y), static_cast<int>(mo)) || h > 23 || mi > 59 || s > 59 ||
        h < 0 || mi < 0 || s < 0) {
        return false;
    }
    t = LocalTime{};
    t.year = static_cast<int>(y);
    t.month = static_cast<int>(mo);
    t.day = static_cast<int>(d);
    t.hour = static_cast<int>(h);
    t.minute = static_cast<int>(mi);
    t.second = static_cast<int>(s);
    return true;
}

bool ParseState(std::string_view text, bool& on) {
    if (text == "on" || text == "off") {
        on = text == "on";
        return true;
    }
    return false;
}

// Hands the complete lines of `content` (those ended by a line feed) to
// `onLine`, the last first, until it returns false.
template <typename OnLine>
void EachLineFromTheEnd(std::string_view content, OnLine onLine) {
    // Text after the last line feed is never handed on. For "a\nb\ncut" the last feed is at 3, so
    // the first line is "b" (2 to 3), then "a" (0 to 1), and the walk ends at begin 0.
    const size_t lastFeed = content.rfind('\n');
    if (lastFeed == std::string_view::npos) {
        return;
    }
    size_t end = lastFeed;  // the line's feed
    for (;;) {
        // With a feed at position 0, end - 1 would wrap round to npos and the search would start
        // at the end again.
        const size_t previous = end == 0 ? std::string_view::npos : content.rfind('\n', end - 1);
        const size_t begin = previous == std::string_view::npos ? 0 : previous + 1;
        if (!onLine(content.substr(begin, end - begin)) || begin == 0) {
            return;
        }
        end = previous;
    }
}

bool Wanted(const SwitchEvent& e, std::optional<int64_t> sinceUtcMs) {
    return !sinceUtcMs || e.UtcMs() >= *sinceUtcMs;
}

}  // namespace

int64_t SwitchEvent::UtcMs() const {
    // 17:51:06 with an offset of 540 minutes is 08:51:06 UTC. The fraction of a second is not
    // counted.
    return LocalSeconds(time) * 1000 - int64_t{utcOffsetMinutes} * 60000;
}

bool SwitchEvent::operator==(const SwitchEvent& o) const {
    // Times are compared to the second, which is all a row stores, so an event equals itself after
    // being written and read.
    return LocalSeconds(time) == LocalSeconds(o.time) && utcOffsetMinutes == o.utcOffsetMinutes &&
           outlet == o.outlet && cause == o.cause && askedOn == o.askedOn &&
           confirmed == o.confirmed;
}

std::string EventLogPathFor(const std::string& settingsFilePath) {
    std::string dir;
    std::string name;
    SplitPath(settingsFilePath, &dir, &name, nullptr);
    return dir + name + kLogSuffix;
}

SwitchEvent MakeSwitchEvent(int64_t utcMs, const LocalTime& local, int outlet, SwitchCause cause,
                            bool askedOn, Confirmed confirmed) {
    SwitchEvent e;
    e.time = local;
    // A row has no place for the fraction. The offset below still uses the one in `local`, as
    // `utcMs` has it too.
    e.time.millisecond = 0;
    const int64_t localMs = LocalSeconds(local) * 1000 + local.millisecond;
    // Nine hours with the clocks read 400 ms apart: 32399600 + 30000 = 32429600, divided by 60000
    // is 540. Division truncates towards zero, so a negative difference is rounded on its
    // magnitude.
    const int64_t difference = localMs - utcMs;
    // To the nearest minute: the two clocks were read a moment apart.
    const int64_t minutes =
        difference >= 0 ? (difference + 30000) / 60000 : -((-difference + 30000) / 60000);
    // Kept within the bounds ParseEventRow accepts, so that a row written here can be read back.
    e.utcOffsetMinutes =
        static_cast<int32_t>(std::clamp<int64_t>(minutes, -kMaxOffsetMinutes, kMaxOffsetMinutes));
    e.outlet = outlet;
    e.cause = cause;
    e.askedOn = askedOn;
    e.confirmed = confirmed;
    return e;
}

std::string_view ConfirmedName(Confirmed c) {
    return c == Confirmed::kOn ? "on" : c == Confirmed::kOff ? "off" : "none";
}

std::string LocalTimeText(const LocalTime& time) {
    std::string out;
    AppendLocalTime(out, time, ' ');
    return out;
}

std::string EventTimeText(const SwitchEvent& e) {
    std::string out;
    AppendLocalTime(out, e.time, 'T');
    const int32_t offset = e.utcOffsetMinutes;
    // The sign is written on its own because the hours can be 0: -30 minutes must give "-00:30",
    // and -30 / 60 has no sign left.
    out += offset < 0 ? '-' : '+';
    AppendNumber(out, std::abs(offset) / 60, 2);
    out += ':';
    AppendNumber(out, std::abs(offset) % 60, 2);
    return out;
}

std::string FormatEventRow(const SwitchEvent& e) {
    std::string out;
    AppendLocalTime(out, e.time, ' ');
    out += ',';
    AppendNumber(out, e.utcOffsetMinutes, 1);
    out += ',';
    AppendNumber(out, e.outlet, 1);
    out += ',';
    out += SwitchCauseName(e.cause);
    out += ',';
    out += e.askedOn ? "on" : "off";
    out += ',';
    out += ConfirmedName(e.confirmed);
    out += "\r\n";
    return out;
}

bool ParseEventRow(std::string_view line, SwitchEvent& event) {
    if (!line.empty() && line.back() == '\r') {
        line.remove_suffix(1);
    }
    std::string_view fields[6];
    size_t count = 0;
    for (size_t begin = 0;;) {
        const size_t comma = line.find(',', begin);
        // Tested before the store, since `fields` has six places. It also refuses a row that was
        // cut after its sixth field and then ended with a comma.
        if (count == 6) {
            return false;  // a field too many
        }
        fields[count++] =
            line.substr(begin, comma == std::string_view::npos ? comma : comma - begin);
        if (comma == std::string_view::npos) {
            break;
        }
        begin = comma + 1;
    }
    if (count != 6) {
        return false;
    }
    SwitchEvent e;
    int64_t offset = 0;
    int64_t outlet = 0;
    bool confirmedOn = false;
    // The heading line fails here as well, since its first field is no time; readers need no
    // special case for it.
    if (!ParseTime(fields[0], e.time) || !ParseInt(fields[1], 4, offset) ||
        offset < -kMaxOffsetMinutes || offset > kMaxOffsetMinutes ||
        !ParseInt(fields[2], 1, outlet) || outlet < 1 || outlet > kOutletCount ||
        !ParseSwitchCause(fields[3], e.cause) || !ParseState(fields[4], e.askedOn)) {
        return false;
    }
    if (fields[5] == "none") {
        e.confirmed = Confirmed::kNone;
    } else if (ParseState(fields[5], confirmedOn)) {
        e.confirmed = confirmedOn ? Confirmed::kOn : Confirmed::kOff;
    } else {
        return false;
    }
    e.utcOffsetMinutes = static_cast<int32_t>(offset);
    e.outlet = static_cast<int>(outlet);
    // Assigned last, so the caller's event is unchanged when any field is refused.
    event = e;
    return true;
}

std::vector<SwitchEvent> NewestEvents(std::string_view content, size_t limit,
                                      std::optional<int64_t> sinceUtcMs) {
    std::vector<SwitchEvent> events;
    EachLineFromTheEnd(content, [&](std::string_view line) {
        // Covers a limit of 0, where not even one line may be taken.
        if (events.size() >= limit) {
            return false;
        }
        SwitchEvent e;
        // A row older than the wanted moment is skipped and the walk goes on. Rows stand in the
        // order they were written, and a clock that was set back can put an earlier time after a
        // later one.
        if (ParseEventRow(line, e) && Wanted(e, sinceUtcMs)) {
            events.push_back(e);
        }
        return events.size() < limit;
    });
    return events;
}

EventLog::EventLog(EnergyStore& store) : m_store(store) {}

bool EventLog::Open() {
    return TryRead() && Flush();
}

bool EventLog::TryRead() {
    std::string content;
    const StoredRead read = m_store.ReadWholeLog(content);
    // m_read stays false, so the next Flush tries the read again before it appends anything.
    if (read == StoredRead::kFailed || read == StoredRead::kBusy) {
        return false;
    }
    // Without a final line feed the last line was cut, and a row appended directly would merge
    // with it.
    m_tailUnknown = !content.empty() && content.back() != '\n';
    m_read = true;
    std::string pending;
    if (m_store.ReadPending(pending) != StoredRead::kRead) {
        return true;
    }
    m_pendingWritten = true;  // removed once its rows are in
    std::string_view rest = pending;
    const std::string_view first = TakeField(rest, '\n');
    int64_t recorded = -1;
    std::string_view size = first;
    if (!size.empty() && size.back() == '\r') {
        size.remove_suffix(1);
    }
    // The size ties the pending rows to one state of the log. If the file says log-size=500 and
    // the log has 500 bytes, the rows are still missing; at 600 bytes they are not taken over.
    if (size.substr(0, sizeof kPendingSizeKey - 1) != kPendingSizeKey ||
        !ParseInt(size.substr(sizeof kPendingSizeKey - 1), 18, recorded) ||
        recorded != static_cast<int64_t>(content.size())) {
        return true;  // its rows reached the log already, or the log was changed since
    }
    std::vector<std::string> recovered;
    while (!rest.empty()) {
        const size_t feed = rest.find('\n');
        if (feed == std::string_view::npos) {
            break;  // cut short
        }
        SwitchEvent e;
        // Parsed and formatted anew, so that only valid rows with a proper line end are taken
        // over.
        if (ParseEventRow(rest.substr(0, feed), e)) {
            recovered.push_back(FormatEventRow(e));
        }
        rest.remove_prefix(feed + 1);
    }
    // They came before anything of this run.
    m_unwritten.insert(m_unwritten.begin(), recovered.begin(), recovered.end());
    return true;
}

bool EventLog::Append(const SwitchEvent& event) {
    m_unwritten.push_back(FormatEventRow(event));
    return Flush();
}

void EventLog::SavePending() {
    // The size is measured now, after any partial append, because TryRead compares it with the log
    // as the next run finds it.
    std::string text = kPendingSizeKey + std::to_string(m_store.LogSize()) + "\r\n";
    for (const std::string& row : m_unwritten) {
        text += row;
    }
    // If this write fails, the rows are still in memory and the flag keeps its value, which tells
    // whether an earlier pending file needs removing.
    if (m_store.WritePending(text)) {
        m_pendingWritten = true;
    }
}

bool EventLog::Flush() {
    if (!m_read && !TryRead()) {
        // A pending file of an earlier run may still wait for this log: it
        // is not replaced until the log has been read.
        return false;
    }
    if (m_unwritten.empty()) {
        // Reached when a pending file's rows need no writing. If the removal fails the flag stays
        // set and the next flush tries again; the result is true all the same, as no row is
        // waiting.
        if (m_pendingWritten && m_store.RemovePending()) {
            m_pendingWritten = false;
        }
        return true;
    }
    const int64_t before = m_store.LogSize();
    std::string bytes;
    // A new log gets its byte-order mark and heading in the same append as the first rows.
    if (before == 0) {
        bytes += kEnergyLogBom;
        bytes += kEventLogHeader;
    } else if (m_tailUnknown) {
        bytes += kEnergyLogCutLineEnd;
    }
    // Counts the bytes ahead of the rows, so that a partial append can be measured in whole rows
    // below.
    const size_t prefix = bytes.size();
    for (const std::string& row : m_unwritten) {
        bytes += row;
    }
    // The rows go into the log before the pending file is removed. A crash between the two leaves
    // a pending file whose size no longer matches, and TryRead drops its rows; the other order
    // could lose them.
    if (m_store.AppendLog(bytes)) {
        m_unwritten.clear();
        m_tailUnknown = false;
        if (m_pendingWritten && m_store.RemovePending()) {
            m_pendingWritten = false;
        }
        return true;
    }
    // What went in? Rows that went in whole are not written again.
    const int64_t after = m_store.LogSize();
    // The growth counts only if both sizes are usable and it is no more than what was sent. The
    // cast to unsigned comes after the comparison that rules out a negative difference.
    if (before >= 0 && after >= before && static_cast<uint64_t>(after - before) <= bytes.size()) {
        const size_t written = static_cast<size_t>(after - before);
        // When nothing went in, the tail is as it was before, so m_tailUnknown keeps its value.
        if (written > 0) {
            size_t rest = written > prefix ? written - prefix : 0;
            size_t done = 0;
            // With no prefix, rows of 40 and 42 bytes and 50 bytes written, the first row fits and
            // leaves 10; the second does not. One row is erased, and the 10 bytes left mean the
            // log now ends inside a line.
            while (done < m_unwritten.size() && rest >= m_unwritten[done].size()) {
                rest -= m_unwritten[done].size();
                ++done;
            }
            m_unwritten.erase(m_unwritten.begin(), m_unwritten.begin() + static_cast<long>(done));
            m_tailUnknown = rest > 0 || (written > 0 && written < prefix);
        }
    } else {
        // The sizes give no answer, so every row goes on waiting and the end of the log is treated
        // as possibly cut.
        m_tailUnknown = true;
    }
    // Comes after the erase, so that the file holds only the rows still missing, together with the
    // log's present size.
    SavePending();
    return false;
}

std::vector<SwitchEvent> EventLog::Newest(size_t limit, std::optional<int64_t> sinceUtcMs) {
    std::vector<SwitchEvent> events;
    // Waiting rows are newer than those in the log and are stored oldest first, hence the reverse
    // walk before the file is read.
    for (auto it = m_unwritten.rbegin(); it != m_unwritten.rend() && events.size() < limit; ++it) {
        SwitchEvent e;
        std::string_view row = *it;
        // Every waiting row was made by FormatEventRow, so these two characters are there.
        row.remove_suffix(2);  // CR LF
        if (ParseEventRow(row, e) && Wanted(e, sinceUtcMs)) {
            events.push_back(e);
        }
    }
    if (events.size() < limit) {
        std::string content;
        // If the log cannot be read now, the answer consists of the waiting rows alone.
        if (m_store.ReadWholeLog(content) == StoredRead::kRead) {
            for (const SwitchEvent& e : NewestEvents(content, limit - events.size(), sinceUtcMs)) {
                events.push_back(e);
            }
        }
    }
    return events;
}

}  // namespace mxt

// The event log: its rows, its bytes on the disk against a golden file, the
// newest first with `since`, and every way an append can fail or a run end
// without losing or doubling a row.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "automation/automation_clock.h"
#include "automation/event_log.h"
#include "energy/energy_csv.h"
#include "energy_fakes.h"
#include "settings_test_support.h"

namespace mxt {
namespace {

using testing::MemoryStore;
using testing::TempFolder;

LocalTime At(int y, int mo, int d, int h, int mi, int s) {
    LocalTime t;
    t.year = y;
    t.month = mo;
    t.day = d;
    t.hour = h;
    t.minute = mi;
    t.second = s;
    return t;
}

SwitchEvent Event(const LocalTime& t, int32_t offset, int outlet, SwitchCause cause, bool on,
                  Confirmed confirmed) {
    SwitchEvent e;
    e.time = t;
    e.utcOffsetMinutes = offset;
    e.outlet = outlet;
    e.cause = cause;
    e.askedOn = on;
    e.confirmed = confirmed;
    return e;
}

// The New York autumn night: 01:30 EDT, then 01:10 and 01:20 EST, which
// come later although their clock reads earlier.
const std::vector<SwitchEvent> kThree = {
    Event(At(2026, 11, 1, 1, 30, 0), -240, 3, SwitchCause::kSchedule, true, Confirmed::kOn),
    Event(At(2026, 11, 1, 1, 10, 0), -300, 3, SwitchCause::kTrip, false, Confirmed::kOff),
    Event(At(2026, 11, 1, 1, 20, 0), -300, 6, SwitchCause::kSessionEnd, false, Confirmed::kNone),
};

std::vector<SwitchEvent> AllOf(const std::string& content) {
    return NewestEvents(content, 100000);
}

SwitchEvent Numbered(int n) {
    return Event(At(2027, 1, 3, 9, n / 60, n % 60), 540, n % 6 + 1, SwitchCause::kMenu, n % 2 == 0,
                 Confirmed::kOn);
}

TEST(EventLogTest, RowsReadBackAsWritten) {
    for (int c = 0; c <= static_cast<int>(SwitchCause::kSessionEnd); ++c) {
        for (const Confirmed confirmed : {Confirmed::kOn, Confirmed::kOff, Confirmed::kNone}) {
            const SwitchEvent e = Event(At(2027, 12, 31, 23, 59, 59), -570, 6,
                                        static_cast<SwitchCause>(c), c % 2 == 0, confirmed);
            const std::string row = FormatEventRow(e);
            ASSERT_EQ(row.substr(row.size() - 2), "\r\n");
            SwitchEvent back;
            ASSERT_TRUE(ParseEventRow(std::string_view(row).substr(0, row.size() - 2), back))
                << row;
            EXPECT_EQ(back, e);
        }
    }
    EXPECT_EQ(FormatEventRow(kThree[0]), "2026-11-01 01:30:00,-240,3,schedule,on,on\r\n");
}

TEST(EventLogTest, LinesThatAreNotRowsAreRefused) {
    const char* const lines[] = {
        "日時,UTC差(分),コンセント,原因,指示,確認", "",
        "2027-01-03 09:00:00,540,3,menu,on",        // cut short
        "2027-01-03 09:00:00,540,3,menu,on,o",      // cut in the last field
        "2027-01-03 09:00:00,540,3,menu,on,on,",    // ended by a cut line's ","
        "2027-02-30 09:00:00,540,3,menu,on,on",     // no such day
        "2027-01-03 24:00:00,540,3,menu,on,on",     // no such hour
        "2027-01-03 09:00,540,3,menu,on,on",        // no seconds
        "2027-01-03 09:00:00,540,7,menu,on,on",     // no outlet 7
        "2027-01-03 09:00:00,540,0,menu,on,on",     // nor 0
        "2027-01-03 09:00:00,540,3,hand,on,on",     // no such cause
        "2027-01-03 09:00:00,540,3,menu,maybe,on",  // no such state
        "2027-01-03 09:00:00,5400,3,menu,on,on",    // an offset beyond a day
        "2027-01-03 09:00:00,+5x,3,menu,on,on",     // not a number
    };
    for (const char* line : lines) {
        SwitchEvent e;
        EXPECT_FALSE(ParseEventRow(line, e)) << line;
    }
    // What a spreadsheet writes when it saves the file again is read.
    SwitchEvent e;
    ASSERT_TRUE(ParseEventRow("2027/1/3 9:05:07,540,3,menu,on,on\r", e));
    EXPECT_EQ(e.time.day, 3);
    EXPECT_EQ(e.time.minute, 5);
}

TEST(EventLogTest, TheOffsetIsTheLocalClocksDistanceFromUtcToTheMinute) {
    const LocalTime tokyo = At(2027, 1, 3, 17, 51, 6);
    const int64_t utc = (mxt::DaysFromCivil(2027, 1, 3) * 86400 + 8 * 3600 + 51 * 60 + 6) * 1000;
    EXPECT_EQ(
        MakeSwitchEvent(utc, tokyo, 3, SwitchCause::kMenu, true, Confirmed::kOn).utcOffsetMinutes,
        540);
    // The two clocks read 800 ms apart.
    EXPECT_EQ(MakeSwitchEvent(utc + 800, tokyo, 3, SwitchCause::kMenu, true, Confirmed::kOn)
                  .utcOffsetMinutes,
              540);
    const LocalTime newYork = At(2027, 1, 3, 3, 51, 6);
    const SwitchEvent e =
        MakeSwitchEvent(utc, newYork, 1, SwitchCause::kTimer, false, Confirmed::kOff);
    EXPECT_EQ(e.utcOffsetMinutes, -300);
    EXPECT_EQ(e.UtcMs(), utc);
}

TEST(EventLogTest, ThreeEventsGiveTheGoldenFileAndReadBackNewestFirst) {
    TempFolder folder;
    const std::string path = EventLogPathFor(folder.File("MXT52.ini"));
    EXPECT_EQ(EventLogPathFor("C:\\Tools\\MXT52.ini"), "C:\\Tools\\MXT52-events.csv");
    {
        auto store = MakeFileEnergyStore(path);
        EventLog log(*store);
        ASSERT_TRUE(log.Open());
        for (const SwitchEvent& e : kThree) {
            ASSERT_TRUE(log.Append(e));
        }
    }
    const std::string golden =
        testing::ReadBytes(std::string(MXT_AUTOMATION_GOLDEN_DIR) + "/three_events.csv");
    ASSERT_FALSE(golden.empty());
    EXPECT_EQ(testing::ReadBytes(path), golden);
    EXPECT_FALSE(testing::Exists(EnergyPendingPathFor(path)));

    const std::vector<SwitchEvent> newest = NewestEvents(golden, 10);
    EXPECT_EQ(newest, (std::vector<SwitchEvent>{kThree[2], kThree[1], kThree[0]}));
    EXPECT_EQ(NewestEvents(golden, 1), std::vector<SwitchEvent>{kThree[2]});
    // Since 01:05 EST: the two of EST, not 01:30 EDT, which came before.
    const int64_t since =
        Event(At(2026, 11, 1, 1, 5, 0), -300, 1, SwitchCause::kMenu, true, Confirmed::kOn).UtcMs();
    EXPECT_EQ(NewestEvents(golden, 10, since), (std::vector<SwitchEvent>{kThree[2], kThree[1]}));
    // A last line without its end is not read.
    EXPECT_EQ(NewestEvents(golden.substr(0, golden.size() - 1), 10),
              (std::vector<SwitchEvent>{kThree[1], kThree[0]}));
}

TEST(EventLogTest, ALogThatCannotTakeRowsNowGetsThemLaterInOrder) {
    MemoryStore store;
    EventLog log(store);
    ASSERT_TRUE(log.Open());
    ASSERT_TRUE(log.Append(Numbered(0)));
    store.failAppend = true;  // Excel holds the file
    EXPECT_FALSE(log.Append(Numbered(1)));
    EXPECT_FALSE(log.Append(Numbered(2)));
    EXPECT_TRUE(store.pendingExists);
    // The window shows them meanwhile, newest first.
    EXPECT_EQ(log.Newest(10), (std::vector<SwitchEvent>{Numbered(2), Numbered(1), Numbered(0)}));
    store.failAppend = false;
    EXPECT_TRUE(log.Append(Numbered(3)));
    EXPECT_EQ(AllOf(store.log),
              (std::vector<SwitchEvent>{Numbered(3), Numbered(2), Numbered(1), Numbered(0)}));
    EXPECT_FALSE(store.pendingExists);
}

TEST(EventLogTest, AnAppendThatFailsPartWayIsNeitherLostNorDoubled) {
    const size_t row = FormatEventRow(Numbered(1)).size();
    // The failing append of two rows leaves: nothing, part of the first, the
    // first whole, the first and part of the second, all but the last byte.
    for (const size_t left : {size_t{0}, size_t{5}, row, row + 7, 2 * row - 1}) {
        SCOPED_TRACE("bytes left " + std::to_string(left));
        MemoryStore store;
        EventLog log(store);
        ASSERT_TRUE(log.Open());
        ASSERT_TRUE(log.Append(Numbered(0)));
        store.failAppend = true;
        EXPECT_FALSE(log.Append(Numbered(1)));  // nothing went in
        store.partialAppendBytes = left;        // rows 1 and 2 go out together
        EXPECT_FALSE(log.Append(Numbered(2)));
        store.failAppend = false;
        EXPECT_TRUE(log.Flush());
        EXPECT_EQ(AllOf(store.log),
                  (std::vector<SwitchEvent>{Numbered(2), Numbered(1), Numbered(0)}));
    }
}

TEST(EventLogTest, ALogCutShortByACrashIsClosedBeforeTheNextRow) {
    MemoryStore store;
    const std::string whole = std::string(kEnergyLogBom) + kEventLogHeader +
                              FormatEventRow(Numbered(0)) + FormatEventRow(Numbered(1));
    store.log = whole.substr(0, whole.size() - 9);  // the crash cut the last row
    store.logExists = true;
    EventLog log(store);
    ASSERT_TRUE(log.Open());
    ASSERT_TRUE(log.Append(Numbered(2)));
    EXPECT_EQ(AllOf(store.log), (std::vector<SwitchEvent>{Numbered(2), Numbered(0)}));
}

TEST(EventLogTest, APendingFileOfAnEarlierRunGoesInOnceOnly) {
    // Run 1 could not write its last two rows: they are in the pending file.
    MemoryStore store;
    {
        EventLog log(store);
        ASSERT_TRUE(log.Open());
        ASSERT_TRUE(log.Append(Numbered(0)));
        store.failAppend = true;
        log.Append(Numbered(1));
        log.Append(Numbered(2));
    }
    store.failAppend = false;
    const std::string pending = store.pending;
    const std::string before = store.log;
    {
        // Run 2 starts: they go in first, then its own.
        EventLog log(store);
        ASSERT_TRUE(log.Open());
        ASSERT_TRUE(log.Append(Numbered(3)));
        EXPECT_EQ(AllOf(store.log),
                  (std::vector<SwitchEvent>{Numbered(3), Numbered(2), Numbered(1), Numbered(0)}));
        EXPECT_FALSE(store.pendingExists);
    }
    // The crash came after the rows went in but before the pending file
    // went: the log's size tells, and they are not written again.
    store.log = before + FormatEventRow(Numbered(1)) + FormatEventRow(Numbered(2));
    store.pending = pending;
    store.pendingExists = true;
    EventLog log(store);
    ASSERT_TRUE(log.Open());
    EXPECT_EQ(AllOf(store.log), (std::vector<SwitchEvent>{Numbered(2), Numbered(1), Numbered(0)}));
    EXPECT_FALSE(store.pendingExists);
}

TEST(EventLogTest, ALogThatCannotBeReadIsNotWrittenNorItsPendingFileReplaced) {
    MemoryStore store;
    store.log = std::string(kEnergyLogBom) + kEventLogHeader;
    store.logExists = true;
    store.pending =
        "log-size=" + std::to_string(store.log.size()) + "\r\n" + FormatEventRow(Numbered(0));
    store.pendingExists = true;
    store.failLogRead = true;
    EventLog log(store);
    EXPECT_FALSE(log.Open());
    EXPECT_FALSE(log.Append(Numbered(1)));
    EXPECT_EQ(store.log, std::string(kEnergyLogBom) + kEventLogHeader);
    EXPECT_EQ(store.pendingWrites, 0);
    store.failLogRead = false;
    EXPECT_TRUE(log.Append(Numbered(2)));
    EXPECT_EQ(AllOf(store.log), (std::vector<SwitchEvent>{Numbered(2), Numbered(1), Numbered(0)}));
}

}  // namespace
}  // namespace mxt

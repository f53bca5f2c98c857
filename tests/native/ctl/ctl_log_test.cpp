// mxt52ctl log on an event log file: newest first, --since in the machine's
// local time, --limit, --json, and the mistakes it refuses.
#include <gtest/gtest.h>

#include <cstdlib>
#include <ctime>
#include <nlohmann/json.hpp>

#include "ctl_exit.h"
#include "ctl_log.h"
#include "energy/energy_csv.h"
#include "settings_test_support.h"

namespace mxt::ctl {
namespace {

// The machine's zone for one test.
class Zone {
public:
    // The old value is copied into a string before setenv, because the pointer from getenv may no
    // longer hold it afterwards. Without tzset the C library could go on using the zone it read
    // earlier.
    explicit Zone(const char* zone) {
        if (const char* old = std::getenv("TZ")) {
            m_old = old;
            m_had = true;
        }
        setenv("TZ", zone, 1);
        tzset();
    }
    // An unset TZ and an empty one mean different things, so the variable is removed again when
    // there was none, and set back when there was one, even an empty one.
    ~Zone() {
        if (m_had) {
            setenv("TZ", m_old.c_str(), 1);
        } else {
            unsetenv("TZ");
        }
        tzset();
    }

private:
    std::string m_old;
    bool m_had = false;
};

// New York's autumn night: 01:30 EDT, then 01:10 and 01:20 EST.
const char kRows[] =
    "2026-11-01 01:30:00,-240,3,schedule,on,on\r\n"
    "2026-11-01 01:10:00,-300,3,trip,off,off\r\n"
    "2026-11-01 01:20:00,-300,6,session-end,off,none\r\n";

class CtlLogTest : public ::testing::Test {
protected:
    // Writes the three rows, oldest event first, behind the prefix and header line that a log file
    // starts with. Each test then changes just the options it is about.
    void SetUp() override {
        m_options.path = m_folder.File("MXT52-events.csv");
        testing::WriteBytes(m_options.path, std::string(kEnergyLogBom) + kEventLogHeader + kRows);
    }
    testing::TempFolder m_folder;
    LogOptions m_options;
    // As a member, the zone is in force from before SetUp until the fixture is destroyed, so it
    // covers the whole test body and is put back even when an ASSERT ends the test early.
    Zone m_zone{"America/New_York"};
};

TEST_F(CtlLogTest, JsonNewestFirstWithTheOffsetOfEachEvent) {
    m_options.json = true;
    std::string out;
    std::string error;
    ASSERT_EQ(RunLog(m_options, out, error), kExitOk) << error;
    const nlohmann::json events = nlohmann::json::parse(out);
    // The order follows the instants, not the clock times: 01:20 at -05:00 is 06:20 UTC, while
    // 01:30 at -04:00 is 05:30 UTC. Sorting the local times as text would put the 01:30 event
    // first, although it is the oldest.
    ASSERT_EQ(events.size(), 3u);
    // Compared as a whole object, so an added, missing or renamed key fails here too.
    EXPECT_EQ(events[0], nlohmann::json({{"time", "2026-11-01T01:20:00-05:00"},
                                         {"outlet", 6},
                                         {"cause", "session-end"},
                                         {"asked", "off"},
                                         {"confirmed", "none"}}));
    EXPECT_EQ(events[1]["cause"], "trip");
    EXPECT_EQ(events[2]["time"], "2026-11-01T01:30:00-04:00");
}

TEST_F(CtlLogTest, SinceAndLimit) {
    struct Case {
        // An empty since sets no lower bound. A date alone starts at its midnight, so 2026-11-01
        // takes in the three events and 2026-11-02 none, which is still a success with empty
        // output.
        const char* since;
        // The limit counts from the newest event: with 2, the 01:30 EDT row is dropped although it
        // is later than the since time 00:59:59.
        int limit;
        std::string expect;
    };
    const Case cases[] = {
        {"", 300,
         "2026-11-01 01:20:00  6  session-end  off  confirmed none\n"
         "2026-11-01 01:10:00  3  trip  off  confirmed off\n"
         "2026-11-01 01:30:00  3  schedule  on  confirmed on\n"},
        {"", 1, "2026-11-01 01:20:00  6  session-end  off  confirmed none\n"},
        {"2026-11-01", 300,
         "2026-11-01 01:20:00  6  session-end  off  confirmed none\n"
         "2026-11-01 01:10:00  3  trip  off  confirmed off\n"
         "2026-11-01 01:30:00  3  schedule  on  confirmed on\n"},
        {"2026-11-02", 300, ""},
        // 02:00 is after both 01:00 hours of that night.
        {"2026-11-01 02:00", 300, ""},
        {"2026-11-01T00:59:59", 2,
         "2026-11-01 01:20:00  6  session-end  off  confirmed none\n"
         "2026-11-01 01:10:00  3  trip  off  confirmed off\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.since) + " limit " + std::to_string(c.limit));
        m_options.since = c.since;
        m_options.limit = c.limit;
        std::string out;
        std::string error;
        ASSERT_EQ(RunLog(m_options, out, error), kExitOk) << error;
        EXPECT_EQ(out, c.expect);
    }
}

TEST_F(CtlLogTest, Refusals) {
    // Each text fails for another reason: a word, month 13, February 30, hour 25, an hour without
    // minutes, and text after a complete time. The message has to quote what was typed.
    for (const char* since : {"yesterday", "2026-13-01", "2026-02-30", "2026-11-01 25:00",
                              "2026-11-01 01", "2026-11-01 01:00 x"}) {
        SCOPED_TRACE(since);
        m_options.since = since;
        std::string out;
        std::string error;
        EXPECT_EQ(RunLog(m_options, out, error), kExitUsage);
        EXPECT_NE(error.find(since), std::string::npos);
        EXPECT_TRUE(out.empty());
    }
    // With since cleared, the missing file is what remains to fail on, and it gives the failure
    // code rather than the usage code.
    m_options.since.clear();
    m_options.path = m_folder.File("none.csv");
    std::string out;
    std::string error;
    EXPECT_EQ(RunLog(m_options, out, error), kExitFailure);
    EXPECT_NE(error.find("none.csv"), std::string::npos);
}

// Without --log: the bridge's event log in its state folder.
TEST_F(CtlLogTest, WithoutALogFileReadsTheBridgesBesideItsEnergyLog) {
    testing::TempFolder state;
    testing::WriteBytes(state.File("mxt52-mqtt-events.csv"),
                        std::string(kEnergyLogBom) + kEventLogHeader + kRows);
    const char* old = std::getenv("STATE_DIRECTORY");
    // A copy, for the same reason as in Zone: the setenv below may change what the pointer refers
    // to.
    const std::string kept = old != nullptr ? old : "";
    setenv("STATE_DIRECTORY", state.Path().c_str(), 1);
    m_options.path.clear();
    m_options.json = true;
    std::string out;
    std::string error;
    // The result is kept and checked after the environment is restored, because a failing ASSERT
    // returns at once and would leave STATE_DIRECTORY pointing at this test's folder for later
    // tests.
    const int code = RunLog(m_options, out, error);
    if (old != nullptr) {
        setenv("STATE_DIRECTORY", kept.c_str(), 1);
    } else {
        unsetenv("STATE_DIRECTORY");
    }
    ASSERT_EQ(code, kExitOk) << error;
    const nlohmann::json events = nlohmann::json::parse(out);
    ASSERT_EQ(events.size(), 3u);
    EXPECT_EQ(events[0]["cause"], "session-end");
}

}  // namespace
}  // namespace mxt::ctl

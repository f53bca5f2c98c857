// The simulator's own rules: what it answers, its faults and its log format.
// The serial scenarios exercise it end to end; these pin down the replies
// other engineers' tests rely on.
#include <gtest/gtest.h>

#include "sim_device.h"
#include "sim_log_format.h"

namespace mxt::sim {
namespace {

// Drives SimDevice through its two text interfaces, and the log format through a write and a read
// back. Control sets faults, loads and outlets; Respond answers a protocol line from that state
// with the bytes, a delay and a hangup flag. State carries over between calls on one device, so
// the order of commands matters within a test.
TEST(SimDevice, Replies) {
    const struct {
        const char* faults;
        // SC takes a hex mask with outlet 1 in the lowest bit: SC04 turns on outlet 3, SC3F all
        // six, and SC40 is refused because it reaches past them.
        std::vector<std::string> lines;  // sent in order; the last one's reply is checked
        std::string reply;
        int delayMs;
    } cases[] = {
        {"none", {"WHO?"}, "MXT-52 SIMULATOR\n", 0},
        {"none", {"EON"}, "", 0},
        {"none", {"SC05"}, "SC05\tOK\n", 0},
        {"none", {"sc05"}, "ERR\n", 0},
        {"none", {"SC40"}, "ERR\n", 0},  // no outlet 7 or 8
        {"none", {"SC3F", "RC6"}, "FF\n", 0},
        {"none", {"SC3F", "SC00", "RC6"}, "00\n", 0},
        {"none", {"SC04", "RC3"}, "66\n", 0},
        {"none", {"RC7"}, "ERR\n", 0},
        {"none", {"WHO?\r"}, "MXT-52 SIMULATOR\n", 0},
        {"wrong-echo", {"SC0F"}, "SC00\tOK\n", 0},
        {"lower-ok", {"SC01"}, "SC01\tok\n", 0},
        {"lower-hex,crlf", {"SC3F", "RC6"}, "ff\r\n", 0},
        {"no-newline", {"RC1"}, "00", 0},
        {"slow", {"RC1"}, "00\n", 1500},
        {"silent", {"WHO?"}, "", 0},
        {"wrong-id", {"WHO?"}, "mxt-52 simulator\n", 0},
        {"long", {"RC1"}, "00" + std::string(1998, 'X') + "\n", 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.faults) + ": " + c.lines.back());
        SimDevice device;
        ASSERT_EQ(device.Control(std::string("fault ") + c.faults).rfind("ok", 0), 0u);
        Response r;
        for (const std::string& line : c.lines) {
            r = device.Respond(line);
        }
        EXPECT_EQ(r.bytes, c.reply);
        EXPECT_EQ(r.delayMs, c.delayMs);
        EXPECT_FALSE(r.hangup);
    }
}

TEST(SimDevice, HangupActsOnceAndCannedRepliesQueue) {
    SimDevice device;
    ASSERT_EQ(device.Control("fault hangup,crlf"), "ok crlf,hangup");
    EXPECT_TRUE(device.Respond("RC1").hangup);
    // The hangup fault clears itself once used, while crlf stays active.
    EXPECT_EQ(device.Control("fault"), "ok crlf");
    ASSERT_EQ(device.Control("next abc\\r\\n"), "ok");
    ASSERT_EQ(device.Control("next \\x00Z"), "ok");
    EXPECT_EQ(device.Respond("RC1").bytes, "abc\r\n");
    // A canned reply replaces whatever the command would have answered, even the silence of EON.
    // The explicit length keeps the leading zero byte, at which a C string would end.
    EXPECT_EQ(device.Respond("EON").bytes, std::string("\0Z", 2));
    EXPECT_EQ(device.Respond("RC1").bytes, "00\r\n");
}

// A late reply is late once, whatever the line; a line without a reply
// leaves it for the next one that has one.
TEST(SimDevice, LateRepliesActOnceEachOnTopOfSlow) {
    SimDevice device;
    ASSERT_EQ(device.Control("late 900"), "ok");
    ASSERT_EQ(device.Control("late 3000"), "ok");
    EXPECT_EQ(device.Control("late -5"), "error usage: late MS");
    EXPECT_EQ(device.Respond("EON").delayMs, 0);
    EXPECT_EQ(device.Respond("RC1").delayMs, 900);
    ASSERT_EQ(device.Control("fault slow"), "ok slow");
    ASSERT_EQ(device.Control("delay 100"), "ok");
    EXPECT_EQ(device.Respond("WHO?").delayMs, 3100);
    EXPECT_EQ(device.Respond("WHO?").delayMs, 100);
}

TEST(SimDevice, ControlCommands) {
    SimDevice device;
    const struct {
        const char* command;
        const char* reply;
    } cases[] = {
        {"load 3 128", "ok"},
        {"load 3 0x80", "ok"},
        {"load 7 1", "error usage: load OUTLET(1-6) VALUE(0-255)"},
        {"load 3 256", "error usage: load OUTLET(1-6) VALUE(0-255)"},
        {"load 3", "error usage: load OUTLET(1-6) VALUE(0-255)"},
        {"outlet 3 on", "ok"},
        {"outlet 0 on", "error usage: outlet OUTLET(1-6) on|off"},
        {"fault slow,noise", "ok noise,slow"},
        {"fault none", "ok none"},
        {"delay 20", "ok"},
        {"delay -1", "error usage: delay NUMBER"},
        {"next \\q", "error usage: next ESCAPED-BYTES (e.g. next 80\\n)"},
        {"bogus", "error unknown command bogus (try help)"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(device.Control(c.command), c.reply) << c.command;
    }
    // One unknown name rejects the whole list: the state below still has faults=none, though
    // silent came first.
    EXPECT_EQ(device.Control("fault silent bogus").rfind("error unknown fault bogus", 0), 0u);
    // Refused commands leave no trace: delay is still 20 after the attempt at -1, and load 3 still
    // 128 after the attempt at 256.
    EXPECT_EQ(device.Control("state"),
              "ok outlets=001000 loads=25,51,128,128,204,255 "
              "faults=none delay=20 eon=0");
    EXPECT_EQ(device.Respond("RC3").bytes, "80\n");
}

TEST(SimLog, RecordsRoundTrip) {
    // The length 10 takes in the literal's own terminator, so that line has a zero byte at both
    // ends.
    const std::string lines[] = {"RC1", "", "a\\b", std::string("\0\x01\t\r\n\x7F\xFF ~", 10),
                                 "SC05\tOK"};
    for (const std::string& line : lines) {
        const std::string record = FormatLogRecord(81234.5678, line);
        EXPECT_EQ(record.find('\n'), std::string::npos);
        double ms = 0;
        std::string parsed;
        ASSERT_TRUE(ParseLogRecord(record, ms, parsed)) << record;
        EXPECT_EQ(parsed, line);
        // Times are written with three decimals, so 81234.5678 comes back as 81234.568; the
        // tolerance is half of the last digit.
        EXPECT_NEAR(ms, 81234.568, 0.0005);
    }
    EXPECT_EQ(FormatLogRecord(12.0, "RC1\t\x01"), "12.000 RC1\\t\\x01");
}

TEST(SimLog, MalformedRecordsAreRejected) {
    double ms = 0;
    std::string line;
    // The last four fail in the line, not the time: a lone backslash, one hex digit instead of
    // two, non-hex digits and an unknown escape.
    for (const char* bad :
         {"", "RC1", "12x RC1", " RC1", "12.0 a\\", "12.0 \\x4", "12.0 \\xZZ", "12.0 \\q"}) {
        EXPECT_FALSE(ParseLogRecord(bad, ms, line)) << bad;
    }
}

}  // namespace
}  // namespace mxt::sim

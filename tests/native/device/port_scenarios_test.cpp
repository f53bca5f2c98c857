// The serial line and the protocol against the simulator, through whichever
// backend the test program's rig provides. What is checked is what the
// device sees (the simulator's log) and what the program gets back.
#include <gtest/gtest.h>

#include <random>

#include "common/tick_clock.h"
#include "device/comm_port.h"
#include "device/protocol.h"
#include "port_rig.h"
#include "sim_log_format.h"

namespace mxt::testing {
namespace {

// Time-outs are checked from below exactly and from above with this much
// room: other builds share the two cores, and Wine adds its own delays.
constexpr int kSlackMs = 1500;

class PortScenario : public ::testing::Test {
protected:
    void SetUp() override { m_rig = MakePortRig(); }

    ::testing::AssertionResult StartAndOpen(const std::vector<std::string>& simArgs = {}) {
        std::string error;
        if (!m_rig->Start(simArgs, error)) {
            return ::testing::AssertionFailure() << "simulator: " << error;
        }
        if (!Port().Open(m_rig->PortNumber())) {
            return ::testing::AssertionFailure() << "Open failed on the simulator's port";
        }
        return ::testing::AssertionSuccess();
    }
    ::testing::AssertionResult Sim(const std::string& command) {
        if (!m_rig->Sim().Ok(command)) {
            return ::testing::AssertionFailure() << m_rig->Sim().Error();
        }
        return ::testing::AssertionSuccess();
    }
    // The reply to the next command, exactly these bytes.
    ::testing::AssertionResult NextReply(const std::string& bytes) {
        return Sim("next " + sim::EscapeBytes(bytes));
    }
    // Lines the simulator received, once at least `count` are there.
    std::vector<std::string> Received(size_t count) {
        EXPECT_TRUE(m_rig->Sim().WaitForLines(count, 5000)) << "fewer than " << count << " lines";
        return m_rig->Sim().ReceivedLines();
    }

    PortDriver& Port() { return m_rig->Port(); }

    std::unique_ptr<PortRig> m_rig;
};

struct FramingCase {
    const char* name;
    std::string reply;  // bytes the device sends
    int size;
    int rc;
    std::string text;
};

TEST_F(PortScenario, ReadLineFraming) {
    ASSERT_TRUE(StartAndOpen());
    const FramingCase cases[] = {
        {"plain", "80\n", 1024, kCommDone, "80"},
        {"newline alone", "\n", 1024, kCommNoReply, ""},
        {"carriage return is a character", "abc\r\n", 1024, kCommDone, "abc\r"},
        {"zero byte first", std::string("\0AB\n", 4), 1024, kCommNoReply, ""},
        {"zero byte later", std::string("A\0B\n", 4), 1024, kCommDone, std::string("A\0B", 3)},
        {"bytes above 127", "\xFF\x80\n", 1024, kCommDone, "\xFF\x80"},
        {"cut at size - 1", "0123456789\n", 8, kCommDone, "0123456"},
        {"exactly size - 1", "0123456\n", 8, kCommDone, "0123456"},
        {"1023 of 1500", std::string(1500, 'Q') + "\n", 1024, kCommDone, std::string(1023, 'Q')},
        {"room for nothing", "80\n", 1, kCommNoReply, ""},
    };
    for (const FramingCase& c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_TRUE(NextReply(c.reply));
        ASSERT_EQ(Port().Write("RC1\n"), kCommDone);
        // A generous time-out: these lines all complete long before it.
        const LineResult r = Port().ReadLine(4000, c.size);
        EXPECT_EQ(r.rc, c.rc);
        if (c.rc == kCommDone) {
            EXPECT_EQ(r.length, static_cast<int>(c.text.size()));
            EXPECT_EQ(r.text, c.text);
        } else {
            EXPECT_EQ(r.length, 0);
        }
        EXPECT_LT(r.elapsedMs, 3000) << "waited for the time-out instead of ending at the line";
    }
}

TEST_F(PortScenario, LineWithoutNewlineTimesOut) {
    ASSERT_TRUE(StartAndOpen());
    ASSERT_TRUE(NextReply("abc"));
    ASSERT_EQ(Port().Write("RC1\n"), kCommDone);
    const LineResult r = Port().ReadLine(300, 1024);
    EXPECT_EQ(r.rc, kCommNoReply);
    EXPECT_EQ(r.length, 0);
    EXPECT_GE(r.elapsedMs, 299);
    EXPECT_LT(r.elapsedMs, 300 + kSlackMs);
}

TEST_F(PortScenario, OverlongLineRestStaysUntilNextWrite) {
    ASSERT_TRUE(StartAndOpen());
    ASSERT_TRUE(NextReply("0123456789ABCDEF\n"));
    ASSERT_EQ(Port().Write("RC1\n"), kCommDone);
    LineResult r = Port().ReadLine(2000, 8);
    EXPECT_EQ(r.rc, kCommDone);
    EXPECT_EQ(r.text, "0123456");
    // Without a Write in between, the rest is still there ...
    r = Port().ReadLine(2000, 8);
    EXPECT_EQ(r.rc, kCommDone);
    EXPECT_EQ(r.text, "789ABCD");
    // ... and the next Write throws the remaining "EF" away.
    ASSERT_TRUE(NextReply("5A\n"));
    ASSERT_EQ(Port().Write("RC2\n"), kCommDone);
    r = Port().ReadLine(2000, 1024);
    EXPECT_EQ(r.rc, kCommDone);
    EXPECT_EQ(r.text, "5A");
}

TEST_F(PortScenario, BytesBetweenCommandsAreNeverSeen) {
    ASSERT_TRUE(StartAndOpen({"--load", "2=18"}));
    ASSERT_TRUE(Sim("outlet 2 on"));
    // Unasked bytes do reach the port: read without a Write, they are there.
    ASSERT_TRUE(Sim("send 77\\n"));
    Port().Pause(200);
    LineResult r = Port().ReadLine(2000, 1024);
    ASSERT_EQ(r.rc, kCommDone);
    ASSERT_EQ(r.text, "77");
    // After a Write they are gone: the reply is the device's answer.
    ASSERT_TRUE(Sim("send 77\\n66\\n"));
    Port().Pause(200);
    ASSERT_EQ(Port().Write("RC2\n"), kCommDone);
    r = Port().ReadLine(2000, 1024);
    EXPECT_EQ(r.rc, kCommDone);
    EXPECT_EQ(r.text, "12");
}

TEST_F(PortScenario, NoiseAfterRepliesDoesNotReachTheNextExchange) {
    ASSERT_TRUE(StartAndOpen({"--fault", "noise", "--noise", "5A", "--noise-delay", "20"}));
    ASSERT_TRUE(Sim("outlet 4 on"));
    ASSERT_TRUE(Sim("load 4 0x33"));
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(Port().Level(4), 0x33);
        Port().Pause(150);  // the noise line comes in here
    }
}

TEST_F(PortScenario, CommandsOnTheWireAreExact) {
    ASSERT_TRUE(StartAndOpen());
    EXPECT_EQ(Port().Identify(), 1);
    EXPECT_EQ(Port().SetOutlets({1, 0, 1, 0, 0, 0}), SetAccepted);
    EXPECT_EQ(Port().Level(3), 102);
    EXPECT_EQ(Port().Level(6), 0);
    const std::vector<std::string> expected = {"WHO?", "EON", "SC05", "RC3", "RC6"};
    EXPECT_EQ(Received(expected.size()), expected);
}

TEST_F(PortScenario, OutletMaskDigits) {
    ASSERT_TRUE(StartAndOpen());
    const struct {
        std::array<int32_t, 6> states;
        const char* line;
        const char* outlets;  // as the device now has them, outlets 1..6
    } cases[] = {
        {{0, 0, 0, 0, 0, 0}, "SC00", "000000"}, {{0, 0, 0, 1, 0, 0}, "SC08", "000100"},
        {{1, 1, 1, 1, 0, 0}, "SC0F", "111100"}, {{0, 0, 0, 0, 0, 1}, "SC20", "000001"},
        {{1, 0, 1, 0, 0, 0}, "SC05", "101000"}, {{0, 0, 0, 0, 1, 1}, "SC30", "000011"},
        {{1, 1, 1, 1, 1, 1}, "SC3F", "111111"}, {{-1, 0, 7, 0, 256, 0}, "SC15", "101010"},
    };
    size_t lines = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.line);
        EXPECT_EQ(Port().SetOutlets(c.states), SetAccepted);
        const std::vector<std::string> received = Received(++lines);
        ASSERT_EQ(received.size(), lines);
        EXPECT_EQ(received.back(), c.line);
        const std::string state = m_rig->Sim().Command("state");
        EXPECT_NE(state.find(std::string("outlets=") + c.outlets), std::string::npos) << state;
    }
}

TEST_F(PortScenario, OutletReplyChecks) {
    ASSERT_TRUE(StartAndOpen());
    const struct {
        const char* name;
        const char* fault;
        std::string reply;  // canned reply, or empty for the device's own
        int outcome;
    } cases[] = {
        {"echo, TAB, OK", "none", "", SetAccepted},
        {"lower-case ok", "lower-ok", "", SetWrongReply},
        {"other digits", "wrong-echo", "", SetWrongReply},
        {"space for TAB", "none", "SC05 OK\n", SetWrongReply},
        {"other status", "none", "SC05\tNG\n", SetWrongReply},
        {"six characters", "none", "SC05\tO\n", SetNoReply},
        {"eight characters", "none", "SC05\tOKK\n", SetNoReply},
        {"carriage return", "crlf", "", SetNoReply},
        {"empty line", "none", "\n", SetNoReply},
        {"silent", "silent", "", SetNoReply},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_TRUE(Sim(std::string("fault ") + c.fault));
        if (!c.reply.empty()) {
            ASSERT_TRUE(NextReply(c.reply));
        }
        EXPECT_EQ(Port().SetOutlets({1, 0, 1, 0, 0, 0}), c.outcome);
    }
}

TEST_F(PortScenario, SilentDeviceCostsTheFullTimeOut) {
    ASSERT_TRUE(StartAndOpen({"--fault", "silent"}));
    const LineResult r = (Port().Write("RC1\n"), Port().ReadLine(500, 1024));
    EXPECT_EQ(r.rc, kCommNoReply);
    EXPECT_GE(r.elapsedMs, 499);
    EXPECT_LT(r.elapsedMs, 500 + kSlackMs);
}

// On a PC whose timer ticks only every 15.6 ms (a stock Windows timer): a
// time-out still lasts its full length, and a reply that comes while it runs
// is still taken as it arrives.
TEST_F(PortScenario, TimeOutsAndLateRepliesWithCoarseTimers) {
    ASSERT_TRUE(StartAndOpen({"--delay", "120"}));
    Port().SetWaitGranularity(kStockWindowsTimerUs);
    const struct {
        const char* fault;
        int timeoutMs;
        int rc;
        std::string text;
        int atLeastMs;
    } cases[] = {
        {"silent", 300, kCommNoReply, "", 299},
        {"slow", 1000, kCommDone, "00", 100},  // the reply is 120 ms late
        {"no-newline", 250, kCommNoReply, "", 249},
        {"none", 400, kCommDone, "00", 0},
        {"slow", 60, kCommNoReply, "", 59},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.fault) + ", time-out " + std::to_string(c.timeoutMs));
        ASSERT_TRUE(Sim(std::string("fault ") + c.fault));
        ASSERT_EQ(Port().Write("RC1\n"), kCommDone);
        const LineResult r = Port().ReadLine(c.timeoutMs, 1024);
        EXPECT_EQ(r.rc, c.rc);
        EXPECT_EQ(r.text, c.text);
        EXPECT_GE(r.elapsedMs, c.atLeastMs);
        EXPECT_LT(r.elapsedMs, c.timeoutMs + kSlackMs);
    }
}

TEST_F(PortScenario, LevelReplies) {
    ASSERT_TRUE(StartAndOpen());
    const struct {
        std::string reply;
        int32_t level;  // -1: ReadOutletLevel fails
    } cases[] = {
        {"FF\n", 255},  {"ff\n", 255}, {"80\n", 128}, {"01\n", 1},  {"00\n", 0},
        {"aB\n", 171},  {"Z9\n", -1},  {"9Z\n", -1},  {"8\n", -1},  {"800\n", -1},
        {"80\r\n", -1}, {"\n", -1},    {"", -1},      {"  \n", -1}, {"\xC0\xC1\n", -1},
        {"-1\n", -1},   {"OK\n", -1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(sim::EscapeBytes(c.reply));
        if (c.reply.empty()) {
            ASSERT_TRUE(Sim("fault silent"));
        } else {
            ASSERT_TRUE(NextReply(c.reply));
        }
        EXPECT_EQ(Port().Level(1), c.level);
        ASSERT_TRUE(Sim("fault none"));
    }
}

TEST_F(PortScenario, LevelsFromTheDeviceLoads) {
    ASSERT_TRUE(StartAndOpen({"--load", "3=128", "--load", "5=255", "--outlets", "001010"}));
    EXPECT_EQ(Port().Level(3), 128);
    EXPECT_EQ(Port().Level(5), 255);
    EXPECT_EQ(Port().Level(4), 0);  // off
    ASSERT_TRUE(Sim("fault lower-hex"));
    EXPECT_EQ(Port().Level(5), 255);
    ASSERT_TRUE(Sim("fault long"));
    EXPECT_EQ(Port().Level(3), -1);
}

TEST_F(PortScenario, IdentifyReplies) {
    const struct {
        const char* identity;
        const char* fault;
        int result;
    } cases[] = {
        {"MXT-52", "none", 1},     {"MXT-52 SIMULATOR", "none", 1}, {"MXT-52", "crlf", 1},
        {"MXT-5", "none", 0},      {"mxt-52", "none", 0},           {"XMXT-52", "none", 0},
        {"MXT-52", "wrong-id", 0}, {"MXT-52", "silent", 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.identity) + " / " + c.fault);
        ASSERT_TRUE(StartAndOpen({"--identity", c.identity, "--fault", c.fault}));
        EXPECT_EQ(Port().Identify(), c.result);
        // "EON" follows a success and only a success. A Write after it makes
        // sure the simulator has seen everything sent before.
        Port().Write("RC1\n");
        const std::vector<std::string> lines = Received(c.result == 1 ? 3 : 2);
        const std::vector<std::string> expected =
            c.result == 1 ? std::vector<std::string>{"WHO?", "EON", "RC1"}
                          : std::vector<std::string>{"WHO?", "RC1"};
        EXPECT_EQ(lines, expected);
        Port().Close();
    }
}

TEST_F(PortScenario, IdentifyWaitsAtMostItsTimeOut) {
    ASSERT_TRUE(StartAndOpen({"--fault", "slow", "--delay", "1600"}));
    EXPECT_EQ(Port().Identify(), 0);  // the answer comes after 1000 ms: too late
}

TEST_F(PortScenario, ClosedPortResults) {
    ASSERT_TRUE(StartAndOpen());
    Port().Close();
    Port().Close();  // harmless
    EXPECT_EQ(Port().SetLines(1, 1), 0);
    EXPECT_EQ(Port().Write("RC1\n"), kCommNoReply);
    const LineResult r = Port().ReadLine(300, 1024);
    EXPECT_EQ(r.rc, kCommNoReply);
    EXPECT_EQ(r.length, 0);
    EXPECT_GE(r.elapsedMs, 299) << "a closed port still waits out its time-out";
    EXPECT_LT(r.elapsedMs, 300 + kSlackMs);
    EXPECT_EQ(Port().Identify(), 0);
    EXPECT_EQ(Port().SetOutlets({1, 1, 1, 1, 1, 1}), SetNoReply);
    EXPECT_EQ(Port().Level(1), -1);
    // Nothing of that reached the device.
    Port().Pause(100);
    EXPECT_TRUE(m_rig->Sim().ReceivedLines().empty());
    // And the port opens again.
    ASSERT_TRUE(Port().Open(m_rig->PortNumber()));
    EXPECT_EQ(Port().SetLines(1, 1), 1);
    EXPECT_EQ(Port().Level(1), 0);
}

TEST_F(PortScenario, OpenRejectsPortNumbersOutsideTheRange) {
    ASSERT_TRUE(StartAndOpen());
    Port().Close();
    for (const int bad : {0, 256, -1, 1000}) {
        EXPECT_FALSE(Port().Open(bad)) << bad;
        EXPECT_EQ(Port().Write("RC1\n"), kCommNoReply) << bad;
    }
}

TEST_F(PortScenario, DeviceThatHangsUpMidExchange) {
    ASSERT_TRUE(StartAndOpen());
    EXPECT_EQ(Port().Level(1), 0);
    EXPECT_FALSE(Port().Vanished());
    ASSERT_TRUE(Sim("fault hangup"));
    // The command goes out; the device vanishes instead of answering.
    EXPECT_EQ(Port().Write("RC1\n"), kCommDone);
    LineResult r = Port().ReadLine(300, 1024);
    EXPECT_EQ(r.rc, kCommNoReply);
    EXPECT_LT(r.elapsedMs, 300 + kSlackMs);
    EXPECT_TRUE(Port().Vanished()) << "a hang-up must be recognisable";
    // Everything after that fails in the defined ways.
    EXPECT_EQ(Port().Write("RC2\n"), kCommFailed);
    r = Port().ReadLine(200, 1024);
    EXPECT_EQ(r.rc, kCommNoReply);
    EXPECT_EQ(Port().SetOutlets({0, 0, 0, 0, 0, 0}), SetNoReply);
    EXPECT_EQ(Port().Level(1), -1);
    EXPECT_EQ(Port().Identify(), 0);
    Port().Close();
    // The device comes back on a new line; the program reconnects.
    std::string error;
    ASSERT_TRUE(m_rig->Reopen(error)) << error;
    ASSERT_TRUE(Port().Open(m_rig->PortNumber()));
    EXPECT_FALSE(Port().Vanished());
    EXPECT_EQ(Port().Identify(), 1);
}

// A reply later than its time-out is thrown away, never read as the answer to
// the next command: here the late level of outlet 1 would otherwise become
// outlet 2's reading, 200 ms later, as the polling cadence asks it.
TEST_F(PortScenario, LateReplyIsNeverTakenForTheNextOne) {
    ASSERT_TRUE(StartAndOpen({"--fault", "slow", "--delay", "750", "--outlets", "110000", "--load",
                              "1=128", "--load", "2=51"}));
    EXPECT_EQ(Port().Level(1), -1) << "750 ms is past the 500 ms time-out";
    Port().Pause(200);
    EXPECT_EQ(Port().Level(2), -1) << "outlet 1's late reply was read as outlet 2's";
    ASSERT_TRUE(Sim("fault none"));
    EXPECT_EQ(Port().Level(2), 51) << "a healthy reply after the quiet line";
}

// The device answers in order, so a reply that missed its time-out still
// comes, however late, ahead of the answer to the next command. The identity
// drops it and ends with its own answer (the line is in step again), within
// its 1000 ms; a channel read drops a late set-outlets echo, which is never a
// level.
TEST_F(PortScenario, LateRepliesAreDroppedUntilTheLineIsInStep) {
    ASSERT_TRUE(StartAndOpen({"--outlets", "110000", "--load", "1=128", "--load", "2=51"}));
    const struct {
        int lateMs;
        int inStep;
    } cases[] = {{600, 1}, {900, 1}, {1300, 1}, {3000, 0}};  // the read's 500 ms, then 1000
    for (const auto& c : cases) {
        SCOPED_TRACE(c.lateMs);
        ASSERT_TRUE(Sim("late " + std::to_string(c.lateMs)));
        EXPECT_EQ(Port().Level(1), -1);
        EXPECT_TRUE(Port().AwaitsLateReply());
        EXPECT_EQ(Port().Resync(), c.inStep);
        EXPECT_EQ(Port().AwaitsLateReply(), c.inStep == 0);
        if (c.inStep == 1) {
            EXPECT_EQ(Port().Level(2), 51) << "outlet 1's late reply was read as outlet 2's";
        }
    }
    Port().Pause(1700);  // the 3 s late reply has come and the identity after it
    EXPECT_EQ(Port().Resync(), 1);

    ASSERT_TRUE(Sim("late 1300"));
    EXPECT_EQ(Port().SetOutlets({1, 0, 0, 0, 0, 0}), SetNoReply);
    EXPECT_TRUE(Port().AwaitsLateReply());
    EXPECT_EQ(Port().LevelAfterLateSet(1), 128) << "the late echo was not dropped";
    EXPECT_FALSE(Port().AwaitsLateReply());
    EXPECT_EQ(Port().SetOutlets({1, 1, 0, 0, 0, 0}), SetAccepted);
    // Bringing the line in step is no new connection: no "EON", nothing switched.
    EXPECT_EQ(Received(15),
              (std::vector<std::string>{"RC1", "WHO?", "RC2", "RC1", "WHO?", "RC2", "RC1", "WHO?",
                                        "RC2", "RC1", "WHO?", "WHO?", "SC01", "RC1", "SC03"}));
}

// A device that never stops sending: Write's discard of stale input still
// ends, every command goes out, and ReadLine ends with a defined result.
TEST_F(PortScenario, DeviceThatNeverStopsTalking) {
    ASSERT_TRUE(StartAndOpen({"--fault", "babble"}));
    constexpr int kRounds = 8;
    for (int i = 0; i < kRounds; ++i) {
        const uint32_t start = TickCount();
        EXPECT_EQ(Port().Write("RC1\n"), kCommDone);
        EXPECT_LT(TicksSince(start, TickCount()), 500 + kSlackMs);
        const LineResult r = Port().ReadLine(300, 64);
        EXPECT_TRUE(r.rc == kCommDone || r.rc == kCommNoReply) << r.rc;
        EXPECT_LT(r.elapsedMs, 300 + kSlackMs);
    }
    EXPECT_EQ(Received(kRounds), std::vector<std::string>(kRounds, "RC1"));
}

TEST_F(PortScenario, PortClosedAndReopenedByTheProgram) {
    ASSERT_TRUE(StartAndOpen());
    for (int round = 0; round < 3; ++round) {
        SCOPED_TRACE(round);
        EXPECT_EQ(Port().Identify(), 1);
        Port().Close();
        ASSERT_TRUE(Port().Open(m_rig->PortNumber()));
    }
    EXPECT_EQ(Port().SetOutlets({0, 1, 0, 0, 0, 0}), SetAccepted);
}

// Whatever the device sends, ReadLine ends with a defined result, inside its
// time-out, and never writes past the buffer (the native rig checks a guard
// zone behind it; the sanitizer builds check every access).
TEST_F(PortScenario, ArbitraryBytesGiveDefinedResults) {
    ASSERT_TRUE(StartAndOpen());
    std::mt19937 random(52);
    const int sizes[] = {1, 2, 3, 7, 8, 64, 1024};
    for (int i = 0; i < 40; ++i) {
        std::string bytes(1 + random() % 700, '\0');
        for (char& b : bytes) {
            // Mostly printable, some newlines, some of everything else.
            const unsigned pick = random() % 100;
            b = static_cast<char>(pick < 8    ? '\n'
                                  : pick < 70 ? 'A' + random() % 26
                                              : random() % 256);
        }
        const int size = sizes[random() % (sizeof sizes / sizeof sizes[0])];
        SCOPED_TRACE("case " + std::to_string(i) + " size " + std::to_string(size) + ": " +
                     sim::EscapeBytes(bytes));
        if (!bytes.empty()) {
            ASSERT_TRUE(NextReply(bytes));
        }
        ASSERT_EQ(Port().Write("RC1\n"), kCommDone);
        const LineResult r = Port().ReadLine(150, size);
        ASSERT_TRUE(r.rc == kCommDone || r.rc == kCommNoReply) << r.rc;
        EXPECT_LT(r.elapsedMs, 150 + kSlackMs);
        if (r.rc == kCommDone) {
            EXPECT_GT(r.length, 0);
            EXPECT_LE(r.length, size - 1);
            EXPECT_EQ(r.text.size(), static_cast<size_t>(r.length));
            EXPECT_EQ(r.text.find('\n'), std::string::npos);
            // The line is the start of what was sent, cut at its newline.
            EXPECT_EQ(bytes.compare(0, r.text.size(), r.text), 0);
        } else {
            EXPECT_EQ(r.length, 0);
        }
    }
}

}  // namespace
}  // namespace mxt::testing

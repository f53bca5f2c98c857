// The MQTT commands given to the strip: what each state of the strip makes
// of a batch, and which of them reach the strip at all.
#include <gtest/gtest.h>

#include <vector>

#include "mqtt/command_dispatch.h"

namespace mxt::mqtt {
namespace {

// Each row fills a fresh batcher with commands, describes the strip in a snapshot and passes both
// to DispatchCommands together with a callback that plays the strip. The callback notes the
// pattern it was asked for and answers with the row's refusal. The checks then compare the event,
// the pattern, the ticket and the three counters, so a row fixes both what the strip is told and
// how the commands are accounted for.
TEST(CommandDispatchTest, EachStateOfTheStripTreatsABatchByTheSwitchingRules) {
    const struct {
        const char* name;
        Connection connection;
        bool changing;
        // In the masks outlet n is bit n-1, so 0b010 is outlet 2 alone and 0b1000 is outlet 4.
        int32_t commanded;
        int32_t confirmed;
        int32_t pending;
        // In order of arrival, which matters: in the burst row outlet 2 goes on and later off,
        // outlet 1 off and outlet 3 on. Starting from 0b001, that leaves the single pattern 0b100.
        std::vector<OutletCommand> commands;
        Refusal refusal;  // what the strip answers, if it is asked
        bool offKept;
        DispatchEvent event;
        bool asked;       // the strip was given a change
        int32_t pattern;  // ... of these states
        // Rows that end in Given expect zeros here, because a batch the strip has taken is not
        // counted until it is settled. A command that changes nothing counts as applied without
        // the strip being asked.
        uint64_t applied, failed, rejected;
    } cases[] = {
        {"on while connected",
         Connection::Connected,
         false,
         0b000,
         0b000,
         0,
         {{2, true}},
         Refusal::None,
         false,
         DispatchEvent::Given,
         true,
         0b010,
         0,
         0,
         0},
        {"a burst is one change",
         Connection::Connected,
         false,
         0b001,
         0b001,
         0,
         {{2, true}, {1, false}, {3, true}, {2, false}},
         Refusal::None,
         false,
         DispatchEvent::Given,
         true,
         0b100,
         0,
         0,
         0},
        {"already so",
         Connection::Connected,
         false,
         0b001,
         0b001,
         0,
         {{1, true}},
         Refusal::None,
         false,
         DispatchEvent::AlreadyThere,
         false,
         0,
         1,
         0,
         0},
        {"no device",
         Connection::NotConnected,
         false,
         0,
         -1,
         0,
         {{1, false}},
         Refusal::None,
         false,
         DispatchEvent::NoDevice,
         false,
         0,
         0,
         0,
         1},
        {"lost, on only: refused, never kept",
         Connection::LinkLost,
         false,
         0b001,
         0b001,
         0,
         {{2, true}},
         Refusal::LinkLost,
         false,
         DispatchEvent::NoAnswer,
         false,
         0,
         0,
         0,
         1},
        {"lost, off: kept",
         Connection::LinkLost,
         false,
         0b011,
         0b011,
         0,
         {{1, false}},
         Refusal::LinkLost,
         true,
         DispatchEvent::Given,
         true,
         0b010,
         0,
         0,
         0},
        {"lost, off and on: the on fails, the off is kept",
         Connection::LinkLost,
         false,
         0b001,
         0b001,
         0,
         {{1, false}, {2, true}},
         Refusal::LinkLost,
         true,
         DispatchEvent::FailedOffKept,
         true,
         0b010,
         0,
         2,
         0},
        {"refused by the strip",
         Connection::Connected,
         false,
         0,
         0,
         0,
         {{4, true}},
         Refusal::Waiting,
         false,
         DispatchEvent::Failed,
         true,
         0b1000,
         0,
         1,
         0},
        {"strip sending: waits",
         Connection::Connected,
         true,
         0,
         0,
         1,
         {{1, true}},
         Refusal::None,
         false,
         DispatchEvent::Nothing,
         false,
         0,
         0,
         0,
         0},
    };
    for (const auto& c : cases) {
        CommandBatcher batcher;
        for (const OutletCommand& command : c.commands) {
            batcher.Add(command);
        }
        StripSnapshot snapshot;
        snapshot.connection = c.connection;
        snapshot.changing = c.changing;
        snapshot.commandedMask = c.commanded;
        snapshot.confirmedMask = c.confirmed;
        snapshot.pendingMask = c.pending;
        bool asked = false;
        int32_t pattern = -1;
        const Dispatched done = DispatchCommands(batcher, snapshot, [&](int32_t p) {
            // Set only in here, so a batch turned away before it reaches the strip, as with no
            // device or an ON alone over a lost link, leaves it false.
            asked = true;
            pattern = p;
            ChangeResult result;
            result.refusal = c.refusal;
            result.offKept = c.offKept;
            // A kept switch-off earns a ticket although the link is lost; a plain refusal gives 0.
            // With commanded 0b001 and a requested 0b010, the mask below becomes 0: the ON was
            // dropped, hence FailedOffKept. With commanded 0b011 the same request survives whole,
            // hence Given.
            result.ticket = c.refusal == Refusal::None || c.offKept ? 7 : 0;
            // A strip that keeps switch-offs commands the pattern without the ONs.
            result.commandedMask = c.offKept ? (p & c.commanded) : p;
            return result;
        });
        EXPECT_EQ(done.event, c.event) << c.name;
        EXPECT_EQ(asked, c.asked) << c.name;
        if (c.asked) {
            EXPECT_EQ(pattern, c.pattern) << c.name;
        }
        // In the FailedOffKept row the callback did hand out ticket 7, yet the result must carry
        // 0: that batch is already counted as failed, so there is nothing left to follow.
        EXPECT_EQ(done.ticket, c.event == DispatchEvent::Given ? 7u : 0u) << c.name;
        EXPECT_EQ(batcher.Counts().applied, c.applied) << c.name;
        EXPECT_EQ(batcher.Counts().failed, c.failed) << c.name;
        EXPECT_EQ(batcher.Counts().rejected, c.rejected) << c.name;
        // Only the row where the strip is still sending keeps its commands queued; every other
        // outcome, refusals included, must empty the queue.
        EXPECT_EQ(batcher.HasWaiting(), c.event == DispatchEvent::Nothing) << c.name;
    }
}

// The snapshot stays the same for the first two dispatches, so it is the batcher's own memory of
// the unsettled batch that holds the second one back.
TEST(CommandDispatchTest, ANewBatchWaitsUntilTheOneWithTheStripIsSettled) {
    CommandBatcher batcher;
    StripSnapshot snapshot;
    snapshot.connection = Connection::Connected;
    snapshot.confirmedMask = 0;
    int changes = 0;
    const auto change = [&](int32_t p) {
        ++changes;
        ChangeResult result;
        result.ticket = static_cast<Ticket>(changes);
        result.commandedMask = p;
        return result;
    };
    batcher.Add({1, true});
    EXPECT_EQ(DispatchCommands(batcher, snapshot, change).ticket, 1u);
    batcher.Add({2, true});
    EXPECT_EQ(DispatchCommands(batcher, snapshot, change).event, DispatchEvent::Nothing);
    batcher.Settle(true);
    // Shows outlet 1 as on, which is what the first batch asked for, so that the second starts
    // from the state the strip would have reached.
    snapshot.commandedMask = snapshot.confirmedMask = 0b01;
    const Dispatched second = DispatchCommands(batcher, snapshot, change);
    EXPECT_EQ(second.ticket, 2u);
    // Tickets are numbered by calls of the callback, so a call made during the held dispatch would
    // show here as 3 and above as ticket 3.
    EXPECT_EQ(changes, 2);
}

}  // namespace
}  // namespace mxt::mqtt

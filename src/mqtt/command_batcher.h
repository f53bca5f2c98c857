// The outlet commands that came over MQTT, in the order they came, and what
// became of each.
//
// The device takes one set-outlets command at a time, each naming all six
// outlets. Commands that arrive while one is on its way are applied, in
// their order, onto the commanded pattern and go out together in the next
// one, so a burst is served by a few exchanges and ends in exactly the state
// its last commands ask for. Each command is then counted as applied (the
// device confirmed a pattern that includes it) or failed (it did not);
// commands that arrive while there is no device are rejected, and messages
// that are no valid command are ignored. Nothing is counted twice.
#pragma once

#include <cstdint>
#include <vector>

#include "mqtt/topics.h"

namespace mxt::mqtt {

struct CommandCounts {
    uint64_t received = 0;  // valid commands taken in
    uint64_t applied = 0;
    uint64_t failed = 0;
    uint64_t rejected = 0;
    uint64_t ignored = 0;  // messages that were no valid command
};

class CommandBatcher {
public:
    void Add(const OutletCommand& command);
    void Ignore() { ++m_counts.ignored; }

    bool HasWaiting() const { return !m_waiting.empty(); }
    bool InFlight() const { return m_inFlight != 0; }

    // Applies every waiting command onto `pattern` (bit 0 outlet 1 ... bit 5
    // outlet 6), in order, and returns the result. They are in flight until
    // Settle.
    int32_t Take(int32_t pattern);
    // What Take would return, taking nothing.
    int32_t Preview(int32_t pattern) const;
    // The device confirmed the pattern of the commands in flight, or not.
    void Settle(bool accepted);
    // No device to send to: the waiting commands are rejected.
    void RejectWaiting();

    const CommandCounts& Counts() const { return m_counts; }

private:
    std::vector<OutletCommand> m_waiting;
    uint64_t m_inFlight = 0;
    CommandCounts m_counts;
};

}  // namespace mxt::mqtt

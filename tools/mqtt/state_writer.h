// The bridge's state file written on a thread of its own, so the service
// loop (and the commands it serves) never waits for the disk: each save is
// a whole new file and two flushes to the disk, which take milliseconds to
// tens of milliseconds, and the outlets' states are saved a second after
// every change.
//
// The newest state wins: a save asked while another is being written
// replaces any that waits, and saves reach the file in the order they were
// asked, so the file never goes back to an older state (the published
// energy totals in it never come back lower). Wait makes a save
// synchronous where the caller must know it is on disk before it goes on.
//
//   StateWriter writer([&](const BridgeState& s) { return SaveBridgeState(path, s); },
//                      [&](uint64_t save, bool ok) { /* on the writer's thread */ });
//   writer.Save(state);                       // returns at once
//   const bool onDisk = writer.Wait(writer.Save(state));
//
// One thread (the loop's) calls Save and Wait; `written` is called on the
// writer's thread after each write, never after the destructor returns. The
// destructor writes what waits, then ends the thread.
#pragma once

#include <condition_variable>
#include <cstdint>
#include <functional>
#include <mutex>
#include <optional>
#include <thread>

#include "bridge_state.h"

namespace mxt::mqtt {

class StateWriter {
public:
    using Write = std::function<bool(const BridgeState& state)>;
    // `save`: the number Save returned for the state written (or a later one
    // that replaced it); `ok` whether it is on disk.
    using Written = std::function<void(uint64_t save, bool ok)>;

    StateWriter(Write write, Written written);
    ~StateWriter();
    StateWriter(const StateWriter&) = delete;
    StateWriter& operator=(const StateWriter&) = delete;

    // Queues `state` for writing; returns its number (1, 2, ...).
    uint64_t Save(const BridgeState& state);
    // Waits until save `save` (or one asked after it) has been written;
    // whether that write succeeded.
    bool Wait(uint64_t save);

private:
    void Run();

    const Write m_write;
    const Written m_written;
    std::mutex m_lock;
    std::condition_variable m_changed;
    std::optional<BridgeState> m_waiting;
    uint64_t m_asked = 0;  // the number of the last save asked
    uint64_t m_done = 0;   // the number of the last save written
    bool m_lastOk = true;
    bool m_stopping = false;
    std::thread m_thread;  // last: started once the rest is in place
};

}  // namespace mxt::mqtt

/*
 * Passes states to one writer thread through a single slot, guarded by one mutex. Save fills the
 * slot and numbers the request, and Run empties it and writes. One condition variable wakes both
 * Run and Wait.
 */
#include "state_writer.h"

#include <utility>

namespace mxt::mqtt {

StateWriter::StateWriter(Write write, Written written)
    : m_write(std::move(write)), m_written(std::move(written)), m_thread([this] { Run(); }) {}

StateWriter::~StateWriter() {
    {
        std::lock_guard<std::mutex> hold(m_lock);
        m_stopping = true;
    }
    m_changed.notify_all();
    m_thread.join();
}

uint64_t StateWriter::Save(const BridgeState& state) {
    uint64_t save;
    {
        std::lock_guard<std::mutex> hold(m_lock);
        m_waiting = state;
        save = ++m_asked;
    }
    m_changed.notify_all();
    return save;
}

bool StateWriter::Wait(uint64_t save) {
    std::unique_lock<std::mutex> hold(m_lock);
    m_changed.wait(hold, [&] { return m_done >= save; });
    return m_lastOk;
}

void StateWriter::Run() {
    std::unique_lock<std::mutex> hold(m_lock);
    for (;;) {
        m_changed.wait(hold, [this] { return m_waiting.has_value() || m_stopping; });
        if (!m_waiting) {
            return;  // stopping, and everything asked is written
        }
        const BridgeState state = std::move(*m_waiting);
        m_waiting.reset();
        // Read under the same lock as the state, so the two match. If 2 and 3 are asked while 1 is
        // written, m_done goes from 1 to 3, and Wait(2) returns the result of 3.
        const uint64_t save = m_asked;
        hold.unlock();
        const bool ok = m_write(state);
        if (m_written) {
            m_written(save, ok);
        }
        hold.lock();
        m_done = save;
        m_lastOk = ok;
        m_changed.notify_all();
    }
}

}  // namespace mxt::mqtt

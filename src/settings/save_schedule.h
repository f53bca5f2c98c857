// When the settings are saved between start and exit, so that a crash, a
// power cut or a killed process loses at most the last second or so of
// changes. Free of any window: the dialog tells it of changes and asks it,
// from a timer, whether a save is due.
//
//   Changed()   a value the file holds changed (an outlet, an option, an edit,
//               the port): a save becomes due kDelayMs later (or the delay
//               given). Further changes before that save join it and do not
//               put it off, so even a steady stream of changes reaches the
//               disk every kDelayMs.
//   TakeDue()   true once the due time has come; the caller saves at once
//               and reports with Saved(). A failed save is tried again after
//               kFirstRetryMs, then after twice as long each time up to
//               kMaxRetryMs, unless a new change brings it forward.
//   Start()     changes count only from here on, so that filling the controls
//               at start-up schedules nothing.
//   Stop()      the exit procedure has begun: from now on no save is ever
//               due, whatever happens. The exit procedure writes the states
//               in force before it switches the outlets off; a save after
//               that would store the all-off states instead.
//
// Times come from the clock given (TickCount in the program), in wrapping
// milliseconds. One thread uses an object.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>

namespace mxt {

class SaveSchedule {
public:
    static constexpr int32_t kDelayMs = 1000;
    static constexpr int32_t kFirstRetryMs = 1000;
    static constexpr int32_t kMaxRetryMs = 60000;

    using Clock = std::function<uint32_t()>;

    explicit SaveSchedule(Clock clock, int32_t delayMs = kDelayMs);

    void Start();
    void Stop();
    void Changed();

    // Milliseconds until the next save is due: 0 when due now, -1 when none
    // is pending.
    int32_t MsUntilDue() const;
    bool TakeDue();
    void Saved(bool ok);

private:
    enum class State { kWaiting, kRunning, kStopped };

    Clock m_clock;
    int32_t m_delayMs;
    State m_state = State::kWaiting;
    std::optional<uint32_t> m_dueAt;
    int32_t m_retryMs = kFirstRetryMs;
};

}  // namespace mxt

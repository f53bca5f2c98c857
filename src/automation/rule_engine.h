// The outlets' own rules, evaluated without any window: the strip's owner
// calls Update with what it knows (after each reading, and about once a
// second besides) and hands the requests it returns to its one entry for
// changes; its observer tells the engine of every confirmed switch
// (NoteConfirmed). The same engine runs in the Windows program and in the
// Linux bridge.
//
// Off always wins. A rule never asks ON while the link is not up or the
// strip is being released; an OFF is always asked. When several rules want
// an outlet off in one Update, one request goes out, with the first cause of
// trip, standby, timer, schedule; an ON from the schedule in the same Update
// is dropped.
//
// The rules (outlet_rules.h gives their numbers):
//   trip      while its readings are live, an outlet drawing above X W is
//             counted from its last reading that was not above (the latest
//             moment it was known not to be over), so the switch-off comes
//             at most Y s plus one reading interval after the overpower
//             began, never later; it may come up to one interval early,
//             which is the safe side. It switches that outlet off and
//             latches: no schedule, no restore at start, no reconnect
//             switches it on (FilterRestore removes it) until a person does
//             (menu, control, MQTT): a confirmed ON with such a cause clears
//             the latch. The latch outlives the program: the front-end keeps
//             it with the rules (SetTripped at start, Tripped() to store).
//   standby   an outlet confirmed on whose live readings stay at or below
//             X W is counted from its first such reading, so it is never cut
//             before it has idled Y minutes. A reading above X, a stale
//             reading, or the outlet going off starts the count again.
//   timer     counts from the moment the outlet was seen confirmed on (or
//             the engine first saw it on); its elapsed time is the larger of
//             the monotonic and the wall clock's, so a PC that slept (a
//             monotonic clock may stand still then) switches the kettle off
//             at wake. A wall clock set forward can only make it earlier.
//   schedule  local wall-clock times on chosen weekdays.
//
// Schedules, sleep and clock changes. Each Update handles the switches whose
// local time has come since the last one (the engine keeps the latest local
// time it has handled, so a clock that goes back never repeats a switch).
// Normally that is none or one; after the PC slept, or a wall clock set
// forward, there may be many: then per outlet only the latest counts, as it
// says what the schedule wants now. It is applied at once if it is an OFF,
// whatever its day (an outlet the schedule wanted off is not left on because
// the PC slept); an ON only if it fell on today's local date (an ON of an
// earlier day is stale: nobody expects Sunday's "on" on Monday morning), and
// otherwise nothing. Switches that came due before the engine started are
// not made up for (restore at start decides the states then). An ON that
// comes due while the link is not up or the strip is being released waits
// until the link is up, but only for the rest of its local day, and goes
// when a person switches that outlet, another of its switches comes due or
// it trips.
//
// Daylight saving. A time that does not exist that day (02:30 when the
// clocks go from 02:00 to 03:00) is switched when the clock jumps over it,
// at 03:00. A time that occurs twice (01:30 when the clocks go from 02:00
// back to 01:00) is switched once, at its first occurrence.
//
// One thread uses the engine (the strip owner's).
#pragma once

#include <array>
#include <cstdint>
#include <vector>

#include "automation/automation_clock.h"
#include "automation/outlet_rules.h"
#include "automation/switch_cause.h"
#include "common/product.h"

namespace mxt {

struct OutletView {
    bool commanded = false;  // the state the strip's owner holds for it
    // The state the strip last confirmed; it stays so while the link is lost
    // (a timer counts on through a short loss rather than start again).
    bool confirmed = false;
    bool readingLive = false;
    int32_t watts = 0;
    // The monotonic time the reading was taken; 0: now.
    int64_t readingMs = 0;
};

struct StripView {
    bool linkUp = false;
    bool releasing = false;  // Exit, Disconnect, another port, end of session
    std::array<OutletView, kOutletCount> outlets{};
};

struct RuleRequest {
    int outlet = 1;  // 1..6
    bool on = false;
    SwitchCause cause = SwitchCause::kSchedule;

    bool operator==(const RuleRequest& o) const {
        return outlet == o.outlet && on == o.on && cause == o.cause;
    }
};

// What a front-end shows per outlet.
enum class RuleState {
    kNone,      // no such rule
    kArmed,     // waiting for its condition
    kCounting,  // its condition holds; it acts when the time is up
    kTripped,   // trip only: latched
};

struct OutletRuleStatus {
    RuleState trip = RuleState::kNone;
    RuleState standby = RuleState::kNone;
    RuleState timer = RuleState::kNone;
    int64_t standbyRemainingMs = 0;  // while counting
    int64_t timerRemainingMs = 0;    // while counting
    bool hasNextSwitch = false;      // the next scheduled switch, local time
    LocalTime nextSwitch;
    bool nextSwitchOn = false;
};

class RuleEngine {
public:
    explicit RuleEngine(AutomationClock& clock);

    // New rules. Latches, timers and the schedule's place are kept; the
    // count of a trip or standby rule that changed starts again.
    void SetRules(const StripRules& rules);
    const StripRules& Rules() const { return m_rules; }

    std::vector<RuleRequest> Update(const StripView& strip);

    // The strip confirmed `outlet` (1..6) switched as asked, for `cause`.
    void NoteConfirmed(int outlet, bool on, SwitchCause cause);

    // The latch, kept by the front-end across runs.
    void SetTripped(int outlet, bool tripped);
    bool Tripped(int outlet) const;

    // Restore at start and reconnect: the states to give the strip, bit 0
    // outlet 1, with every tripped outlet off.
    uint8_t FilterRestore(uint8_t onMask) const;

    OutletRuleStatus Status(int outlet) const;

private:
    struct OutletState {
        bool tripped = false;
        bool overCounting = false;
        int64_t overSinceMs = 0;
        bool lastNotOverKnown = false;
        int64_t lastNotOverMs = 0;
        bool standbyCounting = false;
        int64_t standbySinceMs = 0;
        bool timerRunning = false;
        bool timerFired = false;
        int64_t timerStartMono = 0;
        int64_t timerStartUtc = 0;
        bool scheduledOnWaiting = false;
        int64_t scheduledOnDay = 0;  // its local day (DaysFromCivil)
        bool seen = false;           // an Update has seen the outlet
        bool lastConfirmed = false;
    };

    // The latest scheduled switch of `rules` in (fromSec, toSec], local
    // seconds; false when none.
    static bool LatestSwitch(const OutletRules& rules, int64_t fromSec, int64_t toSec,
                             ScheduleEntry& entry, int64_t& atSec);
    int64_t ElapsedTimerMs(const OutletState& s, int64_t mono, int64_t utc) const;

    AutomationClock& m_clock;
    StripRules m_rules{};
    std::array<OutletState, kOutletCount> m_state{};
    bool m_started = false;
    int64_t m_handledLocalSec = 0;  // local seconds (days * 86400 + time of day)
    int64_t m_lastMono = 0;
    int64_t m_lastUtc = 0;
};

}  // namespace mxt

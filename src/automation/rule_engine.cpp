/*
 * Turns snapshots of the strip into switch requests by moving one state record per outlet forward.
 * Update first works out which scheduled switches came due since the last local time it handled,
 * then steps each outlet's trip, standby and timer counts and merges the results into at most one
 * request per outlet. Between Updates, NoteConfirmed and SetTripped change the latch and the
 * waiting ON, and SetRules swaps the rules while keeping most of the state. Status reports from
 * the clocks and counts the last Update left, so it is only as fresh as that call.
 */
#include "automation/rule_engine.h"

#include <algorithm>

namespace mxt {
namespace {

constexpr int64_t kSecondsPerDay = 86400;
// A schedule repeats every week: an older switch is never the latest.
constexpr int64_t kDaysBack = 7;

// Rounds down for negative values too, where plain division rounds towards zero: one second before
// day 0 is day -1, not day 0. The divisor must be positive.
int64_t FloorDiv(int64_t a, int64_t b) {
    return a >= 0 ? a / b : -((-a + b - 1) / b);
}

// Splits local seconds into a date and a time of day. The calculation counts years from March, so
// the leap day comes last in a year and January and February belong to the year after (the + 1
// below). Zero gives 1970-01-01 00:00:00.
LocalTime LocalTimeOfSeconds(int64_t localSec) {
    int64_t days = FloorDiv(localSec, kSecondsPerDay);
    const int64_t rest = localSec - days * kSecondsPerDay;
    days += 719468;
    const int64_t era = FloorDiv(days, 146097);
    const int64_t doe = days - era * 146097;
    const int64_t yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
    const int64_t doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
    const int64_t mp = (5 * doy + 2) / 153;
    LocalTime t;
    t.day = static_cast<int>(doy - (153 * mp + 2) / 5 + 1);
    t.month = static_cast<int>(mp < 10 ? mp + 3 : mp - 9);
    t.year = static_cast<int>(yoe + era * 400 + (t.month <= 2 ? 1 : 0));
    t.hour = static_cast<int>(rest / 3600);
    t.minute = static_cast<int>(rest / 60 % 60);
    t.second = static_cast<int>(rest % 60);
    return t;
}

// Relies on WeekdayOfDays numbering the days as WeekdayMask does, with Monday as 0.
bool RunsOn(const ScheduleEntry& entry, int64_t day) {
    return (entry.days & (1u << WeekdayOfDays(day))) != 0;
}

}  // namespace

RuleEngine::RuleEngine(AutomationClock& clock) : m_clock(clock) {}

void RuleEngine::SetRules(const StripRules& rules) {
    for (size_t i = 0; i < kOutletCount; ++i) {
        OutletState& st = m_state[i];
        // A count of a rule that changed starts again under the new one.
        if (!(rules[i].trip == m_rules[i].trip)) {
            st.overCounting = false;
            st.lastNotOverKnown = false;
        }
        if (!(rules[i].standby == m_rules[i].standby)) {
            st.standbyCounting = false;
        }
    }
    m_rules = rules;
}

// The span excludes fromSec and includes toSec, so consecutive Updates neither miss a switch nor
// handle it twice. The outputs are left alone when nothing is found.
bool RuleEngine::LatestSwitch(const OutletRules& rules, int64_t fromSec, int64_t toSec,
                              ScheduleEntry& entry, int64_t& atSec) {
    const int64_t lastDay = FloorDiv(toSec, kSecondsPerDay);
    // Looks back seven days and not six: on Monday at 08:00 the latest run of a Monday 09:00 entry
    // is seven days old.
    const int64_t firstDay = std::max(FloorDiv(fromSec, kSecondsPerDay), lastDay - kDaysBack);
    for (int64_t day = lastDay; day >= firstDay; --day) {
        bool found = false;
        for (const ScheduleEntry& e : rules.schedules) {
            const int64_t at = day * kSecondsPerDay + e.minuteOfDay * 60;
            if (!RunsOn(e, day) || at <= fromSec || at > toSec) {
                continue;
            }
            // Later wins; at the same minute an OFF wins.
            if (!found || at > atSec || (at == atSec && !e.on)) {
                entry = e;
                atSec = at;
                found = true;
            }
        }
        // Days are walked from the newest back, so the first day with a match holds the latest
        // switch.
        if (found) {
            return true;
        }
    }
    return false;
}

int64_t RuleEngine::ElapsedTimerMs(const OutletState& s, int64_t mono, int64_t utc) const {
    const int64_t monoElapsed = mono - s.timerStartMono;
    const int64_t wallElapsed = utc - s.timerStartUtc;
    // If the PC slept 30 minutes with the monotonic clock standing still, 10 minutes on one clock
    // and 40 on the other count as 40. If the wall clock is set back, the monotonic one is the
    // larger and the timer keeps going.
    return std::max(monoElapsed, wallElapsed);
}

std::vector<RuleRequest> RuleEngine::Update(const StripView& strip) {
    const int64_t mono = m_clock.MonotonicMs();
    const int64_t utc = m_clock.UtcMs();
    const int64_t nowSec = LocalSeconds(m_clock.LocalNow());
    const int64_t today = FloorDiv(nowSec, kSecondsPerDay);
    m_lastMono = mono;
    m_lastUtc = utc;
    if (!m_started) {
        m_handledLocalSec = nowSec;  // nothing from before the start is made up for
        m_started = true;
    }
    std::array<bool, kOutletCount> scheduledOff{};
    if (nowSec > m_handledLocalSec) {
        for (size_t i = 0; i < kOutletCount; ++i) {
            ScheduleEntry entry;
            int64_t at = 0;
            if (!LatestSwitch(m_rules[i], m_handledLocalSec, nowSec, entry, at)) {
                continue;
            }
            OutletState& st = m_state[i];
            // Whichever way the newer switch goes, it replaces an ON still waiting from before.
            st.scheduledOnWaiting = false;
            if (!entry.on) {
                scheduledOff[i] = true;
            } else if (FloorDiv(at, kSecondsPerDay) == today && !st.tripped) {
                st.scheduledOnWaiting = true;
                st.scheduledOnDay = today;
            }
        }
        m_handledLocalSec = nowSec;  // a clock set back repeats nothing
    }

    const bool mayAskOn = strip.linkUp && !strip.releasing;
    std::vector<RuleRequest> requests;
    for (size_t i = 0; i < kOutletCount; ++i) {
        const OutletView& view = strip.outlets[i];
        const OutletRules& rules = m_rules[i];
        OutletState& st = m_state[i];
        const int outlet = static_cast<int>(i) + 1;
        const int64_t readingAt = view.readingMs > 0 ? view.readingMs : mono;
        // Either state is enough to ask for OFF, so an outlet whose ON has been commanded but not
        // yet confirmed is covered too.
        const bool isOn = view.commanded || view.confirmed;

        // Started on the change to confirmed on, or at first sight, even when no timer rule is
        // set. A timer rule added later thus counts from the switch-on and not from when it was
        // added.
        if (view.confirmed && (!st.seen || !st.lastConfirmed)) {
            st.timerRunning = true;
            st.timerFired = false;
            st.timerStartMono = mono;
            st.timerStartUtc = utc;
        } else if (!view.confirmed) {
            st.timerRunning = false;
            st.timerFired = false;
        }
        // Set only after the test above, which needs the values of the previous Update.
        st.seen = true;
        st.lastConfirmed = view.confirmed;

        // The last reading not over the limit is kept while the latch holds
        // too, so that an outlet a person switched on again is counted from
        // then, not from before its trip.
        bool offTrip = false;
        if (!rules.trip.Enabled() || !view.readingLive) {
            st.overCounting = false;
            // Without a live reading the time under the limit is unknown, so a later count must
            // not reach back across the gap.
            st.lastNotOverKnown = false;
        } else if (view.watts <= rules.trip.watts) {
            st.overCounting = false;
            st.lastNotOverKnown = true;
            st.lastNotOverMs = readingAt;
        } else if (!st.tripped) {
            if (!st.overCounting) {
                st.overCounting = true;
                // With a 10 s rule, a reading under the limit at 0 ms and one over it at 2000 ms,
                // the count starts at 0 and trips once the clock reaches 10000 ms. With no earlier
                // reading to go by, it starts at the reading itself.
                st.overSinceMs = st.lastNotOverKnown ? st.lastNotOverMs : readingAt;
            }
            if (mono - st.overSinceMs >= int64_t{rules.trip.seconds} * 1000) {
                st.tripped = true;
                st.overCounting = false;
                st.scheduledOnWaiting = false;
                // Set only in the Update that latches; while the latch holds this branch is not
                // entered, so one trip gives one request.
                offTrip = true;
            }
        }

        bool offStandby = false;
        // Both states must be on, so an outlet already commanded off is not counted while its
        // confirmation is pending.
        if (rules.standby.Enabled() && view.commanded && view.confirmed && view.readingLive &&
            view.watts <= rules.standby.watts) {
            if (!st.standbyCounting) {
                st.standbyCounting = true;
                st.standbySinceMs = readingAt;
            }
            if (mono - st.standbySinceMs >= int64_t{rules.standby.minutes} * 60000) {
                // Cleared when it acts, so an outlet that stays on must idle through the full time
                // again before another request.
                st.standbyCounting = false;
                offStandby = true;
            }
        } else {
            st.standbyCounting = false;
        }

        bool offTimer = false;
        // timerFired limits the timer to one request per switch-on; it is reset when the outlet is
        // seen confirmed off or newly on.
        if (rules.timerMinutes > 0 && st.timerRunning && !st.timerFired && view.commanded &&
            ElapsedTimerMs(st, mono, utc) >= int64_t{rules.timerMinutes} * 60000) {
            st.timerFired = true;
            offTimer = true;
        }

        if (offTrip || offStandby || offTimer || scheduledOff[i]) {
            st.scheduledOnWaiting = false;  // off wins
            const SwitchCause cause = offTrip      ? SwitchCause::kTrip
                                      : offStandby ? SwitchCause::kStandby
                                      : offTimer   ? SwitchCause::kTimer
                                                   : SwitchCause::kSchedule;
            // A tripped outlet is asked off even when it seems off already.
            if (isOn || offTrip) {
                requests.push_back({outlet, false, cause});
            }
            // Skips the ON handling below, which is how an OFF beats an ON in the same Update.
            continue;
        }
        if (st.scheduledOnWaiting) {
            // The day is checked before the link, so a waiting ON lapses after midnight even if
            // the link comes up in that same Update. While neither case applies it stays waiting.
            if (st.scheduledOnDay != today || st.tripped) {
                st.scheduledOnWaiting = false;
            } else if (mayAskOn) {
                st.scheduledOnWaiting = false;
                // If the outlet is already commanded on, the waiting ON is used up without a
                // request.
                if (!view.commanded) {
                    requests.push_back({outlet, true, SwitchCause::kSchedule});
                }
            }
        }
    }
    return requests;
}

// Causes that are not a person's are ignored, so a confirmed ON from the schedule cannot clear the
// latch. A person's OFF cancels a waiting ON but leaves the latch set.
void RuleEngine::NoteConfirmed(int outlet, bool on, SwitchCause cause) {
    if (outlet < 1 || outlet > kOutletCount || !IsPersonCause(cause)) {
        return;
    }
    OutletState& st = m_state[static_cast<size_t>(outlet - 1)];
    st.scheduledOnWaiting = false;  // the person's choice stands
    if (on) {
        st.tripped = false;
        st.overCounting = false;
    }
}

void RuleEngine::SetTripped(int outlet, bool tripped) {
    if (outlet >= 1 && outlet <= kOutletCount) {
        OutletState& st = m_state[static_cast<size_t>(outlet - 1)];
        st.tripped = tripped;
        // Dropped in both directions, so a latch that is cleared starts a fresh count.
        st.overCounting = false;
        if (tripped) {
            st.scheduledOnWaiting = false;
        }
    }
}

bool RuleEngine::Tripped(int outlet) const {
    return outlet >= 1 && outlet <= kOutletCount &&
           m_state[static_cast<size_t>(outlet - 1)].tripped;
}

// Bits beyond the last outlet are removed as well. With outlet 2 tripped, 0x07 becomes 0x05.
uint8_t RuleEngine::FilterRestore(uint8_t onMask) const {
    uint8_t mask = onMask & ((1u << kOutletCount) - 1);
    for (int i = 0; i < kOutletCount; ++i) {
        if (m_state[static_cast<size_t>(i)].tripped) {
            mask = static_cast<uint8_t>(mask & ~(1u << i));
        }
    }
    return mask;
}

OutletRuleStatus RuleEngine::Status(int outlet) const {
    OutletRuleStatus status;
    if (outlet < 1 || outlet > kOutletCount) {
        return status;
    }
    const size_t i = static_cast<size_t>(outlet - 1);
    const OutletRules& rules = m_rules[i];
    const OutletState& st = m_state[i];
    // The latch is shown even when the trip rule has since been removed, because it still blocks
    // the schedule and the restore.
    if (st.tripped) {
        status.trip = RuleState::kTripped;
    } else if (rules.trip.Enabled()) {
        status.trip = st.overCounting ? RuleState::kCounting : RuleState::kArmed;
    }
    if (rules.standby.Enabled()) {
        status.standby = st.standbyCounting ? RuleState::kCounting : RuleState::kArmed;
        if (st.standbyCounting) {
            status.standbyRemainingMs = std::max<int64_t>(
                0, int64_t{rules.standby.minutes} * 60000 - (m_lastMono - st.standbySinceMs));
        }
    }
    if (rules.timerMinutes > 0) {
        // A timer that has acted shows as armed again until the next switch-on.
        const bool counting = st.timerRunning && !st.timerFired;
        status.timer = counting ? RuleState::kCounting : RuleState::kArmed;
        if (counting) {
            status.timerRemainingMs = std::max<int64_t>(
                0, int64_t{rules.timerMinutes} * 60000 - ElapsedTimerMs(st, m_lastMono, m_lastUtc));
        }
    }
    if (!rules.schedules.empty() && m_started) {
        // The first switch after the latest local time handled, within a week.
        const int64_t from = m_handledLocalSec;
        const int64_t firstDay = FloorDiv(from, kSecondsPerDay);
        int64_t best = 0;
        // Day firstDay + 7 is included because a switch that has already passed today may next run
        // on the same weekday a week later. The search stops after the first day with a match, but
        // only once all entries of that day are compared.
        for (int64_t day = firstDay; day <= firstDay + kDaysBack && !status.hasNextSwitch; ++day) {
            for (const ScheduleEntry& e : rules.schedules) {
                const int64_t at = day * kSecondsPerDay + e.minuteOfDay * 60;
                // A switch at exactly the handled second was dealt with by Update, so it is not
                // the next one.
                if (!RunsOn(e, day) || at <= from) {
                    continue;
                }
                // At the same minute OFF wins, as in LatestSwitch, so the forecast agrees with
                // what Update will do.
                if (!status.hasNextSwitch || at < best || (at == best && !e.on)) {
                    best = at;
                    status.nextSwitchOn = e.on;
                    status.hasNextSwitch = true;
                }
            }
        }
        if (status.hasNextSwitch) {
            status.nextSwitch = LocalTimeOfSeconds(best);
        }
    }
    return status;
}

}  // namespace mxt

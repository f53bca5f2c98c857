// What the strip tells its front-ends (the dialog, the control channel, the
// MQTT bridge, and whatever hangs off the strip next): a snapshot value,
// notices as codes (each front-end owns its texts), and the record of every
// change with its cause and ticket.
//
// Masks: bit 0 is outlet 1 ... bit 5 outlet 6.
#pragma once

#include <array>
#include <cstdint>
#include <optional>

#include "common/product.h"

namespace mxt {

enum class Connection { NotConnected, Connected, LinkLost, Exiting };

// Who asked for a change of the outlets.
enum class Cause {
    Menu,
    Control,
    Mqtt,
    RestoreAtStart,
    Reconnect,
    Exit,
    EndOfSession,
    Release,
    // The outlets' own rules.
    Schedule,
    Standby,
    Trip,
    Timer,
};

// Why a change was not (fully) taken.
enum class Refusal {
    None,
    NotConnected,  // no strip: nothing changed
    LinkLost,      // the strip does not answer: switch-offs kept, ONs refused
    Pending,       // a change is on its way: switch-offs kept, ONs refused
    Waiting,       // the strip is being released, or a wait runs: nothing changed
    Exiting,       // nothing changes any more
};

// What became of a change.
enum class ChangeOutcome {
    Pending,    // not answered yet
    Confirmed,  // the strip confirmed exactly the states asked for
    Overtaken,  // the strip confirmed states that a later change had altered
    Failed,     // the strip did not confirm: its ONs are dropped, its offs kept
    Refused,    // never sent (see Refusal)
};

// A change's handle, for waiting on its outcome; 0 is none.
using Ticket = uint64_t;

// One change as it ended: what was asked, with its cause, and what the strip
// confirmed. Told to the observer once per ticket.
struct ChangeRecord {
    Ticket ticket = 0;
    Cause cause = Cause::Menu;
    int32_t askedMask = 0;
    ChangeOutcome outcome = ChangeOutcome::Pending;
    // What the strip last confirmed after this change ended; -1 unknown.
    int32_t confirmedMask = -1;
};

// What Change() did at once.
struct ChangeResult {
    Ticket ticket = 0;  // 0 when nothing was taken
    Refusal refusal = Refusal::None;
    // With LinkLost or Pending: switch-offs of this change were kept and are
    // sent first when the strip answers.
    bool offKept = false;
    // The states commanded from now on.
    int32_t commandedMask = 0;
};

// One outlet's reading, present only while it is live (the link is up and
// the outlet has been read since).
struct OutletReading {
    int32_t watts = 0;
    int32_t costTenths = 0;  // tenths of a yen per hour
    bool alarm = false;
};

struct StripSnapshot {
    Connection connection = Connection::NotConnected;
    int32_t port = -1;  // the port of the present link; -1 none
    int32_t commandedMask = 0;
    int32_t confirmedMask = -1;  // -1: nothing confirmed on this link yet
    // Outlets where the strip may differ from what is commanded: a change on
    // its way, one not confirmed, or a switch-off kept for a lost strip.
    int32_t pendingMask = 0;
    // A change is with the worker: another is refused until it is answered.
    bool changing = false;
    // The strip is being released (Disconnect, another port, Exit, end of
    // session) or the program exits: nothing is switched on any more.
    bool releasing = false;
    int32_t unitPrice = kDefaultUnitPrice;
    std::array<std::optional<OutletReading>, kOutletCount> readings{};

    bool On(int index) const { return ((commandedMask >> index) & 1) != 0; }
    // The live watts of outlet `index`; -1 (kNoReading) when there is none.
    int32_t Watts(int index) const {
        const auto& reading = readings[static_cast<size_t>(index)];
        return reading ? reading->watts : -1;
    }
};

// What the strip reports to the user; the front-end words it.
enum class Notice {
    NoConnection,        // a change while there is no strip
    ChangeBusy,          // a change refused: another one is on its way
    DeviceMissing,       // the port opened, no MXT-52 answered
    PortOpenFailed,      // the port could not be opened (detail: port)
    ChangeNotConfirmed,  // a change the strip did not confirm
    OffKept,             // a switch-off kept for a strip that does not answer
    LinkLost,
    LinkBack,
    AlarmStarted,  // detail: outlet (1..6) and watts
};

struct NoticeDetail {
    int port = 0;
    int outlet = 0;
    int32_t watts = 0;
};

// Hooked to the strip: every change's end (confirmed, overtaken, failed or
// refused), on the user-interface thread.
class IChangeObserver {
public:
    virtual ~IChangeObserver() = default;
    virtual void ChangeEnded(const ChangeRecord& record) = 0;
};

// The outlets' own rules, hooked to the strip: told after the worker's
// reports and about once a second (Controller::EvaluateRules) when no other
// entry runs, so they may ask changes; asked which outlets a restore at
// start or a reconnection may switch on; and told every change's end, before
// the observer.
class IStripRules {
public:
    virtual ~IStripRules() = default;
    virtual int32_t FilterRestore(int32_t mask) = 0;
    virtual void Evaluate() = 0;
    virtual void ChangeEnded(const ChangeRecord& record) = 0;
};

int32_t MaskOf(const std::array<int32_t, kOutletCount>& states);
std::array<int32_t, kOutletCount> StatesOf(int32_t mask);

}  // namespace mxt

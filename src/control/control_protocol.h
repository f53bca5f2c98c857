// The control channel's messages: one JSON object per line each way, UTF-8,
// ending in "\n" (docs/control.md has the whole format with examples).
//
//   {"v":1,"op":"status"}                                  the state and the readings
//   {"v":1,"op":"readings"}                                the readings alone
//   {"v":1,"op":"switch","action":"on","outlets":[1,3]}    on, off or toggle; "outlets":"all"
//   {"v":1,"op":"set","pattern":"101000"}                  all six at once, outlet 1 first
//   {"v":1,"op":"energy","days":31}                        kWh and yen per outlet and day;
//                                                          or "months":12; "until":"2027-01-03"
//   {"v":1,"op":"rules"}                                   each outlet's rules and their state
//   {"v":1,"op":"rules-set","outlet":3,"keys":["TimerMinutes=30","Schedule1="]}
//   {"v":1,"op":"rules-clear","outlet":3}                  the settings file's keys ("" removes)
//
// Every reply carries "v" and "ok"; a failed one also "error" (a code from
// the list below, for programs) and "message" (for people). An "id" given in
// the request comes back in its reply. Keys a request does not need are
// ignored, so a newer client can talk to an older program about what both know.
//
// Nothing here touches the controller or a pipe: the parser is pure, so the
// fuzz target and the tests drive it directly.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "common/product.h"

namespace mxt::control {

constexpr int kProtocolVersion = 1;
// The longest request line taken, newline excluded; a longer one is answered
// "too-long" and the connection closed.
constexpr size_t kMaxRequestBytes = 4096;

// Error codes of failed replies.
namespace error {
inline constexpr char kBadJson[] = "bad-json";
inline constexpr char kBadRequest[] = "bad-request";
inline constexpr char kUnknownOp[] = "unknown-op";
inline constexpr char kVersion[] = "unsupported-version";
inline constexpr char kTooLong[] = "too-long";
inline constexpr char kNotConnected[] = "not-connected";
inline constexpr char kLinkLost[] = "link-lost";
inline constexpr char kPending[] = "pending";
inline constexpr char kWaiting[] = "waiting";
inline constexpr char kExiting[] = "exiting";
inline constexpr char kUnconfirmed[] = "unconfirmed";
inline constexpr char kNoAnswer[] = "no-answer";
inline constexpr char kServerBusy[] = "server-busy";
// A rule change that is not one (the key named in the message); nothing of
// it was applied.
inline constexpr char kBadRule[] = "bad-rule";
// The program keeps no energy ledger or rules (it is starting or ending).
inline constexpr char kUnavailable[] = "unavailable";
}  // namespace error

enum class Op { Status, Readings, Switch, Set, Energy, Rules, RulesSet, RulesClear };
enum class Action { On, Off, Toggle };

struct Request {
    Op op = Op::Status;
    // Switch: what to do to the outlets in `mask` (bit 0 outlet 1).
    Action action = Action::On;
    int32_t mask = 0;
    // Set: the six states, outlet 1 first.
    std::array<int32_t, kOutletCount> pattern{};
    // Energy: `count` days (or months), 0 for the default, ending with the
    // day `untilDay` (20270103; 0: today).
    bool months = false;
    int count = 0;
    int untilDay = 0;
    // RulesSet, RulesClear: the outlet (1..6); RulesSet: the key lines,
    // split at the first "=" ("Schedule1", "on 07:30 mon-fri").
    int outlet = 0;
    std::vector<std::pair<std::string, std::string>> ruleKeys;
    // The request's "id" as JSON text, echoed in the reply; empty when none.
    std::string id;
};

struct Error {
    std::string code;
    std::string message;
    std::string id;  // as far as the request could be read
};

// Parses one request line (without its newline). False with `error` filled.
bool ParseRequest(std::string_view line, Request& request, Error& error);

// The six states a switch request leaves, from the present ones.
std::array<int32_t, kOutletCount> ApplySwitch(const Request& request,
                                              const std::array<int32_t, kOutletCount>& present);

// What a reply says about one outlet. `watts` kNoReading: none (null in JSON).
struct OutletView {
    bool on = false;
    int32_t watts = -1;
    int32_t costTenths = 0;  // tenths of a yen per hour
    bool alarm = false;
};

struct StatusView {
    // "connected", "not-connected", "link-lost" or "exiting".
    std::string connection;
    std::string port;  // "COM3"; empty when there is no link
    // An outlet change is being sent: a switch now would be refused.
    bool pending = false;
    std::array<OutletView, kOutletCount> outlets{};
};

// Reply lines, each ending in "\n".
std::string StatusReply(const Request& request, const StatusView& status);
std::string ReadingsReply(const Request& request, const StatusView& status);
// A switch or set the device confirmed: the six states it accepted.
std::string SwitchReply(const Request& request, const std::array<int32_t, kOutletCount>& states);
// Energy: a column per day (month), oldest first, exact in thousandths.
struct EnergyColumnView {
    std::string period;  // "2027-01-03", or "2027-01" for a month
    bool inProgress = false;
    std::array<int64_t, kOutletCount> milliWh{};
    std::array<int64_t, kOutletCount> milliYen{};
};
struct EnergyView {
    bool months = false;
    std::string log;  // the path of the log the figures come from
    std::vector<EnergyColumnView> columns;
};
std::string EnergyReply(const Request& request, const EnergyView& energy);

// Rules: an outlet's key lines and their state.
struct OutletRulesView {
    std::vector<std::string> lines;  // "Schedule1=on 07:30 mon-fri", ...
    bool tripped = false;
    // "none", "armed", "counting", "tripped" (trip only); empty: not known
    // (the rules of a file, null in JSON).
    std::string trip = "none";
    std::string standby = "none";
    std::string timer = "none";
    int64_t standbyLeftS = -1;  // while counting; -1: none
    int64_t timerLeftS = -1;
    std::string nextSwitchAt;  // local "2027-01-04T07:30"; empty: none
    bool nextSwitchOn = false;
};
std::string RulesReply(const Request& request,
                       const std::array<OutletRulesView, kOutletCount>& outlets);
// The "outlets" list of such replies as JSON text, for mxt52ctl's output.
std::string RulesOutletsJson(const std::vector<std::pair<int, OutletRulesView>>& outlets);
// A change in force: the outlet's rules now, and whether the settings file
// holds them (false: for this run only).
std::string RulesChangedReply(const Request& request, const OutletRulesView& outlet, bool saved);

// The most key lines of one rules-set (the days and months of an energy
// request: energy_history.h).
constexpr size_t kMaxRuleKeys = 32;

std::string ErrorReply(const Error& error);
std::string ErrorReply(const std::string& id, const char* code, const std::string& message);

// "101000" from six states and back (false for anything but six 0/1 digits).
std::string PatternText(const std::array<int32_t, kOutletCount>& states);
bool ParsePattern(std::string_view text, std::array<int32_t, kOutletCount>& states);

}  // namespace mxt::control

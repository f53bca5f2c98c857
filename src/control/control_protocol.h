// The control channel's messages: one JSON object per line each way, UTF-8,
// ending in "\n" (docs/control.md has the whole format with examples).
//
//   {"v":1,"op":"status"}                                  the state and the readings
//   {"v":1,"op":"readings"}                                the readings alone
//   {"v":1,"op":"switch","action":"on","outlets":[1,3]}    on, off or toggle; "outlets":"all"
//   {"v":1,"op":"set","pattern":"101000"}                  all six at once, outlet 1 first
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
}  // namespace error

enum class Op { Status, Readings, Switch, Set };
enum class Action { On, Off, Toggle };

struct Request {
    Op op = Op::Status;
    // Switch: what to do to the outlets in `mask` (bit 0 outlet 1).
    Action action = Action::On;
    int32_t mask = 0;
    // Set: the six states, outlet 1 first.
    std::array<int32_t, kOutletCount> pattern{};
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
std::string ErrorReply(const Error& error);
std::string ErrorReply(const std::string& id, const char* code, const std::string& message);

// "101000" from six states and back (false for anything but six 0/1 digits).
std::string PatternText(const std::array<int32_t, kOutletCount>& states);
bool ParsePattern(std::string_view text, std::array<int32_t, kOutletCount>& states);

}  // namespace mxt::control

// The strip's MQTT topics (the Linux bridge's and the Windows program's), and what a message on a
// command topic asks for.
//
//   <base>/availability          online / offline (retained; offline is the will)
//   <base>/outlet/<n>/state      ON / OFF (retained), only what the device confirmed
//   <base>/outlet/<n>/set        commands: ON / OFF
//   <base>/outlet/<n>/power      W, whole watts
//   <base>/outlet/<n>/cost       yen per hour, one decimal
//   <base>/outlet/<n>/energy     kWh in total, three decimals, never going down
//   <base>/outlet/<n>/alarm      ON / OFF
//   <base>/outlet/<n>/event      JSON, not retained: one message per switch of the outlet
//   <base>/status                JSON: the link, and counts of commands
//
// n is 1..6. The base is "mxt52/<id>" unless configured.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace mxt::mqtt {

// The availability topic's payloads; offline is also the will.
constexpr char kOnline[] = "online";
constexpr char kOffline[] = "offline";

// Where Home Assistant says "online" when it (re)starts: then it reads the
// discovery configs again.
constexpr char kHaStatusTopic[] = "homeassistant/status";

// Command payloads longer than this are refused without a look at them.
constexpr size_t kMaxCommandPayload = 16;

class Topics {
public:
    explicit Topics(std::string base) : m_base(std::move(base)) {}

    const std::string& Base() const { return m_base; }
    std::string Availability() const { return m_base + "/availability"; }
    std::string Status() const { return m_base + "/status"; }
    std::string Outlet(int n, const char* leaf) const {
        return m_base + "/outlet/" + std::to_string(n) + "/" + leaf;
    }
    std::string State(int n) const { return Outlet(n, "state"); }
    std::string Set(int n) const { return Outlet(n, "set"); }
    std::string Power(int n) const { return Outlet(n, "power"); }
    std::string Cost(int n) const { return Outlet(n, "cost"); }
    std::string Energy(int n) const { return Outlet(n, "energy"); }
    std::string Alarm(int n) const { return Outlet(n, "alarm"); }
    std::string Event(int n) const { return Outlet(n, "event"); }
    // The subscription that takes every command topic (and any other outlet
    // number, so that those are seen and counted).
    std::string SetFilter() const { return m_base + "/outlet/+/set"; }

private:
    std::string m_base;
};

struct OutletCommand {
    int outlet = 0;  // 1..6
    bool on = false;
};

enum class CommandVerdict {
    Accepted,
    UnknownOutlet,  // not 1..6
    BadPayload,     // neither ON nor OFF
    TooLong,        // longer than kMaxCommandPayload
    Retained,       // a retained command: it would switch again at every restart
    NotACommand,    // not a command topic of ours
};

// What a message asks for. `payload` may be cut short: `fullLength` is its
// real length.
CommandVerdict ParseOutletCommand(const Topics& topics, std::string_view topic,
                                  std::string_view payload, size_t fullLength, bool retained,
                                  OutletCommand& command);

const char* VerdictName(CommandVerdict verdict);

// "12.3": tenths of a yen per hour as the cost topics say it.
std::string CostText(int32_t tenths);

// A topic level or prefix as configured: no wildcards, no empty levels, no
// leading or trailing "/". False (with the reason) otherwise.
bool CheckTopicPrefix(std::string_view prefix, std::string& why);

}  // namespace mxt::mqtt

// The simulated MXT-52: six outlets with a load each, the replies to the four
// commands, and the faults that can be switched on to imitate a misbehaving
// device. Pure logic without I/O, so the program loop only moves bytes.
#pragma once

#include <array>
#include <cstdint>
#include <deque>
#include <string>

namespace mxt::sim {

constexpr int kOutlets = 6;

enum Fault : uint32_t {
    kFaultSilent = 1u << 0,     // no reply at all
    kFaultWrongEcho = 1u << 1,  // set-outlets echo with other digits
    kFaultLowerOk = 1u << 2,    // set-outlets status "ok"
    kFaultLowerHex = 1u << 3,   // levels in lower-case hex
    kFaultCrLf = 1u << 4,       // replies end in CR LF
    kFaultNoise = 1u << 5,      // unsolicited bytes after each reply
    kFaultSlow = 1u << 6,       // replies delayed by the reply delay
    kFaultLong = 1u << 7,       // replies padded to an over-long line
    kFaultNoNewline = 1u << 8,  // replies without their newline
    kFaultHangup = 1u << 9,     // hang up at the next command (once)
    kFaultWrongId = 1u << 10,   // identity in lower case
    kFaultBabble = 1u << 11,    // a never-ending stream of bytes, replies and all
};

// Parses "silent", "crlf,slow", "none" ... into a set; false on an unknown name.
bool ParseFaults(const std::string& text, uint32_t& faults, std::string& error);
std::string FaultNames(uint32_t faults);
std::string AllFaultNames();

// What the device does with one received line.
struct Response {
    std::string bytes;    // what goes on the wire (may be empty)
    int delayMs = 0;      // when, after the line came in
    bool hangup = false;  // close the line instead of answering
};

class SimDevice {
public:
    SimDevice();

    // One received line, without its "\n" (a trailing "\r" is tolerated).
    Response Respond(const std::string& line);

    // A run-time control command ("load 3 128"); returns the reply line.
    // "next ESCAPED" queues exact bytes (log escapes) as the reply to the
    // next received line, whatever it is, instead of the normal reply.
    // "late MS" makes the next reply come MS late (on top of the slow
    // fault), once; the replies after it wait their turn, as a device that
    // answers in order does.
    // Commands about the pseudo-terminal itself are the program's.
    std::string Control(const std::string& command);

    std::string NoiseBytes() const { return m_noise + "\n"; }
    int NoiseDelayMs() const { return m_noiseDelayMs; }
    uint32_t Faults() const { return m_faults; }

    // Settings, also used by the command line.
    bool SetLoad(int outlet, int value);
    void SetOutlet(int outlet, bool on) { m_on[outlet - 1] = on; }
    void SetFaults(uint32_t faults) { m_faults = faults; }
    void SetIdentity(const std::string& identity) { m_identity = identity; }
    void SetDelayMs(int ms) { m_delayMs = ms; }
    void SetLongLength(int length) { m_longLength = length; }
    void SetNoise(const std::string& noise) { m_noise = noise; }
    void SetNoiseDelayMs(int ms) { m_noiseDelayMs = ms; }

    // "outlets=001000 loads=25,... faults=none delay=1500 eon=1"
    std::string State() const;

private:
    std::string Frame(std::string text) const;

    std::array<bool, kOutlets> m_on{};
    std::array<int, kOutlets> m_load{};
    uint32_t m_faults = 0;
    std::string m_identity = "MXT-52 SIMULATOR";
    int m_delayMs = 1500;
    int m_longLength = 2000;
    std::string m_noise = "5A";
    int m_noiseDelayMs = 20;
    int m_eonCount = 0;
    std::deque<std::string> m_nextReplies;  // canned replies, one per line, first in first out
    std::deque<int> m_lateReplies;          // extra delays of the next replies, one each
};

}  // namespace mxt::sim

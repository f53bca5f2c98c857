// comm_probe: CCommPort and the protocol on the Win32 backend, driven line by
// line through stdin/stdout by a native test under Wine (native/wine_rig.cpp).
// Byte strings travel as hexadecimal, so any byte survives the pipes.
//
//   open N | close | setlines R D | write HEX | readline TIMEOUT SIZE
//   identify | set S1 .. S6 | level N | vanished | pause MS | granularity US
//   resync | level-after-set N | awaits-late-reply
//   quit
//
// One reply line per command: the result code, and for readline
// "RC LENGTH ELAPSED_MS HEX".
#include <fcntl.h>
#include <io.h>

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <sstream>
#include <string>
#include <vector>

#include "common/tick_clock.h"
#include "device/comm_port.h"
#include "device/protocol.h"

namespace {

// Two digits for each byte, high half first: byte 0x4F becomes "4F". A length of 0 gives an empty
// string, which is how a readline reply without text ends.
std::string ToHex(const char* bytes, size_t length) {
    static const char kDigits[] = "0123456789ABCDEF";
    std::string hex;
    for (size_t i = 0; i < length; ++i) {
        // Plain char may be signed; without the cast a byte of 0x80 or more would shift to a
        // negative index into kDigits.
        const auto b = static_cast<unsigned char>(bytes[i]);
        hex += kDigits[b >> 4];
        hex += kDigits[b & 15];
    }
    return hex;
}

// An odd count of digits is refused before `bytes` is touched; a bad pair found later leaves the
// pairs already decoded in it. Empty text succeeds with no bytes, so a write without an argument
// writes 0 bytes.
bool FromHex(const std::string& hex, std::string& bytes) {
    if (hex.size() % 2 != 0) {
        return false;
    }
    bytes.clear();
    for (size_t i = 0; i < hex.size(); i += 2) {
        unsigned value = 0;
        if (std::sscanf(hex.c_str() + i, "%2x", &value) != 1) {
            return false;
        }
        bytes += static_cast<char>(value);
    }
    return true;
}

// Runs one command and returns its reply without a line end; main adds that. Numbers start at 0,
// so an argument left out counts as 0.
std::string Run(mxt::CCommPort& port, const std::string& line) {
    std::istringstream in(line);
    std::string verb;
    in >> verb;
    if (verb == "open") {
        int n = 0;
        in >> n;
        return port.Open({n, 115200, 8, 0, 1, 0}) != 0 ? "1" : "0";
    }
    if (verb == "close") {
        port.Close();
        return "ok";
    }
    if (verb == "setlines") {
        int rts = 0;
        int dtr = 0;
        in >> rts >> dtr;
        return std::to_string(port.SetLines(rts, dtr));
    }
    if (verb == "write") {
        std::string hex;
        std::string bytes;
        in >> hex;
        if (!FromHex(hex, bytes)) {
            return "error bad hex";
        }
        return std::to_string(port.Write(bytes.data(), static_cast<int>(bytes.size())));
    }
    if (verb == "readline") {
        int timeoutMs = 0;
        int size = 0;
        in >> timeoutMs >> size;
        // Checked before the buffer is made: a negative size would turn into a huge size_t, and 1
        // << 20 caps the buffer at 1 MiB plus the guard.
        if (size < 0 || size > 1 << 20) {
            return "error bad size";
        }
        // A guard zone behind the buffer shows a write past `size`.
        std::vector<char> buffer(static_cast<size_t>(size) + 64, '#');
        // A -1 in the reply shows that ReadLine never set the length.
        int length = -1;
        const uint32_t start = mxt::TickCount();
        int rc = port.ReadLine(buffer.data(), timeoutMs, size, length);
        const int32_t elapsed = mxt::TicksSince(start, mxt::TickCount());
        for (size_t i = static_cast<size_t>(size); i < buffer.size(); ++i) {
            if (buffer[i] != '#') {
                // Takes the place of the port's own result, so the overrun reaches the test as a
                // wrong code.
                rc = -2;
            }
        }
        // The length is used to read the buffer only after a finished line and only when it leaves
        // room for a terminator: size 16 allows 0 to 15. Otherwise the reply ends with an empty
        // hex field.
        const size_t shown =
            rc == mxt::kCommDone && length >= 0 && length < size ? static_cast<size_t>(length) : 0;
        return std::to_string(rc) + " " + std::to_string(length) + " " + std::to_string(elapsed) +
               " " + ToHex(buffer.data(), shown);
    }
    if (verb == "identify") {
        return std::to_string(mxt::IdentifyDevice(port));
    }
    if (verb == "resync") {
        return std::to_string(mxt::ResyncLine(port));
    }
    if (verb == "awaits-late-reply") {
        return port.AwaitsLateReply() ? "1" : "0";
    }
    if (verb == "set") {
        int32_t states[mxt::kOutletCount] = {};
        for (int32_t& s : states) {
            in >> s;
        }
        return std::to_string(mxt::SetOutletStates(port, states));
    }
    if (verb == "level") {
        int channel = 0;
        in >> channel;
        int32_t level = -1;
        // A failed read is answered with -1, whatever the call left in `level`.
        return std::to_string(mxt::ReadOutletLevel(port, channel, level) ? level : -1);
    }
    if (verb == "level-after-set") {
        int channel = 0;
        in >> channel;
        int32_t level = -1;
        return std::to_string(mxt::ReadOutletLevelAfterLateSet(port, channel, level) ? level : -1);
    }
    if (verb == "vanished") {
        return port.Vanished() ? "1" : "0";
    }
    if (verb == "granularity") {
        uint32_t us = 0;
        in >> us;
        mxt::SetWaitGranularityUs(us);
        return "ok";
    }
    if (verb == "pause") {
        int ms = 0;
        in >> ms;
        mxt::PauseMs(static_cast<uint32_t>(ms));
        return "ok";
    }
    return "error unknown command " + verb;
}

}  // namespace

int main() {
    // In text mode the C runtime would write "\r\n" for each "\n" and take a Ctrl-Z byte in the
    // input as its end.
    _setmode(_fileno(stdout), _O_BINARY);
    _setmode(_fileno(stdin), _O_BINARY);
    mxt::CCommPort port;
    std::printf("ready\n");
    // Output to a pipe is buffered, so without a flush here and after each reply the other side
    // would wait for a line still held in this process.
    std::fflush(stdout);
    // The longest command is 65534 characters plus its newline; after "write " that leaves 65528
    // digits, or 32764 bytes. fgets would hand over a longer line in pieces, each run as a command
    // of its own.
    char line[1 << 16];
    // End of input ends the loop just as quit does, so the probe also stops when the rig closes
    // its pipe or dies.
    while (std::fgets(line, sizeof line, stdin) != nullptr) {
        std::string command(line);
        while (!command.empty() && (command.back() == '\n' || command.back() == '\r')) {
            command.pop_back();
        }
        if (command == "quit") {
            break;
        }
        std::printf("%s\n", Run(port, command).c_str());
        std::fflush(stdout);
    }
    return 0;
}

/*
 * Turns the command line into an Options record for the server and initial settings written
 * straight into the SimDevice, and holds the help text. ParseOptions walks the arguments once,
 * left to right, and stops at the first error, with the settings before it already applied; main
 * exits in that case without using them. Numbers are checked here against the ranges the control
 * commands use, so that a bad one is reported with the option it came from.
 */
#include "sim_options.h"

#include <cstdlib>

namespace mxt::sim {

namespace {

// Base 0 accepts decimal, 0x hexadecimal and, after a leading zero, octal. The end check refuses
// trailing text such as "12ms". A number too big for a long needs no check of its own: strtol
// returns the largest or smallest long, which lies outside the ranges used here.
bool ToInt(const std::string& text, long low, long high, long& value) {
    if (text.empty()) {
        return false;
    }
    char* end = nullptr;
    value = std::strtol(text.c_str(), &end, 0);
    return end == text.c_str() + text.size() && value >= low && value <= high;
}

// Lets ParseOptions tell an unknown option from one that lacks its value before any branch runs. A
// new option with a value needs its name here and a branch there: without the name it is reported
// as unknown, and without the branch its value is read as the next option.
bool IsValueOption(const std::string& arg) {
    for (const char* option : {"--link", "--log", "--control", "--identity", "--load", "--outlets",
                               "--fault", "--delay", "--noise-delay", "--long-length", "--noise"}) {
        if (arg == option) {
            return true;
        }
    }
    return false;
}

}  // namespace

const char* UsageText() {
    // The raw literal keeps backslashes as typed, so the example 80\r\n prints as such; a closing
    // parenthesis directly followed by a double quote would end the text early. The defaults and
    // fault names are copies of those in SimDevice and kFaultNames and have to be changed along
    // with them.
    return R"(Usage: mxt52-sim [options]

Plays an MXT-52 power strip on a pseudo-terminal. The first line on stdout is
the terminal's path (e.g. /dev/pts/4); open it as the serial port.

Options:
  --link PATH          make PATH a symlink to the terminal (an old one is replaced)
  --log PATH           append every line received, as "<monotonic ms> <line>"
  --control PATH       listen for run-time commands on a Unix socket at PATH
  --identity TEXT      reply to WHO? (default "MXT-52 SIMULATOR")
  --load N=V           load of outlet N (1-6) as a level 0-255 (255 = 1000 W);
                       repeatable; defaults 25,51,102,128,204,255
  --outlets BITS       initial outlet states, six 0/1 for outlets 1-6 (default all off)
  --fault LIST         faults from the start, comma separated (see below)
  --delay MS           reply delay of the "slow" fault (default 1500)
  --long-length N      length of a "long" reply line (default 2000)
  --noise TEXT         line sent by the "noise" fault (default "5A")
  --noise-delay MS     how long after a reply the noise follows (default 20)
  --quiet              no messages on stderr except errors
  --no-stdin           do not read commands from stdin
  --exit-on-eof        quit when stdin reaches its end (for a starting process)
  --help               this text

Replies: WHO? -> identity; EON -> nothing; SC<H><L> -> the echo, TAB, "OK"
(switches the outlets); RC<n> -> two upper-case hex digits of outlet n's load,
"00" while it is off; anything else -> "ERR".

Faults: silent wrong-echo lower-ok lower-hex crlf noise slow long no-newline
hangup wrong-id babble. "babble" sends "Z" bytes without end; "hangup" acts
once, at the next command, and "reopen" brings the line back on a new
terminal behind the same --link.

Commands (stdin, or one per line on the --control socket; one reply line,
"ok ..." or "error ..."):
  load N V        set outlet N's load (0-255)
  outlet N on|off switch outlet N as if commanded
  fault LIST|none set the faults (no argument: show them)
  delay MS | noise TEXT | noise-delay MS | long-length N | identity TEXT
  next BYTES      reply BYTES, exactly, to the next line instead of the normal
                  reply (queued; escapes as in the log: next 80\r\n)
  late MS         the next reply comes MS late, once (queued); the replies
                  after it keep their order
  send BYTES      send BYTES at once, unasked
  state           outlets, loads, faults, delay, path, lines received
  path            the current terminal path
  hangup          close the terminal now (the program sees the port vanish)
  reopen          a new terminal, --link pointed at it; replies its path
  ping | help | quit
)";
}

bool ParseOptions(int argc, char** argv, Options& options, SimDevice& device, std::string& error) {
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        const bool hasValue = i + 1 < argc;
        // Moves the loop on to the next argument and returns it, so a branch must call it just
        // once. It takes the argument whatever it looks like: "--link --quiet" gives a link named
        // "--quiet". The empty string is only a fallback, as the branches that call it come after
        // the missing-value test.
        const auto value = [&]() -> std::string { return hasValue ? argv[++i] : std::string(); };
        long number = 0;
        if (arg == "--help" || arg == "-h") {
            // Parsing goes on after this, so a bad option further along still ends in an error
            // instead of the help text.
            options.help = true;
        } else if (arg == "--quiet") {
            options.quiet = true;
        } else if (arg == "--no-stdin") {
            options.stdinCommands = false;
        } else if (arg == "--exit-on-eof") {
            options.exitOnEof = true;
        } else if (!IsValueOption(arg)) {
            error = "unknown option " + arg;
            return false;
        } else if (!hasValue) {
            error = arg + " needs a value";
            return false;
        } else if (arg == "--link") {
            options.link = value();
        } else if (arg == "--log") {
            options.logPath = value();
        } else if (arg == "--control") {
            options.control = value();
        } else if (arg == "--identity") {
            device.SetIdentity(value());
        } else if (arg == "--load") {
            const std::string v = value();
            const size_t eq = v.find('=');
            long outlet = 0;
            // For "3=128" the split gives outlet 3 and level 128. An empty side, as in "=5", fails
            // in ToInt, and so does "3=1=2", because the second part keeps its "=".
            if (eq == std::string::npos || !ToInt(v.substr(0, eq), 1, kOutlets, outlet) ||
                !ToInt(v.substr(eq + 1), 0, 255, number)) {
                error = "--load wants N=V with N 1-6 and V 0-255, not " + v;
                return false;
            }
            device.SetLoad(static_cast<int>(outlet), static_cast<int>(number));
        } else if (arg == "--outlets") {
            const std::string v = value();
            // The length is tested first, so the loop below can index a character for each outlet.
            // In "001000" the third character switches outlet 3 on.
            if (v.size() != kOutlets || v.find_first_not_of("01") != std::string::npos) {
                error = "--outlets wants six 0/1 characters, not " + v;
                return false;
            }
            for (int n = 1; n <= kOutlets; ++n) {
                device.SetOutlet(n, v[static_cast<size_t>(n - 1)] == '1');
            }
        } else if (arg == "--fault") {
            uint32_t faults = 0;
            // ParseFaults fills in the error itself. With the option given twice the later list
            // replaces the earlier one; the two are not merged.
            if (!ParseFaults(value(), faults, error)) {
                return false;
            }
            device.SetFaults(faults);
        } else if (arg == "--delay" || arg == "--noise-delay" || arg == "--long-length") {
            const std::string v = value();
            // One range serves two delays in milliseconds, up to ten minutes, and a length in
            // characters. Its upper end also keeps the casts to int below exact.
            if (!ToInt(v, 0, 600000, number)) {
                error = arg + " wants a number, not " + v;
                return false;
            }
            if (arg == "--delay") {
                device.SetDelayMs(static_cast<int>(number));
            } else if (arg == "--noise-delay") {
                device.SetNoiseDelayMs(static_cast<int>(number));
            } else {
                device.SetLongLength(static_cast<int>(number));
            }
        } else if (arg == "--noise") {
            device.SetNoise(value());
        }
    }
    return true;
}

}  // namespace mxt::sim

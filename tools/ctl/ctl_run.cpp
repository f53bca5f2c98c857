#include "ctl_run.h"

#include <chrono>
#include <cstdio>
#include <thread>

#include "control/control_protocol.h"
#include "ctl_channel.h"
#include "ctl_exit.h"
#include "ctl_port.h"
#include "ctl_strip.h"
#include "settings/profile_text.h"

namespace mxt::ctl {
namespace {

using Clock = std::chrono::steady_clock;

void Print(const std::string& text) {
    std::fputs(text.c_str(), stdout);
    // When stdout is a pipe or a file it is buffered in blocks; without the flush a reader of the
    // watch would get its lines late and in bursts.
    std::fflush(stdout);
}

int Watch(Strip& strip, const Options& options) {
    Print(WatchHeader(options.format));
    // Adding 0.5 before the cast rounds to the nearest millisecond: 1.2346 s gives 1235.1 and so
    // 1235 ms, not 1234.
    const auto interval =
        std::chrono::milliseconds(static_cast<int64_t>(options.intervalSeconds * 1000.0 + 0.5));
    auto next = Clock::now();
    for (long lines = 0; options.count == 0 || lines < options.count; ++lines) {
        if (lines > 0) {
            // The deadline moves on from the previous deadline, not from now, so the time a read
            // takes does not add up as drift. After a read longer than the interval, sleep_until
            // returns at once and the lines catch up.
            next += interval;
            std::this_thread::sleep_until(next);
        }
        Snapshot snapshot;
        const Outcome read = strip.Read(snapshot);
        // The first failed read ends the watch with that read's exit code.
        if (read.code != kExitOk) {
            return Fail(read);
        }
        Print(WatchLine(snapshot, options.format, UtcNow()));
    }
    return kExitOk;
}

int Execute(Strip& strip, const Options& options) {
    switch (options.command) {
        case Command::Status: {
            Snapshot snapshot;
            const Outcome read = strip.Read(snapshot);
            if (read.code != kExitOk) {
                return Fail(read);
            }
            Print(options.json ? StatusJson(snapshot) : StatusTable(snapshot));
            return kExitOk;
        }
        case Command::Watch:
            return Watch(strip, options);
        case Command::Log:
        case Command::Rules:
            return kExitUsage;  // never here: Run answers them before any strip is reached
        case Command::Energy:
            return RunEnergy(options.energy);
        case Command::On:
        case Command::Off:
        case Command::Toggle:
        case Command::Set:
            break;
    }
    std::array<int32_t, kOutletCount> states{};
    const Outcome changed = strip.Change(options, states);
    if (changed.code != kExitOk) {
        return Fail(changed);
    }
    Print(control::PatternText(states) + "\n");
    return kExitOk;
}

int Direct(const std::string& port, const Options& options) {
    Outcome opened;
    const auto strip = OpenDirectStrip(port, options.unitPrice, opened);
    if (!strip) {
        return Fail(opened);
    }
    return Execute(*strip, options);
}

// Whether a program runs: a connection made and let go at once (each
// request makes its own).
ProgramChannel::Open ProbeProgram(std::string& error) {
    ProgramChannel channel;
    return channel.Connect(error);
}

}  // namespace

int Run(const Options& options) {
    if (options.command == Command::Energy) {
        return RunEnergy(options.energy);  // the program or the log file; never the port
    }
    if (options.command == Command::Rules) {
        return RunRules(options.rules);  // the program or a file; never the port
    }
    std::string error;
    if (options.command == Command::Log) {
        // The file alone: no program is asked, no port opened.
        std::string out;
        const int code = RunLog(options.log, out, error);
        if (code != kExitOk) {
            return Fail({code, error});
        }
        Print(out);
        return kExitOk;
    }
    const ProgramChannel::Open program = ProbeProgram(error);
    if (program == ProgramChannel::Open::Untrusted && options.port.empty()) {
        return Fail({kExitUntrusted, error});
    }
    if (program == ProgramChannel::Open::Failed && options.port.empty()) {
        return Fail({kExitFailure, error});
    }
    if (program == ProgramChannel::Open::NoProgram && options.port.empty() &&
        ProgramChannel::ProgramWindowExists()) {
        // It holds the port: opening it beside the program is no way out.
        return Fail({kExitFailure,
                     "MXT52.EXE runs but its control channel is unavailable (its balloon said "
                     "why, or it is just starting or ending); exit MXT52.EXE and start it "
                     "again, or exit it and use --port"});
    }
    const bool programRuns = program == ProgramChannel::Open::Connected;
    if (!options.port.empty()) {
        if (programRuns) {
            // The program's own port is never opened beside it (Windows would
            // refuse; Wine would not, and two masters would talk at once).
            Snapshot held;
            if (MakeProgramStrip()->Read(held).code == kExitOk &&
                ProfileNamesEqual(held.port, options.port)) {
                return Fail({kExitPortBusy, options.port +
                                                " is in use by MXT52.EXE; leave out --port to go "
                                                "through the program"});
            }
        }
        return Direct(options.port, options);
    }
    if (programRuns) {
        return Execute(*MakeProgramStrip(), options);
    }
    if (!options.environmentPort.empty()) {
        return Direct(options.environmentPort, options);
    }
    return Fail(NoPortNamed());
}

}  // namespace mxt::ctl

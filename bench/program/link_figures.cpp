// Link figures of the real program under Wine against the simulator, measured
// from outside as a user would see them:
//   - a strip that falls silent: how soon after the first command it left
//     unanswered the program shows the link lost;
//   - the strip answering again: how soon it is polled again;
//   - how long the window takes to answer at worst while the program changes
//     port (the old strip switched off, a silent device identified), and
//     while Exit waits for a silent strip;
//   - Exit to program gone, with a healthy strip, and to the warning with a
//     silent one (from the moment the driver has posted Exit).
//
//   xvfb-run -a build/windows-x64/native-tools/bin/mxt52-bench-link [--rounds N]
//
// It uses the build tree it was built in (its Wine prefix, COM5 and COM6).
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <future>
#include <string>
#include <thread>
#include <vector>

#include "child_process.h"
#include "program_rig.h"
#include "sim_client.h"

namespace {

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;
using mxt::e2e::kBoxCaption;
using mxt::e2e::kDialogTitle;

constexpr int kCom = 5;
constexpr int kSilentCom = 6;
constexpr char kGreen[] = "0x00ff00";
constexpr char kButtonConnect[] = "1011";
constexpr char kButtonDisconnect[] = "1012";

double MsSince(Clock::time_point start) {
    return std::chrono::duration<double, std::milli>(Clock::now() - start).count();
}

// steady_clock milliseconds, the clock of the simulator's log.
double NowMs() {
    return std::chrono::duration<double, std::milli>(Clock::now().time_since_epoch()).count();
}

template <class Condition>
bool WaitUntil(Condition done, int timeoutMs) {
    const auto deadline = Clock::now() + std::chrono::milliseconds(timeoutMs);
    while (!done()) {
        if (Clock::now() >= deadline) {
            return false;
        }
        std::this_thread::sleep_for(10ms);
    }
    return true;
}

// The build tree this program belongs to: BUILD/native-tools/bin/<exe>.
std::string BuildTree() {
    const std::filesystem::path exe = std::filesystem::read_symlink("/proc/self/exe");
    return exe.parent_path().parent_path().parent_path().string();
}

void SetDefault(const char* name, const std::string& value) {
    setenv(name, value.c_str(), 0);
}

class Bench {
public:
    bool Start() {
        const std::string build = BuildTree();
        SetDefault("MXT52_WINE_RUN", build + "/wine-run");
        SetDefault("MXT52_BIN_DIR", build + "/bin");
        SetDefault("MXT52_BUILD_DIR", build);
        SetDefault("MXT52_PORTS_DIR", build + "/ports");
        SetDefault("MXT52_SIM", build + "/native-tools/bin/mxt52-sim");
        SetDefault("WINEPREFIX", build + "/wineprefix");
        // A persistent server and one warm-up program, as the tests have them.
        mxt::e2e::ChildProcess server;
        server.Start({"/usr/lib/wine/wineserver", "-p"});
        server.WaitExit(10000);
        mxt::e2e::ChildProcess warmUp;
        warmUp.Start({build + "/wine-run", "cmd", "/c", "exit"});
        warmUp.WaitExit(60000);

        m_rig = std::make_unique<mxt::e2e::ProgramRig>();
        if (!m_rig->Prepare("bench-link")) {
            std::fprintf(stderr, "%s\n", m_rig->Error().c_str());
            return false;
        }
        std::filesystem::remove_all(m_rig->PortLink(kCom));
        std::filesystem::remove_all(m_rig->PortLink(kSilentCom));
        if (!m_sim.Start({"--link", m_rig->PortLink(kCom), "--load", "2=128"}) ||
            !m_silent.Start({"--link", m_rig->PortLink(kSilentCom), "--fault", "silent"})) {
            std::fprintf(stderr, "simulator: %s%s\n", m_sim.Error().c_str(),
                         m_silent.Error().c_str());
            return false;
        }
        return true;
    }

    bool StartProgram() {
        m_rig->WriteSettingsBeside({"[Setting]", "Run=1", "Com=5", "AutoSet=1", "Ac2=1"});
        const size_t before = m_sim.ReceivedLines().size();
        // The window shown: the buttons' colours are read off the screen.
        return m_rig->StartProgram() &&
               m_rig->Drive({"wait", kDialogTitle, "30000"}).exitCode == 0 &&
               WaitForLine(m_sim, "RC1", before, 30000) &&
               m_rig->Drive({"command", kDialogTitle, "32771"}).exitCode == 0;
    }

    std::string Pixel(const char* id) {
        return m_rig->DriveText({"pixel", kDialogTitle, id, "3", "3"});
    }

    // The longest the window takes to answer during the next `ms`.
    std::future<int> MeasureLatency(int ms) {
        return std::async(std::launch::async, [this, ms] {
            const std::string out = m_rig->DriveText({"latency", kDialogTitle, std::to_string(ms)});
            return out.empty() || out == "no answer" ? -1 : std::stoi(out);
        });
    }

    // Silence until the lost link shows, counted from the first command left
    // unanswered (and from the time-out of the second, the worker's own
    // moment of giving up), then an answering strip until it is polled
    // again. -1 where it never happened.
    void LinkRound(double& lossShownMs, double& afterLastMs, double& backPolledMs) {
        lossShownMs = afterLastMs = backPolledMs = -1;
        const double silentAtMs = NowMs();
        m_sim.Ok("fault silent");
        if (WaitUntil([&] { return Pixel(kButtonDisconnect) == kGreen; }, 10000)) {
            const double shownAtMs = NowMs();
            std::vector<mxt::sim::LogLine> unanswered;
            for (const mxt::sim::LogLine& line : m_sim.ReadLog()) {
                if (line.ms >= silentAtMs && unanswered.size() < 2) {
                    unanswered.push_back(line);
                }
            }
            if (unanswered.size() == 2) {
                lossShownMs = shownAtMs - unanswered[0].ms;
                afterLastMs = shownAtMs - (unanswered[1].ms + TimeOutMs(unanswered[1].line));
            }
        }
        const double backAt = NowMs();
        m_sim.Ok("fault none");
        if (WaitUntil([&] { return PolledSince(backAt) > 0; }, 10000)) {
            backPolledMs = PolledSince(backAt) - backAt;
        }
        WaitUntil([&] { return Pixel(kButtonConnect) == kGreen; }, 10000);
        std::this_thread::sleep_for(1500ms);  // readings flow again
    }

    // To the silent device's port and back: the old strip is switched off and
    // the silent device is asked who it is (on the user-interface thread).
    int PortChangeLatency() {
        auto latency = MeasureLatency(8000);
        std::this_thread::sleep_for(300ms);
        m_rig->ChooseComboItem(kDialogTitle, "1002", "COM" + std::to_string(kSilentCom));
        m_rig->Drive({"answer", kBoxCaption, "ok", "10000"});
        std::this_thread::sleep_for(500ms);
        m_rig->ChooseComboItem(kDialogTitle, "1002", "COM" + std::to_string(kCom));
        return latency.get();
    }

    // Exit with a silent strip: to the warning, the window's worst answer
    // meanwhile, then Cancel ends it.
    void SilentExit(double& toWarningMs, int& latencyMs, double& toGoneMs) {
        m_sim.Ok("fault silent");
        auto latency = MeasureLatency(5000);
        std::this_thread::sleep_for(300ms);
        m_rig->Drive({"command", kDialogTitle, "32775"});
        const auto exitAt = Clock::now();  // the driver's own start not counted
        const bool warned = m_rig->Drive({"msgbox", kBoxCaption, "10000"}).exitCode == 0;
        toWarningMs = warned ? MsSince(exitAt) : -1;
        latencyMs = latency.get();
        const auto answerAt = Clock::now();
        m_rig->Drive({"answer", kBoxCaption, "cancel", "5000"});
        toGoneMs = m_rig->WaitProgramExit(15000) ? MsSince(answerAt) : -1;
        m_sim.Ok("fault none");
    }

    double HealthyExit() {
        m_rig->Drive({"command", kDialogTitle, "32775"});
        const auto exitAt = Clock::now();  // the driver's own start not counted
        return m_rig->WaitProgramExit(15000) ? MsSince(exitAt) : -1;
    }

    void Stop() {
        mxt::e2e::ChildProcess server;
        server.Start({"/usr/lib/wine/wineserver", "-k"});
        server.WaitExit(10000);
    }

private:
    // The device's reply time-out of a command: 500 ms for a channel read,
    // 1000 ms for the others.
    static double TimeOutMs(const std::string& command) {
        return command.rfind("RC", 0) == 0 ? 500.0 : 1000.0;
    }

    // The time (log clock) of the first channel read after `sinceMs` that
    // followed an identification, or -1.
    double PolledSince(double sinceMs) const {
        bool identified = false;
        for (const mxt::sim::LogLine& line : m_sim.ReadLog()) {
            if (line.ms < sinceMs) {
                continue;
            }
            identified = identified || line.line == "WHO?";
            if (identified && line.line.rfind("RC", 0) == 0) {
                return line.ms;
            }
        }
        return -1;
    }

    static bool WaitForLine(const mxt::sim::SimProcess& sim, const std::string& text, size_t from,
                            int timeoutMs) {
        return WaitUntil(
            [&] {
                const auto lines = sim.ReceivedLines();
                return std::find(lines.begin() + static_cast<long>(std::min(from, lines.size())),
                                 lines.end(), text) != lines.end();
            },
            timeoutMs);
    }

    std::unique_ptr<mxt::e2e::ProgramRig> m_rig;
    mxt::sim::SimProcess m_sim;
    mxt::sim::SimProcess m_silent;
};

void PrintSeries(const char* what, std::vector<double> values) {
    std::sort(values.begin(), values.end());
    std::printf("%-44s", what);
    for (const double v : values) {
        std::printf(" %6.0f", v);
    }
    std::printf("  ms\n");
}

}  // namespace

int main(int argc, char** argv) {
    int rounds = 3;
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "--rounds") == 0 && i + 1 < argc) {
            rounds = std::max(1, std::atoi(argv[++i]));
        } else {
            std::fprintf(stderr, "usage: mxt52-bench-link [--rounds N]\n");
            return 2;
        }
    }
    Bench bench;
    if (!bench.Start() || !bench.StartProgram()) {
        std::fprintf(stderr, "the program did not come up\n");
        return 1;
    }
    std::vector<double> shown;
    std::vector<double> afterThird;
    std::vector<double> back;
    for (int i = 0; i < rounds; ++i) {
        double lossShown = 0;
        double third = 0;
        double backPolled = 0;
        bench.LinkRound(lossShown, third, backPolled);
        shown.push_back(lossShown);
        afterThird.push_back(third);
        back.push_back(backPolled);
    }
    PrintSeries("first unanswered command to lost shown:", shown);
    PrintSeries("  worker's last time-out to shown:", afterThird);
    PrintSeries("strip answering to polled again:", back);
    std::printf("%-44s %6d  ms\n",
                "window's longest answer, port change:", bench.PortChangeLatency());

    double toWarning = 0;
    int latency = 0;
    double toGone = 0;
    bench.SilentExit(toWarning, latency, toGone);
    std::printf("%-44s %6.0f  ms\n", "Exit with a silent strip to the warning:", toWarning);
    std::printf("%-44s %6d  ms\n", "window's longest answer, silent Exit:", latency);
    std::printf("%-44s %6.0f  ms\n", "  Cancel (end anyway) to program gone:", toGone);

    if (!bench.StartProgram()) {
        std::fprintf(stderr, "the program did not come up again\n");
        return 1;
    }
    std::printf("%-44s %6.0f  ms\n",
                "Exit with a healthy strip to program gone:", bench.HealthyExit());
    bench.Stop();
    return 0;
}

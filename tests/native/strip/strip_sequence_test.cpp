// Tries what nobody thought of: seeded random sequences against the
// simulator, with the real worker and no window. Requests come from the
// three channels as they make them (the menu's click, the pipe's request,
// MQTT's change), with Disconnect, a port change, the device's faults and
// pauses between them, and every sequence ends with Exit. After every step:
//
// - while the link is up and nothing is on its way, the confirmed states
//   equal the simulator's outlets;
// - no outlet comes on unless an ON for it was asked since it was last
//   asked off (no switch-off overturned), and once the strip is quiet no
//   outlet is on whose ON was reported failed (none carried out later by
//   itself);
// - Exit ends with the all-off confirmed, or the user warned.
//
// A failure prints the seed and the shortest sequence found that still
// fails. MXT_STRIP_SEQUENCE_SECONDS sets how long the sequences run
// (40 s by default, 10 s under the sanitizers, in lanes side by side); MXT_STRIP_SEQUENCE_SEED
// replays one seed. bench/strip_soak.sh runs a longer soak.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <chrono>
#include <cstdlib>
#include <iostream>
#include <mutex>
#include <random>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "control/control_handler.h"
#include "recording_view.h"
#include "resources/ui_texts.h"
#include "sim_client.h"
#include "strip/controller.h"

namespace mxt {
namespace {

using namespace std::chrono_literals;

enum class Op { Menu, Pipe, Mqtt, Disconnect, Connect, PortChange, Fault, Pause };

struct Step {
    Op op = Op::Pause;
    int value = 0;  // outlet (Menu), pattern (Pipe, Mqtt), fault index, pause ms
};

const char* const kFaults[] = {"fault none", "fault silent", "fault wrong-echo", "fault lower-ok",
                               "fault slow"};

std::string Describe(const Step& s) {
    switch (s.op) {
        case Op::Menu:
            return "menu " + std::to_string(s.value);
        case Op::Pipe:
            return "pipe set " + std::to_string(s.value);
        case Op::Mqtt:
            return "mqtt set " + std::to_string(s.value);
        case Op::Disconnect:
            return "disconnect";
        case Op::Connect:
            return "connect";
        case Op::PortChange:
            return "port change";
        case Op::Fault:
            return kFaults[s.value];
        case Op::Pause:
            return "pause " + std::to_string(s.value) + " ms";
    }
    return "?";
}

std::vector<Step> MakeSequence(uint32_t seed) {
    std::mt19937 random(seed);
    const auto pick = [&](int n) { return static_cast<int>(random() % static_cast<unsigned>(n)); };
    std::vector<Step> steps;
    const int count = 4 + pick(5);
    for (int i = 0; i < count; ++i) {
        Step s;
        switch (pick(12)) {
            case 0:
            case 1:
                s = {Op::Menu, 1 + pick(6)};
                break;
            case 2:
            case 3:
                s = {Op::Pipe, pick(64)};
                break;
            case 4:
            case 5:
                s = {Op::Mqtt, pick(64)};
                break;
            case 6:
                s = {Op::Disconnect, 0};
                break;
            case 7:
                s = {Op::Connect, 0};
                break;
            case 8:
                s = {Op::PortChange, 0};
                break;
            case 9:
            case 10:
                s = {Op::Fault, pick(static_cast<int>(std::size(kFaults)))};
                break;
            default:
                s = {Op::Pause, 25 * (1 + pick(12))};
                break;
        }
        steps.push_back(s);
    }
    return steps;
}

int32_t SimMask(sim::SimProcess& device) {
    const std::string state = device.Command("state");
    const size_t at = state.find("outlets=");
    if (at == std::string::npos || state.size() < at + 8 + kOutletCount) {
        return -1;
    }
    int32_t mask = 0;
    for (int i = 0; i < kOutletCount; ++i) {
        mask |= state[at + 8 + static_cast<size_t>(i)] == '1' ? 1 << i : 0;
    }
    return mask;
}

// One lane: its own simulator, its own two port numbers, one sequence at a
// time on a fresh strip.
class Lane {
public:
    explicit Lane(int index) : m_port(40 + 2 * index), m_otherPort(41 + 2 * index) {}

    bool Start(std::string& error) {
        if (!m_sim.Start({"--delay", "300"})) {
            error = m_sim.Error();
            return false;
        }
        SetPosixPortPath(m_port, m_sim.PtyPath());
        SetPosixPortPath(m_otherPort, m_sim.PtyPath());
        return true;
    }
    ~Lane() {
        SetPosixPortPath(m_port, "");
        SetPosixPortPath(m_otherPort, "");
    }

    // Runs `steps` then Exit; empty when every check held, else what broke.
    std::string Run(uint32_t seed, const std::vector<Step>& steps) {
        m_sim.Ok("fault none");
        for (int n = 1; n <= kOutletCount; ++n) {
            m_sim.Ok("outlet " + std::to_string(n) + " off");
        }
        test::RecordingView view;
        Controller strip(view);
        Checks checks;
        strip.SetObserver(&checks);
        view.controller = &strip;
        view.selectedPort = m_port;
        std::mt19937 random(seed ^ 0x9e3779b9u);
        std::array<int32_t, kOutletCount> restored{};
        for (auto& state : restored) {
            state = static_cast<int32_t>(random() % 2);
        }
        strip.SetOutletStates(restored.data());
        checks.Asked(0x3F, MaskOf(restored));
        strip.StartupConnect(true);
        if (!strip.StartWorker(std::shared_ptr<IWorkerEvents>(&view.events, [](IWorkerEvents*) {}),
                               nullptr)) {
            return "no worker";
        }
        checks.last = SimMask(m_sim);
        std::string broke;
        const auto check = [&](const std::string& after) {
            view.DeliverUntil([] { return false; }, 30);
            const StripSnapshot snapshot = strip.Snapshot();
            const int32_t device = SimMask(m_sim);
            if (device < 0) {
                return;
            }
            const int32_t cameOn = device & ~checks.last;
            if ((cameOn & ~checks.allowed) != 0) {
                broke = "after " + after + ": outlets " + std::to_string(cameOn & ~checks.allowed) +
                        " came on though not asked on since their last switch-off";
            } else if (snapshot.connection == Connection::Connected && !snapshot.changing &&
                       snapshot.pendingMask == 0 && !strip.Snapshot().changing) {
                // A quiet moment: the snapshot and the device agree, and
                // nothing is on that was reported failed or never asked on.
                if (snapshot.confirmedMask != device) {
                    broke = "after " + after + ": confirmed " +
                            std::to_string(snapshot.confirmedMask) + " but the device has " +
                            std::to_string(device);
                } else if ((device & ~checks.wantedOn) != 0) {
                    broke = "after " + after + ": outlets " +
                            std::to_string(device & ~checks.wantedOn) +
                            " are on though their ON failed or was never asked";
                }
            }
            checks.last = device;
            checks.allowed = checks.wantedOn;
        };
        check("connect");
        for (const Step& s : steps) {
            if (!broke.empty()) {
                break;
            }
            const int32_t commanded = strip.Snapshot().commandedMask;
            switch (s.op) {
                case Op::Menu: {
                    const int32_t bit = 1 << (s.value - 1);
                    strip.OnOutletCommand(s.value);
                    if (strip.Snapshot().commandedMask != commanded) {
                        checks.Asked(bit, (commanded ^ bit) & bit);
                    }
                    break;
                }
                case Op::Pipe: {
                    control::Request request;
                    control::Error error;
                    std::string bits;
                    for (int i = 0; i < kOutletCount; ++i) {
                        bits += ((s.value >> i) & 1) != 0 ? '1' : '0';
                    }
                    control::ParseRequest(R"({"v":1,"op":"set","pattern":")" + bits + "\"}",
                                          request, error);
                    const control::Handled handled = control::HandleRequest(strip, request);
                    checks.AskedAll(commanded, strip.Snapshot().commandedMask, s.value);
                    (void)handled;
                    break;
                }
                case Op::Mqtt:
                    strip.Change(StatesOf(s.value), Cause::Mqtt);
                    checks.AskedAll(commanded, strip.Snapshot().commandedMask, s.value);
                    break;
                case Op::Disconnect:
                    strip.OnDisconnect();
                    checks.Asked(0x3F, 0);
                    break;
                case Op::Connect:
                    strip.OnConnect();
                    break;
                case Op::PortChange:
                    view.selectedPort = view.selectedPort == m_port ? m_otherPort : m_port;
                    strip.OnPortSelected();
                    checks.Asked(0x3F, strip.Snapshot().commandedMask);
                    break;
                case Op::Fault:
                    m_sim.Ok(kFaults[s.value]);
                    break;
                case Op::Pause:
                    view.DeliverUntil([] { return false; }, s.value);
                    break;
            }
            check(Describe(s));
        }
        if (broke.empty()) {
            const Connection before = strip.State();
            strip.PrepareExit(0);
            checks.Asked(0x3F, 0);
            const std::vector<std::string> seen = view.Seen();
            const bool warned = std::any_of(seen.begin(), seen.end(), [](const std::string& e) {
                return e.rfind("warn: ", 0) == 0;
            });
            const int32_t device = SimMask(m_sim);
            if (view.exitsDone != 1) {
                broke = "exit: done " + std::to_string(view.exitsDone) + " times";
            } else if (before != Connection::NotConnected && device != 0 && !warned) {
                broke = "exit: the device has " + std::to_string(device) +
                        " on and the user was not warned";
            }
        }
        strip.StopWorker();
        return broke;
    }

private:
    // What may come on: an outlet asked on (by a change taken) and not
    // reported failed since; `allowed` also holds what was allowed at any
    // moment since the last check.
    struct Checks : IChangeObserver {
        int32_t wantedOn = 0;
        int32_t allowed = 0;
        int32_t last = 0;
        void Asked(int32_t outlets, int32_t on) {
            wantedOn = (wantedOn & ~outlets) | (on & outlets);
            allowed |= wantedOn;
        }
        void AskedAll(int32_t before, int32_t after, int32_t asked) {
            // Taken: whatever changed in the commanded states; a refused ON
            // changes nothing.
            Asked(before ^ after, after);
            (void)asked;
        }
        void ChangeEnded(const ChangeRecord& record) override {
            if (record.outcome == ChangeOutcome::Failed && record.confirmedMask >= 0) {
                wantedOn &= record.confirmedMask;
            }
        }
    };

    int m_port;
    int m_otherPort;
    sim::SimProcess m_sim;
};

// The shortest sub-sequence of `steps` (removing one step at a time while
// it still fails) for `seed`.
std::vector<Step> Shrink(Lane& lane, uint32_t seed, std::vector<Step> steps) {
    for (size_t i = 0; i < steps.size();) {
        std::vector<Step> shorter = steps;
        shorter.erase(shorter.begin() + static_cast<long>(i));
        if (!lane.Run(seed, shorter).empty()) {
            steps = shorter;
        } else {
            ++i;
        }
    }
    return steps;
}

int EnvInt(const char* name, int fallback) {
    const char* value = std::getenv(name);
    return value != nullptr && *value != '\0' ? std::atoi(value) : fallback;
}

TEST(StripSequences, RandomRequestsFaultsAndExitsKeepTheStripAndTheDisplayAgreeing) {
    const int seconds = EnvInt("MXT_STRIP_SEQUENCE_SECONDS", MXT_STRIP_SEQUENCE_SECONDS);
    const int replay = EnvInt("MXT_STRIP_SEQUENCE_SEED", -1);
    const int lanes = replay >= 0 ? 1 : 48;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(seconds);
    std::atomic<uint32_t> nextSeed{replay >= 0 ? static_cast<uint32_t>(replay)
                                               : static_cast<uint32_t>(std::random_device{}())};
    std::atomic<int> runs{0};
    std::mutex lock;
    std::vector<std::string> failures;
    std::vector<std::thread> threads;
    for (int l = 0; l < lanes; ++l) {
        threads.emplace_back([&, l] {
            Lane lane(l);
            std::string error;
            if (!lane.Start(error)) {
                std::lock_guard<std::mutex> hold(lock);
                failures.push_back("simulator: " + error);
                return;
            }
            do {
                const uint32_t seed = nextSeed.fetch_add(1);
                const std::vector<Step> steps = MakeSequence(seed);
                const std::string broke = lane.Run(seed, steps);
                ++runs;
                if (!broke.empty()) {
                    std::ostringstream out;
                    out << "seed " << seed << ": " << broke << "\n  shortest sequence:";
                    for (const Step& s : Shrink(lane, seed, steps)) {
                        out << " [" << Describe(s) << "]";
                    }
                    out << " [exit]";
                    std::lock_guard<std::mutex> hold(lock);
                    failures.push_back(out.str());
                    return;
                }
            } while (replay < 0 && std::chrono::steady_clock::now() < deadline);
        });
    }
    for (std::thread& t : threads) {
        t.join();
    }
    std::cout << "strip sequences: " << runs.load() << " run" << std::endl;
    for (const std::string& f : failures) {
        ADD_FAILURE() << f;
    }
    EXPECT_GT(runs.load(), 0);
}

}  // namespace
}  // namespace mxt

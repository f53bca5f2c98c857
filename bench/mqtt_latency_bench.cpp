// mxt52-mqtt between a private mosquitto and the simulator: how long a
// command published to the broker takes to reach the wire, and how a burst
// of commands is served.
//
//   mxt52-bench-mqtt [--commands N] [--gap-ms G] [--burst N] [--idle-seconds S]
//
// Idle: the bridge's wake-ups (the voluntary context switches of all its
// threads) over S seconds (default 10) while it polls the strip and nothing
// is asked of it. Latency: N single commands (default 200), G ms apart
// (default 300, so each finds the bridge idle), each switching one outlet;
// from just before the publish call to the simulator's log time of the
// set-outlets line that carries it (both CLOCK_MONOTONIC), with the goal.
// Burst: N commands (default 1000) published at once; the time until the
// last was applied and the number of set-outlets exchanges that served them.
//
// MXT52_MQTT names another bridge binary to measure (an older build, say).
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <nlohmann/json.hpp>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "broker_rig.h"
#include "process_wakeups.h"
#include "sim_client.h"

namespace {

using mxt::mqtt::rig::NowMs;

int32_t MaskOfSetLine(const std::string& line) {
    const auto digit = [](char c) { return c <= '9' ? c - '0' : c - 'A' + 10; };
    return digit(line.at(3)) | (digit(line.at(2)) << 4);
}

std::vector<mxt::sim::LogLine> SetLines(const mxt::sim::SimProcess& sim) {
    std::vector<mxt::sim::LogLine> out;
    for (const auto& l : sim.ReadLog()) {
        if (l.line.rfind("SC", 0) == 0 && l.line.size() == 4) {
            out.push_back(l);
        }
    }
    return out;
}

// The goal for a command's way from the broker to the wire.
constexpr double kGoalP99Ms = 5.0;

double Percentile(std::vector<double> v, double p) {
    std::sort(v.begin(), v.end());
    const size_t i = std::min(v.size() - 1, static_cast<size_t>(p * static_cast<double>(v.size())));
    return v[i];
}

bool Fail(const std::string& why) {
    std::fprintf(stderr, "mxt52-bench-mqtt: %s\n", why.c_str());
    return false;
}

}  // namespace

int main(int argc, char** argv) {
    int commands = 200;
    int gapMs = 300;
    int burst = 1000;
    int idleSeconds = 10;
    for (int i = 1; i + 1 < argc; i += 2) {
        if (std::strcmp(argv[i], "--commands") == 0) {
            commands = std::atoi(argv[i + 1]);
        } else if (std::strcmp(argv[i], "--gap-ms") == 0) {
            gapMs = std::atoi(argv[i + 1]);
        } else if (std::strcmp(argv[i], "--burst") == 0) {
            burst = std::atoi(argv[i + 1]);
        } else if (std::strcmp(argv[i], "--idle-seconds") == 0) {
            idleSeconds = std::atoi(argv[i + 1]);
        }
    }
    mxt::mqtt::rig::Broker broker;
    mxt::sim::SimProcess sim;
    mxt::mqtt::rig::TempFolder state;
    if (!broker.Start()) {
        return Fail(broker.Error()), 1;
    }
    if (!sim.Start()) {
        return Fail(sim.Error()), 1;
    }
    mxt::mqtt::rig::TestClient client;
    if (!client.Connect(broker.Port(), {"mxt52/bench/#"})) {
        return Fail(client.Error()), 1;
    }
    mxt::mqtt::rig::BridgeProcess bridge;
    if (!bridge.Start({"--port", sim.PtyPath(), "--id", "bench", "--mqtt-host", "127.0.0.1",
                       "--mqtt-port", std::to_string(broker.Port()), "--state-dir",
                       state.Path()})) {
        return Fail("cannot start the bridge"), 1;
    }
    const std::string base = "mxt52/bench";
    if (!client.WaitFor([&] { return client.Last(base + "/outlet/6/state") == "OFF"; }, 10000)) {
        return Fail("the bridge did not come up:\n" + bridge.Output()), 1;
    }

    std::printf("bridge: %s\n", mxt::mqtt::rig::BridgeBinary().c_str());
    if (idleSeconds > 0) {
        std::this_thread::sleep_for(std::chrono::seconds(1));  // the start's traffic is over
        const long before = mxt::sim::ProcessWakeups(bridge.Pid());
        const double from = NowMs();
        std::this_thread::sleep_for(std::chrono::seconds(idleSeconds));
        const long after = mxt::sim::ProcessWakeups(bridge.Pid());
        const double seconds = (NowMs() - from) / 1000.0;
        std::printf("bridge idle while polling: %.1f wake-ups/s of all its threads (%d s)\n",
                    static_cast<double>(after - before) / seconds, idleSeconds);
    }

    // Latency of single commands; the first one (connections still warming
    // up) is not counted.
    std::vector<double> latencies;
    std::vector<double> sentAt;  // seconds since the first command
    int32_t pattern = 0;
    const double first = NowMs();
    for (int i = -1; i < commands; ++i) {
        const int outlet = (i + 6) % 6 + 1;
        pattern ^= 1 << (outlet - 1);
        const bool on = (pattern >> (outlet - 1)) & 1;
        const size_t before = SetLines(sim).size();
        const double sent = NowMs();
        client.Publish(base + "/outlet/" + std::to_string(outlet) + "/set", on ? "ON" : "OFF");
        if (!client.WaitFor([&] { return SetLines(sim).size() > before; }, 5000)) {
            return Fail("command " + std::to_string(i) + " never reached the wire"), 1;
        }
        const mxt::sim::LogLine line = SetLines(sim).at(before);
        if (MaskOfSetLine(line.line) != pattern) {
            return Fail("unexpected " + line.line), 1;
        }
        if (i >= 0) {
            latencies.push_back(line.ms - sent);
            sentAt.push_back((sent - first) / 1000.0);
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(gapMs));
    }
    // The slowest, with when they were sent: a tail at a fixed time is
    // something the bridge does on its own clock then.
    std::vector<size_t> order(latencies.size());
    for (size_t i = 0; i < order.size(); ++i) {
        order[i] = i;
    }
    std::sort(order.begin(), order.end(),
              [&](size_t a, size_t b) { return latencies[a] > latencies[b]; });
    std::string slowest;
    for (size_t k = 0; k < std::min<size_t>(3, order.size()); ++k) {
        char text[64];
        std::snprintf(text, sizeof text, "%s%.1f ms at %.1f s", k == 0 ? "" : ", ",
                      latencies[order[k]], sentAt[order[k]]);
        slowest += text;
    }
    std::sort(latencies.begin(), latencies.end());
    std::printf("command to wire through the broker, %d commands %d ms apart:\n", commands, gapMs);
    const double p99 = Percentile(latencies, 0.99);
    std::printf("  median %.2f ms, p90 %.2f ms, p99 %.2f ms, min %.2f ms, max %.2f ms\n",
                Percentile(latencies, 0.5), Percentile(latencies, 0.9), p99, latencies.front(),
                latencies.back());
    std::printf("  p99 %.2f ms (goal p99 <= %.0f ms): %s\n", p99, kGoalP99Ms,
                p99 <= kGoalP99Ms ? "met" : "NOT met");
    std::printf("  slowest: %s after the first command\n", slowest.c_str());

    // A burst.
    const auto count = [&](const char* field) {
        const auto s = nlohmann::json::parse(client.Last(base + "/status"), nullptr, false);
        return s.is_discarded() ? uint64_t{0} : s["commands"].value(field, uint64_t{0});
    };
    const uint64_t appliedBefore = count("applied");
    const size_t linesBefore = SetLines(sim).size();
    std::mt19937 random(7);
    const double start = NowMs();
    for (int i = 0; i < burst; ++i) {
        const int outlet = static_cast<int>(random() % 6) + 1;
        client.Publish(base + "/outlet/" + std::to_string(outlet) + "/set",
                       random() % 2 == 0 ? "ON" : "OFF");
    }
    const double published = NowMs() - start;
    if (!client.WaitFor([&] { return count("applied") >= appliedBefore + burst; }, 60000)) {
        return Fail("the burst was not applied"), 1;
    }
    const auto lines = SetLines(sim);
    const double lastOnWire = lines.back().ms - start;
    std::printf(
        "burst of %d commands: published in %.0f ms, last set-outlets on the wire after "
        "%.0f ms, %zu exchanges, %llu failed\n",
        burst, published, lastOnWire, lines.size() - linesBefore,
        static_cast<unsigned long long>(count("failed")));
    bridge.Terminate(20000);
    return 0;
}

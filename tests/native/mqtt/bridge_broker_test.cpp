// The bridge against a real broker and the simulated strip: discovery as
// Home Assistant receives it, commands to the wire and the states back,
// bad input, a burst of commands, the broker going away, and the password.
#include <signal.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <fstream>
#include <random>
#include <set>
#include <sstream>
#include <thread>

#include "bridge_fixture.h"
#include "bridge_options.h"

namespace mxt::mqtt::test {
namespace {

using nlohmann::json;

// The outlets of a set-outlets line ("SC25": H 2, L 5): bit 0 outlet 1.
int32_t MaskOfSetLine(const std::string& line) {
    // Understands upper-case hex digits only, and does not check for others.
    const auto digit = [](char c) { return c <= '9' ? c - '0' : c - 'A' + 10; };
    // The second digit holds outlets 1 to 4, the first one outlets 5 and 6. "SC24" gives 4 | (2 <<
    // 4) = 0x24, bits 2 and 5, so outlets 3 and 6. A line shorter than four characters makes at()
    // throw.
    return digit(line.at(3)) | (digit(line.at(2)) << 4);
}

// Replays the client's messages in order of arrival to find the configs that stand now: an empty
// payload takes a topic out again, and a config sent twice counts once.
std::vector<std::string> ConfigTopics(const rig::TestClient& client) {
    std::set<std::string> topics;
    for (const rig::Received& r : client.Messages()) {
        if (r.topic.rfind("homeassistant/", 0) == 0 && r.topic.size() > 7 &&
            r.topic.compare(r.topic.size() - 7, 7, "/config") == 0) {
            if (r.payload.empty()) {
                topics.erase(r.topic);
            } else {
                topics.insert(r.topic);
            }
        }
    }
    return {topics.begin(), topics.end()};
}

// What Home Assistant accepts of an MQTT entity, per component and device
// class: the units it takes, the state classes, and what must be there.
struct HaRule {
    std::string component;
    std::string deviceClass;             // "" for none
    std::set<std::string> units;         // empty: no unit at all
    std::set<std::string> stateClasses;  // "" allowed means none may be given
    std::vector<std::string> required;
};

const std::vector<HaRule>& HaRules() {
    static const std::vector<HaRule> rules = {
        {"switch",
         "outlet",
         {},
         {""},
         {"command_topic", "state_topic", "payload_on", "payload_off"}},
        {"sensor", "power", {"W", "kW"}, {"measurement"}, {"state_topic"}},
        {"sensor", "energy", {"Wh", "kWh", "MWh"}, {"total", "total_increasing"}, {"state_topic"}},
        // A monetary sensor is an amount in a currency, and a total if anything:
        // a rate in yen per hour is a plain measurement with its own unit.
        {"sensor", "monetary", {"JPY"}, {"", "total"}, {"state_topic"}},
        {"sensor", "", {"JPY/h"}, {"measurement"}, {"state_topic"}},
        {"binary_sensor", "problem", {}, {""}, {"state_topic", "payload_on", "payload_off"}},
        {"event", "", {}, {""}, {"state_topic", "event_types"}},
    };
    return rules;
}

// Each config against the rules; `component` from its topic.
void CheckAgainstHaRules(const std::string& component, const json& config) {
    const std::string deviceClass = config.value("device_class", "");
    const HaRule* rule = nullptr;
    for (const HaRule& r : HaRules()) {
        if (r.component == component && r.deviceClass == deviceClass) {
            rule = &r;
        }
    }
    ASSERT_NE(rule, nullptr) << "no rule for " << component << " class '" << deviceClass << "'";
    EXPECT_EQ(rule->units.empty(), !config.contains("unit_of_measurement"));
    if (!rule->units.empty()) {
        EXPECT_EQ(rule->units.count(config.value("unit_of_measurement", "")), 1u)
            << config.value("unit_of_measurement", "");
    }
    EXPECT_EQ(rule->stateClasses.count(config.value("state_class", "")), 1u)
        << config.value("state_class", "");
    for (const std::string& key : rule->required) {
        EXPECT_TRUE(config.contains(key)) << key;
    }
    // Every entity: a unique id, its device, its origin, its availability.
    EXPECT_FALSE(config.value("unique_id", "").empty());
    EXPECT_FALSE(config.at("device").at("identifiers").empty());
    EXPECT_FALSE(config.at("origin").value("name", "").empty());
    EXPECT_TRUE(config.contains("availability_topic"));
}

TEST_F(BridgeTest, DiscoveryConfigsFollowHomeAssistantsRulesArriveRetainedAndNameLiveTopics) {
    ASSERT_NO_FATAL_FAILURE(StartDevice({"--outlets", "000000"}));
    ASSERT_TRUE(sim.Ok("identity MXT-52 V1.3 TEST"));
    ASSERT_NO_FATAL_FAILURE(StartBridge({"--alarm-watts", "800"}));
    ASSERT_NO_FATAL_FAILURE(StartClient());
    ASSERT_TRUE(WaitReady());
    // Readings flow once every outlet was read.
    ASSERT_TRUE(rig::TestClient::WaitFor([&] { return client.Has(topics.Power(6)); }, 5000));
    ASSERT_TRUE(rig::TestClient::WaitFor([&] { return client.Has(topics.Energy(6)); }, 5000));
    ASSERT_TRUE(rig::TestClient::WaitFor([&] { return client.Has(topics.Alarm(6)); }, 5000));
    // A switch, four sensors and an event per outlet, the alarm included (a
    // threshold is set).
    ASSERT_EQ(ConfigTopics(client).size(), 36u);

    std::set<std::string> devices;
    for (const std::string& topic : ConfigTopics(client)) {
        SCOPED_TRACE(topic);
        const json config = json::parse(client.Last(topic), nullptr, false);
        ASSERT_FALSE(config.is_discarded());
        const std::string component = topic.substr(14, topic.find('/', 14) - 14);
        ASSERT_NO_FATAL_FAILURE(CheckAgainstHaRules(component, config));
        devices.insert(config.at("device").dump());
        EXPECT_EQ(config.at("origin").at("name"), "mxt52-mqtt");
        // Every topic a config names carries something (an event topic only
        // when an outlet switches, and never retained).
        const std::string stateTopic = config.at("state_topic");
        EXPECT_TRUE(component == "event" || client.Has(stateTopic)) << stateTopic;
        EXPECT_EQ(client.Last(config.at("availability_topic")), "online");
    }
    ASSERT_EQ(devices.size(), 1u) << "one device for every entity";
    const json device = json::parse(*devices.begin());
    EXPECT_EQ(device.at("identifiers"), json::array({"t1"}));
    EXPECT_EQ(device.at("sw_version"), "MXT-52 V1.3 TEST") << "as the strip reported it";
    // Retained: Home Assistant finds them whenever it comes.
    rig::TestClient late;
    ASSERT_TRUE(late.Connect(broker.Port(), {"homeassistant/#"})) << late.Error();
    ASSERT_TRUE(rig::TestClient::WaitFor([&] { return ConfigTopics(late).size() == 36; }, 5000));
    for (const rig::Received& r : late.Messages()) {
        EXPECT_TRUE(r.retained) << r.topic;
    }

    // The switch's command topic, as Home Assistant would use it.
    const json sw = json::parse(client.Last("homeassistant/switch/t1/outlet3/config"));
    ASSERT_TRUE(client.Publish(sw.at("command_topic"), sw.at("payload_on")));
    EXPECT_TRUE(WaitForLast(sw.at("state_topic"), sw.at("state_on")));
}

// Without a threshold an alarm can never be raised: no alarm entity, and the
// ones a run with a threshold announced are taken back.
TEST_F(BridgeTest, WithoutAThresholdNoAlarmEntityIsAnnounced) {
    ASSERT_NO_FATAL_FAILURE(StartDevice());
    ASSERT_NO_FATAL_FAILURE(StartClient());
    ASSERT_NO_FATAL_FAILURE(StartBridge({"--alarm-watts", "800"}));
    ASSERT_TRUE(WaitReady());
    ASSERT_TRUE(rig::TestClient::WaitFor([&] { return ConfigTopics(client).size() == 36; }, 5000));
    ASSERT_GE(bridge.Terminate(20000), 0);
    client.Clear();
    ASSERT_NO_FATAL_FAILURE(StartBridge());
    ASSERT_TRUE(WaitReady());
    rig::TestClient late;
    ASSERT_TRUE(late.Connect(broker.Port(), {"homeassistant/#"})) << late.Error();
    ASSERT_TRUE(rig::TestClient::WaitFor([&] { return ConfigTopics(late).size() == 30; }, 5000));
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    for (const std::string& topic : ConfigTopics(late)) {
        EXPECT_EQ(topic.find("binary_sensor"), std::string::npos) << topic;
    }
}

// Home Assistant announces its restart on homeassistant/status whatever its
// discovery prefix; the bridge answers with everything, but a flood of
// announcements gets one answer per interval.
TEST_F(BridgeTest, HomeAssistantsRestartIsAnsweredOnceWhateverThePrefix) {
    ASSERT_NO_FATAL_FAILURE(StartDevice());
    ASSERT_NO_FATAL_FAILURE(StartBridge({"--discovery-prefix", "house/ha"}));
    ASSERT_TRUE(client.Connect(broker.Port(), {topics.Base() + "/#", "house/ha/#"}))
        << client.Error();
    ASSERT_TRUE(WaitReady());
    const auto configsSince = [&](size_t from) {
        size_t configs = 0;
        const auto all = client.Messages();
        for (size_t i = from; i < all.size(); ++i) {
            configs += all[i].topic.rfind("house/ha/switch/", 0) == 0 ? 1 : 0;
        }
        return configs;
    };
    ASSERT_TRUE(rig::TestClient::WaitFor([&] { return configsSince(0) >= 6; }, 5000))
        << configsSince(0);
    // (A config may come twice: live, and retained at the subscription.)
    std::this_thread::sleep_for(std::chrono::milliseconds(500));
    // The first announcement since the start is answered at once.
    const size_t before = client.Messages().size();
    ASSERT_TRUE(client.Publish("homeassistant/status", "online"));
    EXPECT_TRUE(rig::TestClient::WaitFor([&] { return configsSince(before) == 6; }, 5000));
    // A burst right after it: nothing more at once (one more follows when the
    // interval is up, as the unit test of the limit shows).
    for (int i = 0; i < 20; ++i) {
        ASSERT_TRUE(client.Publish("homeassistant/status", "online"));
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(1500));
    EXPECT_EQ(configsSince(before), 6u);
}

// Removal leaves nothing of the device on the broker: no config, no state.
TEST_F(BridgeTest, RemoveDiscoveryLeavesNothingRetainedOfTheDevice) {
    ASSERT_NO_FATAL_FAILURE(StartDevice());
    ASSERT_NO_FATAL_FAILURE(StartBridge({"--alarm-watts", "500"}));
    ASSERT_NO_FATAL_FAILURE(StartClient());
    ASSERT_TRUE(WaitReady());
    ASSERT_TRUE(rig::TestClient::WaitFor([&] { return ConfigTopics(client).size() == 36; }, 5000));
    ASSERT_TRUE(rig::TestClient::WaitFor(
        [&] { return client.Has(topics.Energy(6)) && client.Has(topics.Alarm(6)); }, 5000));
    for (int n = 1; n <= 6; ++n) {
        EXPECT_TRUE(
            client.Has("homeassistant/event/t1/outlet" + std::to_string(n) + "_switched/config"));
    }
    ASSERT_GE(bridge.Terminate(20000), 0);
    // Something of it is retained now.
    {
        rig::TestClient before;
        ASSERT_TRUE(before.Connect(broker.Port(), {"#"})) << before.Error();
        ASSERT_TRUE(rig::TestClient::WaitFor([&] { return before.Has(topics.Status()); }, 5000));
    }

    rig::BridgeProcess remover;
    ASSERT_TRUE(remover.Start({"--remove-discovery", "--id", kId, "--mqtt-host", "127.0.0.1",
                               "--mqtt-port", std::to_string(broker.Port())}));
    ASSERT_TRUE(remover.Wait(15000)) << remover.Output();
    EXPECT_EQ(remover.ExitCode(), 0) << remover.Output();
    EXPECT_TRUE(ConfigTopics(client).empty());
    // A client that comes now finds nothing retained at all.
    rig::TestClient late;
    ASSERT_TRUE(late.Connect(broker.Port(), {"#"})) << late.Error();
    std::this_thread::sleep_for(std::chrono::milliseconds(500));
    for (const rig::Received& r : late.Messages()) {
        ADD_FAILURE() << "still retained: " << r.topic << " = " << r.payload;
    }
    EXPECT_TRUE(sim.Running()) << "removal never opens the device";
}

TEST_F(BridgeTest, ACommandGoesOnTheWireAndOnlyThenTheStateFollows) {
    ASSERT_NO_FATAL_FAILURE(StartDevice({"--outlets", "111111"}));
    ASSERT_NO_FATAL_FAILURE(StartBridge());
    ASSERT_NO_FATAL_FAILURE(StartClient());
    ASSERT_TRUE(WaitReady());
    // Not restoring: the start switched everything off.
    EXPECT_EQ(Wire("SC").front().line, "SC00");
    EXPECT_EQ(DeviceOutlets(), "000000");
    // The wire carries the whole pattern, not the one outlet: 3 on is 0x04, 6 on adds 0x20 to make
    // 0x24, 3 off leaves 0x20. The device column reads from left to right, outlet 1 first. The
    // last step also covers a lower-case payload.
    const struct {
        int outlet;
        const char* payload;
        const char* wire;
        const char* device;
    } steps[] = {{3, "ON", "SC04", "001000"},
                 {6, "ON", "SC24", "001001"},
                 {3, "OFF", "SC20", "000001"},
                 {6, "off", "SC00", "000000"}};
    for (const auto& s : steps) {
        SCOPED_TRACE(std::to_string(s.outlet) + " " + s.payload);
        // Both counts are taken before the command goes out, so that index `sent` is the line this
        // command causes and not an earlier one.
        const size_t sent = Wire("SC").size();
        const size_t states = client.MessagesOn(topics.State(s.outlet)).size();
        ASSERT_TRUE(client.Publish(topics.Set(s.outlet), s.payload));
        ASSERT_TRUE(WaitForWire("SC", sent + 1));
        const sim::LogLine line = Wire("SC").at(sent);
        EXPECT_EQ(line.line, s.wire);
        // The state is published in upper case even where the command was "off".
        const std::string expected = std::string(s.payload) == "ON" ? "ON" : "OFF";
        ASSERT_TRUE(WaitForState(s.outlet, expected));
        const auto changed = client.MessagesOn(topics.State(s.outlet));
        // An early state, sent before the exchange and then repeated, would show up here as a
        // second message.
        ASSERT_EQ(changed.size(), states + 1) << "one state message per change";
        EXPECT_GT(changed.back().ms, line.ms) << "the state came before the device had it";
        EXPECT_EQ(DeviceOutlets(), s.device);
    }
    rig::TestClient late;
    ASSERT_TRUE(late.Connect(broker.Port(), {topics.Base() + "/outlet/+/state"})) << late.Error();
    // Six messages, one retained state for each outlet; the last step left them all off.
    ASSERT_TRUE(rig::TestClient::WaitFor([&] { return late.Messages().size() == 6; }, 5000));
    for (const rig::Received& r : late.Messages()) {
        EXPECT_TRUE(r.retained) << r.topic;
        EXPECT_EQ(r.payload, "OFF") << r.topic;
    }
}

// The command's whole way is woken by events: the broker's message wakes
// the client's thread, its callback the bridge's loop, the change the
// worker. Nothing on it waits for a turn: a loop that only looked at its
// commands when the worker's next reading woke it (five times a second)
// would put about 100 ms on a typical command, a period of 50 ms some 25.
TEST_F(BridgeTest, CommandsReachTheWireAtOnceNotAtTheLoopsNextWake) {
    ASSERT_NO_FATAL_FAILURE(StartDevice());
    ASSERT_NO_FATAL_FAILURE(StartBridge());
    ASSERT_NO_FATAL_FAILURE(StartClient());
    ASSERT_TRUE(WaitReady());
    std::vector<double> latencies;
    for (int i = 0; i < 12; ++i) {
        // At varying points of the worker's 200 ms cycle.
        std::this_thread::sleep_for(std::chrono::milliseconds(70 + 23 * i));
        const size_t sent = Wire("SC").size();
        const double published = rig::NowMs();
        ASSERT_TRUE(client.Publish(topics.Set(1 + i % 6), i % 12 < 6 ? "ON" : "OFF"));
        ASSERT_TRUE(WaitForWire("SC", sent + 1));
        latencies.push_back(Wire("SC").at(sent).ms - published);
    }
    std::sort(latencies.begin(), latencies.end());
    EXPECT_LT(latencies[latencies.size() / 2], 15.0)
        << "median ms from the publish to the set-outlets line; the longest " << latencies.back();
}

TEST_F(BridgeTest, BadCommandsAreIgnoredAndCountedAndNothingIsSwitched) {
    ASSERT_NO_FATAL_FAILURE(StartDevice());
    ASSERT_NO_FATAL_FAILURE(StartClient());
    // Left on the broker: it would switch the outlet at every reconnection.
    ASSERT_TRUE(client.Publish(topics.Set(4), "ON", 1, true));
    ASSERT_NO_FATAL_FAILURE(StartBridge());
    ASSERT_TRUE(WaitReady());
    // The invalid bytes are given with their length of 5, as the zero byte inside would otherwise
    // end the string before "ON". The outlet numbers lie on both sides of 1 to 6, and 12 catches a
    // parser that looks at one digit only.
    const struct {
        std::string topic;
        std::string payload;
        bool retain;
    } bad[] = {
        {topics.Set(1), "TOGGLE", false},
        {topics.Set(1), "", false},
        {topics.Set(2), std::string(1 << 20, 'O'), false},  // 1 MiB
        {topics.Set(2), std::string("\xff\xfe\0ON", 5), false},
        {topics.Base() + "/outlet/0/set", "ON", false},
        {topics.Base() + "/outlet/7/set", "ON", false},
        {topics.Base() + "/outlet/x/set", "ON", false},
        {topics.Base() + "/outlet/12/set", "ON", false},
    };
    // The retained "ON" counts as ignored too, which makes 8 + 1 = 9.
    const size_t retained = 1;
    const size_t sent = Wire("SC").size();
    for (const auto& b : bad) {
        ASSERT_TRUE(client.Publish(b.topic, b.payload, 1, b.retain));
    }
    // Waiting here first means that the bad commands have been dealt with before the valid one is
    // sent, so a line caused by any of them would be counted below.
    ASSERT_TRUE(WaitForCount("ignored", std::size(bad) + retained));
    // Still serving, and only the one valid command was sent.
    ASSERT_TRUE(client.Publish(topics.Set(5), "ON"));
    ASSERT_TRUE(WaitForState(5, "ON"));
    const auto lines = Wire("SC");
    ASSERT_EQ(lines.size(), sent + 1);
    // 0x10 is outlet 5 alone. Had a bad command changed the pattern, its bit would be in this line
    // as well.
    EXPECT_EQ(lines.back().line, "SC10");
    ASSERT_TRUE(WaitForCount("applied", 1));
    const json s = Status();
    EXPECT_EQ(s["commands"]["ignored"], std::size(bad) + retained);
    // Ignored messages are not counted as received; the one valid command is.
    EXPECT_EQ(s["commands"]["received"], 1);
    EXPECT_EQ(s["commands"]["applied"], 1);
    // The outlets the bad commands aimed at, with 4 for the retained one.
    for (int n : {1, 2, 4}) {
        EXPECT_EQ(client.Last(topics.State(n)), "OFF") << n;
    }
    EXPECT_TRUE(bridge.Running());
}

// 1,000 commands as fast as the broker takes them: each applied in its
// order (every pattern sent is the result of a prefix of them), none lost,
// and the outlets end in what the last ones ask for.
TEST_F(BridgeTest, ABurstOfAThousandCommandsIsAppliedInOrderWithNoneLost) {
    ASSERT_NO_FATAL_FAILURE(StartDevice());
    ASSERT_NO_FATAL_FAILURE(StartBridge());
    ASSERT_NO_FATAL_FAILURE(StartClient());
    ASSERT_TRUE(WaitReady());
    const size_t before = Wire("SC").size();

    constexpr int kCommands = 1000;
    // The fixed seed gives the same commands on every run, and taking the remainder avoids the
    // standard distributions, whose results differ between libraries.
    std::mt19937 random(1652);
    // Holds 1,001 patterns, starting from all off, which is how the bridge leaves the outlets when
    // it starts.
    std::vector<int32_t> prefix = {0};  // the pattern after the first k commands
    std::vector<std::pair<int, bool>> commands;
    for (int i = 0; i < kCommands; ++i) {
        const int outlet = static_cast<int>(random() % 6) + 1;
        const bool on = random() % 2 == 0;
        commands.emplace_back(outlet, on);
        const int32_t bit = 1 << (outlet - 1);
        prefix.push_back(on ? (prefix.back() | bit) : (prefix.back() & ~bit));
    }
    const double start = rig::NowMs();
    for (const auto& [outlet, on] : commands) {
        ASSERT_TRUE(client.Publish(topics.Set(outlet), on ? "ON" : "OFF"));
    }
    ASSERT_TRUE(WaitForCount("received", kCommands, 60000));
    ASSERT_TRUE(rig::TestClient::WaitFor(
        [&] {
            const json s = Status();
            // Failed commands count towards the end of the wait, so that a failure is reported by
            // the checks below and not as a timeout.
            return s["commands"].value("applied", 0) + s["commands"].value("failed", 0) ==
                   kCommands;
        },
        60000));
    const double elapsed = rig::NowMs() - start;
    const json s = Status();
    EXPECT_EQ(s["commands"]["applied"], kCommands);
    EXPECT_EQ(s["commands"]["failed"], 0);
    EXPECT_EQ(s["commands"]["rejected"], 0);

    const int32_t last = prefix.back();
    // By now every command is settled, so the device itself must show the final pattern.
    EXPECT_EQ(DeviceOutlets(), Bits(last));
    for (int n = 1; n <= 6; ++n) {
        EXPECT_TRUE(WaitForState(n, ((last >> (n - 1)) & 1) != 0 ? "ON" : "OFF")) << n;
    }
    const auto all = Wire("SC");
    // Leaves out the lines from before the burst, such as the one that switched everything off at
    // the start.
    const std::vector<sim::LogLine> sent(all.begin() + static_cast<long>(before), all.end());
    ASSERT_FALSE(sent.empty());
    size_t k = 0;
    for (const sim::LogLine& line : sent) {
        const int32_t mask = MaskOfSetLine(line.line);
        while (k < prefix.size() && prefix[k] != mask) {
            ++k;
        }
        ASSERT_LT(k, prefix.size()) << line.line
                                    << " is no state the commands passed through "
                                       "in their order";
    }
    // The search above accepts a sequence that stops early; this makes sure that the last line is
    // the full result.
    EXPECT_EQ(MaskOfSetLine(sent.back().line), last);
    std::cout << "burst: " << kCommands << " commands applied in " << elapsed << " ms by "
              << sent.size() << " set-outlets exchanges\n";
    // Properties go into the test's XML report, so the figures can be read without the console
    // output.
    RecordProperty("burst_ms", static_cast<int>(elapsed));
    RecordProperty("burst_exchanges", static_cast<int>(sent.size()));
}

TEST_F(BridgeTest, BrokerRestartLeavesTheOutletsAloneAndEverythingIsPublishedAgain) {
    ASSERT_NO_FATAL_FAILURE(StartDevice());
    ASSERT_NO_FATAL_FAILURE(StartBridge());
    ASSERT_NO_FATAL_FAILURE(StartClient());
    ASSERT_TRUE(WaitReady());
    ASSERT_TRUE(client.Publish(topics.Set(1), "ON"));
    ASSERT_TRUE(WaitForState(1, "ON"));
    // The baseline for the whole outage: neither the loss of the broker nor the reconnection may
    // add a set-outlets line.
    const size_t sent = Wire("SC").size();

    broker.Stop();
    std::this_thread::sleep_for(std::chrono::seconds(3));
    EXPECT_TRUE(bridge.Running());
    EXPECT_EQ(Wire("SC").size(), sent) << "the outlets were switched while the broker was away";
    EXPECT_EQ(DeviceOutlets(), "100000");

    // Drops what came before the outage, so that the checks below can only be met by messages sent
    // after it.
    client.Clear();
    ASSERT_TRUE(broker.Start()) << broker.Error();  // same port, nothing retained
    // The bridge reconnects by itself and publishes everything again.
    ASSERT_TRUE(WaitReady(15000));
    // The restarted broker had nothing stored, so this state was published anew by the bridge.
    EXPECT_EQ(client.Last(topics.State(1)), "ON");
    EXPECT_TRUE(rig::TestClient::WaitFor([&] { return ConfigTopics(client).size() == 30; }, 5000));
    EXPECT_TRUE(rig::TestClient::WaitFor([&] { return client.Has(topics.Energy(1)); }, 5000));
    EXPECT_EQ(Wire("SC").size(), sent);
    ASSERT_TRUE(client.Publish(topics.Set(2), "ON"));
    ASSERT_TRUE(WaitForState(2, "ON"));
    // 0x03 is outlets 1 and 2: the new command is added to the pattern from before the outage,
    // which the bridge must therefore have kept.
    EXPECT_EQ(Wire("SC").back().line, "SC03");
}

TEST_F(BridgeTest, ABrokerThatComesLaterIsFoundAndTheDeviceIsServedMeanwhile) {
    broker.Stop();
    ASSERT_NO_FATAL_FAILURE(StartDevice({"--outlets", "001000"}));
    ASSERT_NO_FATAL_FAILURE(StartBridge());
    // The line is on the wire while no broker runs, and it turns off outlet 3, which the device
    // started with.
    ASSERT_TRUE(WaitForWire("SC", 1, 5000)) << "the start does not wait for the broker";
    EXPECT_EQ(DeviceOutlets(), "000000");
    std::this_thread::sleep_for(std::chrono::seconds(2));
    ASSERT_TRUE(broker.Start()) << broker.Error();
    // The client needs the broker as well, so it can only connect from here on.
    ASSERT_NO_FATAL_FAILURE(StartClient());
    EXPECT_TRUE(WaitReady(15000));
}

TEST_F(BridgeTest, APasswordFromAFileConnectsAndShowsNowhere) {
    broker.Stop();
    // The broker comes back with a login required, so the bridge and the test's client both need
    // the credentials.
    ASSERT_TRUE(broker.Start({"strip", kPassword})) << broker.Error();
    ASSERT_NO_FATAL_FAILURE(StartDevice());
    const std::string file = state.File("password");
    // The unnamed stream is closed at the end of the statement, so the file is complete before the
    // bridge reads it. The login works only if the line end is not taken as part of the password.
    std::ofstream(file) << kPassword << "\n";
    ::chmod(file.c_str(), 0600);
    ASSERT_NO_FATAL_FAILURE(StartBridge({"--mqtt-user", "strip", "--mqtt-password-file", file}));
    ASSERT_TRUE(client.Connect(broker.Port(), {topics.Base() + "/#"}, "strip", kPassword))
        << client.Error();
    ASSERT_TRUE(WaitReady());
    // Has to be read while the process lives. The arguments are separated by zero bytes, and
    // copying the buffer into a string keeps them, so the search covers all arguments.
    std::ifstream cmdline("/proc/" + std::to_string(bridge.Pid()) + "/cmdline");
    std::stringstream text;
    text << cmdline.rdbuf();
    EXPECT_EQ(text.str().find(kPassword), std::string::npos);
    ASSERT_GE(bridge.Terminate(20000), 0);
    // Looked at after the end, so that messages written during shutdown are searched too.
    EXPECT_EQ(bridge.Output().find(kPassword), std::string::npos) << bridge.Output();
}

TEST_F(BridgeTest, AWrongPasswordIsRefusedAndNotShown) {
    broker.Stop();
    ASSERT_TRUE(broker.Start({"strip", kPassword})) << broker.Error();
    ASSERT_NO_FATAL_FAILURE(StartDevice());
    const std::string wrong = "Wr0ng-Guess";
    ASSERT_NO_FATAL_FAILURE(
        StartBridge({"--mqtt-user", "strip"}, {std::string(kPasswordVariable) + "=" + wrong}));
    // The client logs in with the right password, so it would see anything the bridge managed to
    // publish.
    ASSERT_TRUE(client.Connect(broker.Port(), {topics.Base() + "/#"}, "strip", kPassword))
        << client.Error();
    ASSERT_TRUE(rig::TestClient::WaitFor(
        [&] { return bridge.Output().find("refused") != std::string::npos; }, 10000))
        << bridge.Output();
    // Checked after the refusal has been reported; before that, a missing message would prove
    // nothing.
    EXPECT_FALSE(client.Has(topics.Availability()));
    ASSERT_GE(bridge.Terminate(20000), 0);
    EXPECT_EQ(bridge.Output().find(wrong), std::string::npos) << bridge.Output();
}

// Runs the same bridge against one broker twice, changing only the CA file. The client stays on
// the plain listener, so it can watch both runs whatever happens to the TLS connection.
TEST_F(BridgeTest, TlsConnectsOnlyToABrokerWhoseCertificateTheCaFileVouchesFor) {
    broker.Stop();
    rig::Broker::Options options;
    options.tls = true;
    ASSERT_TRUE(broker.Start(options)) << broker.Error();
    ASSERT_NO_FATAL_FAILURE(StartDevice());
    ASSERT_NO_FATAL_FAILURE(StartClient());  // on the plain listener
    const struct {
        const char* what;
        std::string caFile;
        bool connects;
    } cases[] = {{"the broker's CA", broker.CaFile(), true},
                 {"another CA", broker.OtherCaFile(), false}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // The first run published its availability, which would make the check of the second run
        // fail.
        client.Clear();
        std::vector<std::string> args = BridgeArgs({"--mqtt-ca-file", c.caFile});
        // The arguments already name a port, so its value is replaced in place. The loop stops one
        // short of the end because the value is the element after the name.
        for (size_t i = 0; i + 1 < args.size(); ++i) {
            if (args[i] == "--mqtt-port") {
                args[i + 1] = std::to_string(broker.TlsPort());
            }
        }
        ASSERT_TRUE(bridge.Start(args));
        if (c.connects) {
            EXPECT_TRUE(WaitReady());
        } else {
            EXPECT_TRUE(rig::TestClient::WaitFor(
                [&] {
                    return bridge.Output().find("certificate verify failed") != std::string::npos;
                },
                10000))
                << bridge.Output();
            // The refused certificate must keep the bridge from publishing at all, not merely
            // cause a message in its output.
            EXPECT_FALSE(client.Has(topics.Availability()));
        }
        // Both cases use the same process object, so the first bridge has to end before the second
        // one starts.
        ASSERT_GE(bridge.Terminate(20000), 0);
    }
}

}  // namespace
}  // namespace mxt::mqtt::test

// The program's MQTT front-end against a real mosquitto, with a strip played
// by the test: discovery, commands as changes under the strip's rules, state
// and availability, retained commands ignored, energy totals, alarm entities.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <vector>

#include <nlohmann/json.hpp>

#include "broker_rig.h"
#include "mqtt/strip_mqtt.h"

namespace mxt::mqtt {
namespace {

using rig::Broker;
using rig::TestClient;

constexpr int kWaitMs = 5000;

// The strip as the front-end sees it; the test confirms its changes.
struct FakeStrip {
    StripSnapshot snapshot;
    std::vector<int32_t> changes;
    Ticket nextTicket = 1;
    Totals energy{};  // the ledger's, milli-watt-hours
    bool energyKnown = true;
    bool alarms = false;

    StripAccess Access() {
        return {[this] { return snapshot; },
                [this](int32_t mask) {
                    changes.push_back(mask);
                    ChangeResult result;
                    if (snapshot.connection == Connection::LinkLost) {
                        // Switch-offs kept, ONs refused.
                        result.refusal = Refusal::LinkLost;
                        result.offKept = (snapshot.commandedMask & ~mask) != 0;
                        snapshot.commandedMask &= mask;
                        result.ticket = result.offKept ? nextTicket++ : 0;
                    } else {
                        result.ticket = nextTicket++;
                        snapshot.commandedMask = mask;
                    }
                    result.commandedMask = snapshot.commandedMask;
                    return result;
                },
                [] { return std::string("MXT-52 Ver1.0"); },
                [this](Totals& milliWh) {
                    milliWh = energy;
                    return energyKnown;
                },
                [this] { return alarms; }};
    }
};

class StripMqttTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(broker.Start()) << broker.Error();
        ASSERT_TRUE(observer.Connect(broker.Port())) << observer.Error();
        strip.snapshot.connection = Connection::Connected;
        strip.snapshot.confirmedMask = 0b000001;
        strip.snapshot.commandedMask = 0b000001;
        settings.enabled = true;
        settings.host = "127.0.0.1";
        settings.port = broker.Port();
        settings.deviceId = "desk";
    }

    // The window's thread: runs what the network thread queued, and the
    // strip's reports, until `done` holds.
    bool Pump(const std::function<bool()>& done, int timeoutMs = kWaitMs) {
        const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
        while (std::chrono::steady_clock::now() < until) {
            front.RunPending();
            front.OnStripReports(NowMs() + clockAheadMs);
            if (done()) {
                return true;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
        return false;
    }
    static int64_t NowMs() {
        return std::chrono::duration_cast<std::chrono::milliseconds>(
                   std::chrono::steady_clock::now().time_since_epoch())
            .count();
    }
    // The strip confirms the last change it was given.
    void Confirm() {
        strip.snapshot.confirmedMask = strip.snapshot.commandedMask;
        ChangeRecord record;
        record.ticket = strip.nextTicket - 1;
        record.cause = Cause::Mqtt;
        record.outcome = ChangeOutcome::Confirmed;
        record.confirmedMask = strip.snapshot.confirmedMask;
        front.ChangeEnded(record);
    }

    // The front-end's clock runs this far ahead of the real one: an interval
    // passes without waiting for it.
    int64_t clockAheadMs = 0;
    Broker broker;
    TestClient observer;
    FakeStrip strip;
    std::atomic<int> wakes{0};
    StripMqtt front{strip.Access(), [this] { ++wakes; }, "2.00", "DESK-PC"};
    MqttSettings settings;
};

TEST_F(StripMqttTest, EnablingAnnouncesTheStripWithItsConfirmedStatesAndOnline) {
    std::string error;
    ASSERT_TRUE(front.Apply(settings, error)) << error;
    ASSERT_TRUE(Pump([&] {
        return observer.Last("mxt52/desk/availability") == "online" &&
               observer.Has("homeassistant/switch/desk/outlet6/config") &&
               observer.Last("mxt52/desk/outlet/2/state") == "OFF";
    }));
    EXPECT_EQ(observer.Last("mxt52/desk/outlet/1/state"), "ON");
    const auto config =
        nlohmann::json::parse(observer.Last("homeassistant/switch/desk/outlet1/config"));
    EXPECT_EQ(config["command_topic"], "mxt52/desk/outlet/1/set");
    EXPECT_EQ(config["origin"]["name"], "MXT52.EXE");
    EXPECT_EQ(config["device"]["sw_version"], "MXT-52 Ver1.0");
    EXPECT_GT(wakes.load(), 0);
}

TEST_F(StripMqttTest, HomeAssistantRestartingIsToldTheConfigsAgain) {
    std::string error;
    ASSERT_TRUE(front.Apply(settings, error)) << error;
    ASSERT_TRUE(Pump([&] { return observer.Has("homeassistant/switch/desk/outlet1/config"); }));
    observer.Clear();
    observer.Publish("homeassistant/status", "online");
    EXPECT_TRUE(Pump([&] { return observer.Has("homeassistant/switch/desk/outlet1/config"); }));
}

TEST_F(StripMqttTest, AnOnBecomesAChangeAndItsStateFollowsOnlyTheConfirmation) {
    // A retained command, there before the program subscribes, would switch
    // again at every restart: ignored.
    observer.Publish("mxt52/desk/outlet/4/set", "ON", 1, true);
    ASSERT_TRUE(
        TestClient::WaitFor([&] { return observer.Has("mxt52/desk/outlet/4/set"); }, kWaitMs));
    std::string error;
    ASSERT_TRUE(front.Apply(settings, error)) << error;
    ASSERT_TRUE(Pump([&] { return observer.Last("mxt52/desk/availability") == "online"; }));
    observer.Publish("mxt52/desk/outlet/3/set", "ON");
    ASSERT_TRUE(Pump([&] { return !strip.changes.empty(); }));
    EXPECT_EQ(strip.changes, std::vector<int32_t>{0b000101});
    // Not confirmed yet: the state topic still says what the strip said.
    front.RunPending();
    EXPECT_EQ(observer.Last("mxt52/desk/outlet/3/state"), "OFF");
    Confirm();
    EXPECT_TRUE(Pump([&] { return observer.Last("mxt52/desk/outlet/3/state") == "ON"; }));
    EXPECT_EQ(strip.changes.size(), 1u);
    observer.Publish("mxt52/desk/outlet/4/set", "", 1, true);  // the broker forgets it
}

TEST_F(StripMqttTest, ABurstWakesTheWindowOnceAndBecomesOneChangeEndingAsItsLastCommands) {
    std::string error;
    ASSERT_TRUE(front.Apply(settings, error)) << error;
    ASSERT_TRUE(Pump([&] { return observer.Last("mxt52/desk/availability") == "online"; }));
    front.RunPending();
    wakes = 0;
    for (int i = 0; i < 50; ++i) {
        observer.Publish("mxt52/desk/outlet/2/set", i % 2 == 0 ? "ON" : "OFF");
    }
    observer.Publish("mxt52/desk/outlet/5/set", "ON");
    // Everything is with the broker's subscribers once the watcher has it;
    // then a margin for the front-end's network thread.
    ASSERT_TRUE(TestClient::WaitFor(
        [&] { return observer.Last("mxt52/desk/outlet/5/set") == "ON"; }, kWaitMs));
    ASSERT_TRUE(TestClient::WaitFor([&] { return wakes.load() >= 1; }, kWaitMs));
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    EXPECT_EQ(wakes.load(), 1);
    front.RunPending();
    EXPECT_EQ(strip.changes, std::vector<int32_t>{0b010001});
}

TEST_F(StripMqttTest, WhileTheStripIsLostAnOnIsRefusedAndAnOffIsKept) {
    std::string error;
    ASSERT_TRUE(front.Apply(settings, error)) << error;
    ASSERT_TRUE(Pump([&] { return observer.Last("mxt52/desk/availability") == "online"; }));
    strip.snapshot.connection = Connection::LinkLost;
    ASSERT_TRUE(Pump([&] { return observer.Last("mxt52/desk/availability") == "offline"; }));
    observer.Clear();
    observer.Publish("mxt52/desk/outlet/2/set", "ON");
    // The refusal is published as the state staying as it is.
    ASSERT_TRUE(Pump([&] { return observer.Last("mxt52/desk/outlet/2/state") == "OFF"; }));
    EXPECT_TRUE(strip.changes.empty());
    observer.Publish("mxt52/desk/outlet/1/set", "OFF");
    ASSERT_TRUE(Pump([&] { return !strip.changes.empty(); }));
    EXPECT_EQ(strip.changes, std::vector<int32_t>{0});
}

TEST_F(StripMqttTest, StopPublishesOfflineAndDisablingLeavesNothingRunning) {
    std::string error;
    ASSERT_TRUE(front.Apply(settings, error)) << error;
    ASSERT_TRUE(Pump([&] { return observer.Last("mxt52/desk/availability") == "online"; }));
    EXPECT_NE(front.StatusLine().find("接続済み"), std::string::npos) << front.StatusLine();
    front.Stop(1000);
    EXPECT_FALSE(front.Running());
    EXPECT_EQ(front.StatusLine(), "MQTT: 無効");
    ASSERT_TRUE(TestClient::WaitFor(
        [&] { return observer.Last("mxt52/desk/availability") == "offline"; }, kWaitMs));
    settings.enabled = false;
    EXPECT_TRUE(front.Apply(settings, error));
    EXPECT_FALSE(front.Running());
}

TEST_F(StripMqttTest, ABrokerStoppedAndStartedAgainIsReconnectedAndToldEverythingAgain) {
    std::string error;
    ASSERT_TRUE(front.Apply(settings, error)) << error;
    ASSERT_TRUE(Pump([&] { return observer.Last("mxt52/desk/availability") == "online"; }));
    broker.Stop();  // a broker without a store: it forgets every retained message
    ASSERT_TRUE(Pump([&] { return front.Status().state != ClientState::Connected; }));
    EXPECT_NE(front.StatusLine().find("再接続待ち"), std::string::npos) << front.StatusLine();
    ASSERT_TRUE(broker.Start()) << broker.Error();
    TestClient again;
    ASSERT_TRUE(again.Connect(broker.Port())) << again.Error();
    // The back-off is 1 s, then 2 s: within some 10 s on a loaded machine.
    EXPECT_TRUE(Pump(
        [&] {
            return again.Last("mxt52/desk/availability") == "online" &&
                   again.Has("homeassistant/switch/desk/outlet1/config") &&
                   again.Last("mxt52/desk/outlet/1/state") == "ON";
        },
        15000));
}

// A row of the event log goes out on its outlet's event topic, not retained;
// one while the broker is away is not sent later (it would come late, and
// the log has it).
TEST_F(StripMqttTest, ASwitchEventGoesOutAtOnceNotRetainedAndNeverLate) {
    std::string error;
    ASSERT_TRUE(front.Apply(settings, error)) << error;
    ASSERT_TRUE(Pump([&] { return observer.Last("mxt52/desk/availability") == "online"; }));
    SwitchEvent event{{2027, 1, 3, 9, 0, 0}, 540, 4, SwitchCause::kMenu, true, Confirmed::kOn};
    front.PublishSwitch(event);
    ASSERT_TRUE(Pump([&] { return observer.Has("mxt52/desk/outlet/4/event"); }));
    const auto got = observer.MessagesOn("mxt52/desk/outlet/4/event");
    ASSERT_EQ(got.size(), 1u);
    EXPECT_FALSE(got[0].retained);
    EXPECT_EQ(nlohmann::json::parse(got[0].payload).value("event_type", ""), "menu");

    broker.Stop();
    ASSERT_TRUE(Pump([&] { return front.Status().state != ClientState::Connected; }));
    Pump([] { return false; }, 100);  // the window takes in the loss
    event.outlet = 5;
    front.PublishSwitch(event);
    ASSERT_TRUE(broker.Start()) << broker.Error();
    TestClient again;
    ASSERT_TRUE(again.Connect(broker.Port())) << again.Error();
    ASSERT_TRUE(Pump([&] { return again.Last("mxt52/desk/availability") == "online"; }, 15000));
    event.outlet = 6;
    front.PublishSwitch(event);
    ASSERT_TRUE(Pump([&] { return again.Has("mxt52/desk/outlet/6/event"); }));
    EXPECT_FALSE(again.Has("mxt52/desk/outlet/5/event")) << "sent late, after the broker came back";
}

TEST_F(StripMqttTest, SettingsThatCannotNameTopicsAreRefusedInWords) {
    const struct {
        std::string deviceId;
        std::string prefix;
        std::string host;
    } cases[] = {{"desk/1", "homeassistant", "127.0.0.1"},
                 {"desk", "home/#", "127.0.0.1"},
                 {"desk", "homeassistant", ""}};
    for (const auto& c : cases) {
        settings.deviceId = c.deviceId;
        settings.discoveryPrefix = c.prefix;
        settings.host = c.host;
        std::string error;
        EXPECT_FALSE(front.Apply(settings, error)) << c.deviceId << " " << c.prefix;
        EXPECT_FALSE(error.empty());
        EXPECT_FALSE(front.Running());
    }
}

TEST_F(StripMqttTest, EnergyTotalsGoOutEachIntervalInKwhAndNeverLower) {
    const std::string energy1 = "mxt52/desk/outlet/1/energy";
    const std::string energy2 = "mxt52/desk/outlet/2/energy";
    const std::string energy6 = "mxt52/desk/outlet/6/energy";
    strip.energy = {1234567, 0, 0, 0, 0, 999};
    std::string error;
    ASSERT_TRUE(front.Apply(settings, error)) << error;
    // Outlet 6's total goes out after outlet 1's: both awaited.
    ASSERT_TRUE(
        Pump([&] { return observer.Last(energy1) == "1.234" && !observer.Last(energy6).empty(); }));
    EXPECT_EQ(observer.Last(energy6), "0.000");

    // Outlet 2's total rises by one watt-hour each interval, so that its
    // text shows the interval's totals have gone out.
    struct Step {
        const char* what;
        int64_t ledger;  // outlet 1's, milli-watt-hours
        bool known;
        bool restart;  // the settings applied again before it
        const char* published;
    };
    const Step steps[] = {
        {"a rise", 2000000, true, false, "2.000"},
        {"the log lost something", 500000, true, false, "2.000"},
        {"it rises again from there", 800000, true, false, "2.300"},
        {"a log that cannot be written", 9000000, false, false, "2.300"},
        {"written again", 900000, true, false, "2.400"},
        {"a lower total after a restart", 100000, true, true, "2.400"},
    };
    int64_t marker = 0;
    for (const Step& step : steps) {
        SCOPED_TRACE(step.what);
        if (step.restart) {
            ASSERT_TRUE(front.Apply(settings, error)) << error;
        }
        strip.energy[0] = step.ledger;
        strip.energy[1] = marker += 1000;
        strip.energyKnown = step.known;
        clockAheadMs += StripMqtt::kEnergyIntervalMs;
        if (step.known) {
            const std::string expected = KwhText(marker);
            ASSERT_TRUE(Pump([&] { return observer.Last(energy2) == expected; }));
        } else {
            // Nothing to wait for: a few reports, and nothing may change.
            Pump([] { return false; }, 300);
            marker -= 1000;  // never published
        }
        EXPECT_EQ(observer.Last(energy1), step.published);
    }
    // Between intervals a new total waits for the next.
    strip.energy[0] = 5000000;
    Pump([] { return false; }, 300);
    EXPECT_EQ(observer.Last(energy1), "2.400");

    std::string previous = "0";
    for (const auto& m : observer.MessagesOn(energy1)) {
        EXPECT_GE(std::stod(m.payload), std::stod(previous)) << m.payload;
        previous = m.payload;
    }
}

TEST_F(StripMqttTest, AlarmEntitiesExistOnlyWhileTheAlarmIsOnAndFollowTheReadings) {
    const std::string config = "homeassistant/binary_sensor/desk/outlet3_alarm/config";
    const std::string state = "mxt52/desk/outlet/3/alarm";
    OutletReading reading;
    reading.watts = 1500;
    strip.snapshot.readings[2] = reading;
    std::string error;
    ASSERT_TRUE(front.Apply(settings, error)) << error;
    // Off: removed, should an earlier run have announced it.
    ASSERT_TRUE(Pump([&] { return observer.Has(config); }));
    EXPECT_EQ(observer.Last(config), "");

    strip.alarms = true;
    ASSERT_TRUE(Pump([&] { return !observer.Last(config).empty(); }));
    const auto entity = nlohmann::json::parse(observer.Last(config));
    EXPECT_EQ(entity["state_topic"], state);
    EXPECT_EQ(observer.Last(state), "OFF");

    reading.alarm = true;
    strip.snapshot.readings[2] = reading;
    EXPECT_TRUE(Pump([&] { return observer.Last(state) == "ON"; }));

    strip.alarms = false;
    EXPECT_TRUE(Pump([&] { return observer.Last(config).empty(); }));

    // Applied with the alarm on, they are announced from the start.
    strip.alarms = true;
    observer.Clear();
    ASSERT_TRUE(front.Apply(settings, error)) << error;
    EXPECT_TRUE(Pump([&] { return !observer.Last(config).empty(); }));
    for (const auto& m : observer.MessagesOn(config)) {
        EXPECT_FALSE(m.payload.empty()) << "removed on the way";
    }
}

TEST(DeriveDeviceIdTest, AMachineNameBecomesAValidId) {
    EXPECT_EQ(DeriveDeviceId("DESK-PC"), "mxt52_desk-pc");
    EXPECT_EQ(DeriveDeviceId("my pc.local"), "mxt52_my_pc_local");
    EXPECT_EQ(DeriveDeviceId(""), "mxt52");
    EXPECT_TRUE(ValidDeviceId(DeriveDeviceId(std::string(100, 'x'))));
    EXPECT_TRUE(ValidDeviceId(DeriveDeviceId("\xe5\x8f\xb0")));
}

}  // namespace
}  // namespace mxt::mqtt

// MXT52.EXE under Wine speaking MQTT: the device simulator on one side, a
// real mosquitto on loopback on the other, the program operated from
// outside. Home Assistant's view of the strip is what the watching client
// receives.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <string>
#include <thread>
#include <vector>

#include <nlohmann/json.hpp>

#include "broker_rig.h"
#include "current_test.h"
#include "program_rig.h"
#include "resources/resource.h"
#include "sim_client.h"

namespace mxt::e2e {
namespace {

using namespace std::chrono_literals;
using mqtt::rig::Broker;
using mqtt::rig::TestClient;

// Used twice and must agree: the simulator links itself to this port, and Start writes it as Com=
// in the settings.
constexpr int kCom = 5;

// Control and command ids are kept as text because the driver takes them as command-line
// arguments.
constexpr char kMenuExit[] = MXT_ID_TEXT(ID_MENU_EXIT);
constexpr char kMenuMqtt[] = MXT_ID_TEXT(ID_MENU_MQTT);
constexpr char kMqttTitle[] = MXT_MQTT_TITLE;
constexpr char kMqttEnable[] = MXT_ID_TEXT(IDC_MQTT_ENABLE);
constexpr char kMqttHost[] = MXT_ID_TEXT(IDC_MQTT_HOST);
constexpr char kMqttPort[] = MXT_ID_TEXT(IDC_MQTT_PORT);
constexpr char kMqttUser[] = MXT_ID_TEXT(IDC_MQTT_USER);
constexpr char kMqttPassword[] = MXT_ID_TEXT(IDC_MQTT_PASSWORD);
constexpr char kMqttDeviceId[] = MXT_ID_TEXT(IDC_MQTT_DEVICE_ID);
constexpr char kOk[] = "1";  // IDOK

constexpr char kUser[] = "strip";
// Searched for word for word in the settings file, so it must be a text that would not appear
// there for another reason.
constexpr char kPassword[] = "Tr0ub4dor-e2e";

// Each test starts the broker first and the program second, because Start writes the broker's port
// into the settings.
class MqttProgramTest : public ::testing::Test {
protected:
    // A fatal failure here keeps the test body from running, so the tests can rely on a prepared
    // folder and a running simulator.
    void SetUp() override {
        ASSERT_TRUE(rig.Ok()) << rig.Error();
        ASSERT_TRUE(rig.Prepare(CurrentTestFolderName())) << rig.Error();
        ASSERT_TRUE(sim.Start({"--link", rig.PortLink(kCom)})) << sim.Error();
    }

    // With `login`, the broker refuses clients without the user and password.
    void StartBroker(bool login) {
        if (login) {
            Broker::Options options;
            options.user = kUser;
            options.password = kPassword;
            ASSERT_TRUE(broker.Start(options)) << broker.Error();
            // The filter "#" subscribes to all ordinary topics, so discovery, state and
            // availability messages are all seen.
            ASSERT_TRUE(ha.Connect(broker.Port(), {"#"}, kUser, kPassword)) << ha.Error();
        } else {
            ASSERT_TRUE(broker.Start()) << broker.Error();
            ASSERT_TRUE(ha.Connect(broker.Port())) << ha.Error();
        }
    }

    // The strip's settings, and (when `mqtt`) the MQTT section as a user
    // who enabled it before would have it (no login).
    void Start(bool mqtt) {
        std::vector<std::string> lines{"[Setting]", "Run=1", "Com=" + std::to_string(kCom),
                                       "AutoSet=0", "EndMessage=0"};
        if (mqtt) {
            // DeviceId supplies the "e2e" part of the topics that the tests watch.
            lines.insert(lines.end(), {"[MQTT]", "Enable=1", "Host=127.0.0.1",
                                       "Port=" + std::to_string(broker.Port()), "DeviceId=e2e"});
        }
        // The file has to be in place before the program starts, with the port the broker is
        // listening on.
        rig.WriteSettingsBeside(lines);
        ASSERT_TRUE(rig.StartProgram());
        const RunResult shown = rig.WaitForWindow(MXT_DIALOG_TITLE, kStartMs);
        ASSERT_EQ(shown.exitCode, 0) << "the dialog never appeared; the driver said \"" << shown.out
                                     << "\", the program " << rig.ProgramState();
    }

    bool SimReceived(const std::string& line, int timeoutMs = 10000) {
        return WaitUntil(
            [&] {
                // Searches the whole record, so a line that came before the call counts too. Two
                // successive calls therefore say nothing about the order of the lines.
                const auto lines = sim.ReceivedLines();
                return std::find(lines.begin(), lines.end(), line) != lines.end();
            },
            timeoutMs);
    }

    // The last switch event of outlet `n`: "mqtt on on" (cause, asked,
    // confirmed); empty when none came.
    std::string SwitchEvent(int n) const {
        // With exceptions off, a text that is no JSON, such as the empty one when no event came,
        // gives a discarded value instead of throwing.
        const nlohmann::json e = nlohmann::json::parse(
            ha.Last("mxt52/e2e/outlet/" + std::to_string(n) + "/event"), nullptr, false);
        if (e.is_discarded() || !e.is_object()) {
            return "";
        }
        return e.value("event_type", "") + " " + e.value("asked", "") + " " +
               e.value("confirmed", "");
    }

    // Members are destroyed in reverse order: the client first, then the broker, the simulator and
    // last the rig.
    ProgramRig rig;
    sim::SimProcess sim;
    Broker broker;
    TestClient ha;  // Home Assistant's side
};

TEST_F(MqttProgramTest, EnabledInTheWindowItIsDiscoveredAndThePasswordIsNotInTheFile) {
    StartBroker(true);
    Start(false);
    ASSERT_TRUE(SimReceived("SC00"));
    // Gives a program that wrongly had MQTT on the time to publish; without the pause the absence
    // checked next would prove little.
    std::this_thread::sleep_for(500ms);
    EXPECT_FALSE(ha.Has("homeassistant/switch/e2e/outlet1/config")) << "MQTT is off by default";

    ASSERT_EQ(rig.Drive({"command", MXT_DIALOG_TITLE, kMenuMqtt}).exitCode, 0);
    ASSERT_EQ(rig.WaitForWindow(kMqttTitle, 10000).exitCode, 0) << "no MQTT window";
    // The settings were written without an MQTT section, so the box starts cleared and one toggle
    // sets it.
    ASSERT_EQ(rig.Drive({"toggle", kMqttTitle, kMqttEnable}).exitCode, 0);
    for (const auto& [id, text] : std::vector<std::pair<const char*, std::string>>{
             {kMqttHost, "127.0.0.1"},
             {kMqttPort, std::to_string(broker.Port())},
             {kMqttUser, kUser},
             {kMqttPassword, kPassword},
             {kMqttDeviceId, "e2e"}}) {
        ASSERT_EQ(rig.Drive({"set-text", kMqttTitle, id, text}).exitCode, 0) << id;
    }
    ASSERT_EQ(rig.Drive({"click", kMqttTitle, kOk}).exitCode, 0);
    // Taken after the click, so the time needed to fill in the window does not count.
    const auto enabled = std::chrono::steady_clock::now();
    // The login needs the password: its arrival proves it was taken.
    ASSERT_TRUE(WaitUntil(
        [&] {
            // Both are needed: the discovery message shows that the outlet was announced, the
            // availability that the program calls itself online.
            return ha.Has("homeassistant/switch/e2e/outlet6/config") &&
                   ha.Last("mxt52/e2e/availability") == "online";
        },
        10000));
    const double seconds =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - enabled).count();
    // The wait above allows 10 s, so a slow discovery is reported with its measured time instead
    // of as a bare time-out.
    EXPECT_LT(seconds, 3.0) << "discovery within 3 s of enabling";
    EXPECT_EQ(ha.Last("mxt52/e2e/outlet/1/state"), "OFF");

    const std::string file = ReadFile(rig.SettingsBesidePath());
    // The two checks belong together: the password must not be readable, and its key must be
    // present, so a password that was simply not saved does not pass.
    EXPECT_EQ(file.find(kPassword), std::string::npos) << file;
    EXPECT_NE(file.find("Password="), std::string::npos) << "stored, protected: " << file;
    ASSERT_EQ(rig.Drive({"command", MXT_DIALOG_TITLE, kMenuExit}).exitCode, 0);
    EXPECT_TRUE(rig.WaitProgramExit(15000));
}

// Follows one switch from the MQTT command to the strip and back as state, status and event, then
// checks what the exit publishes and in which order.
TEST_F(MqttProgramTest, AnOnFromMqttSwitchesTheOutletAndExitSaysOfflineAfterTheAllOff) {
    StartBroker(false);
    Start(true);
    ASSERT_TRUE(SimReceived("SC00"));
    ASSERT_TRUE(WaitUntil([&] { return ha.Last("mxt52/e2e/availability") == "online"; }, 10000));
    ha.Publish("mxt52/e2e/outlet/3/set", "ON");
    ASSERT_TRUE(SimReceived("SC04")) << "outlet 3 switched on at the strip";
    EXPECT_TRUE(WaitUntil([&] { return ha.Last("mxt52/e2e/outlet/3/state") == "ON"; }, 5000));
    EXPECT_TRUE(WaitUntil(
        [&] {
            // One flag for each outlet, outlet 1 on the left, so outlet 3 alone gives "001000".
            return OnFlags(rig.Ctl({"status", "--json"}).out) == "001000";
        },
        5000))
        << rig.Ctl({"status", "--json"}).out;
    // The switch is an event of outlet 3 for Home Assistant, with its cause.
    EXPECT_TRUE(WaitUntil([&] { return SwitchEvent(3) == "mqtt on on"; }, 5000))
        << ha.Last("mxt52/e2e/outlet/3/event");

    // Forgets what came before the exit. The event checks below would otherwise also see messages
    // from switching on.
    ha.Clear();
    ASSERT_EQ(rig.Drive({"command", MXT_DIALOG_TITLE, kMenuExit}).exitCode, 0);
    EXPECT_TRUE(rig.WaitProgramExit(15000));
    ASSERT_TRUE(WaitUntil([&] { return ha.Last("mxt52/e2e/availability") == "offline"; }, 5000));
    // Asks the simulator itself, so the all-off is proved at the strip and not just by what was
    // published.
    EXPECT_NE(sim.Command("state").find("outlets=000000"), std::string::npos);
    // Exit switched outlet 3 off, the only one on: its event, and no other.
    EXPECT_EQ(SwitchEvent(3), "exit off off");
    for (int n : {1, 2, 4, 5, 6}) {
        EXPECT_FALSE(ha.Has("mxt52/e2e/outlet/" + std::to_string(n) + "/event")) << n;
    }
    // Offline came after the strip confirmed the all-off.
    const std::vector<mqtt::rig::Received> got = ha.Messages();
    // The first match in the list of received messages; its position stands for its place in the
    // order of arrival.
    const auto off = std::find_if(got.begin(), got.end(), [](const auto& m) {
        return m.topic == "mxt52/e2e/outlet/3/state" && m.payload == "OFF";
    });
    const auto offline = std::find_if(got.begin(), got.end(), [](const auto& m) {
        return m.topic == "mxt52/e2e/availability" && m.payload == "offline";
    });
    // Without an "OFF" the search would give end(), and the comparison of positions would mean
    // nothing. The "offline" was already waited for above.
    ASSERT_NE(off, got.end());
    EXPECT_LT(off - got.begin(), offline - got.begin());
}

// The killed program cannot say goodbye. The broker publishes the will left at connection time
// once it sees the connection lost.
TEST_F(MqttProgramTest, AProgramThatDiesIsOfflineThroughItsWill) {
    StartBroker(false);
    Start(true);
    ASSERT_TRUE(WaitUntil([&] { return ha.Last("mxt52/e2e/availability") == "online"; }, 10000));
    rig.KillProgram();
    EXPECT_TRUE(WaitUntil([&] { return ha.Last("mxt52/e2e/availability") == "offline"; }, 10000));
}

TEST_F(MqttProgramTest, ABrokerStoppedAndStartedAgainIsReconnected) {
    StartBroker(false);
    Start(true);
    ASSERT_TRUE(WaitUntil([&] { return ha.Last("mxt52/e2e/availability") == "online"; }, 10000));
    broker.Stop();
    // Keeps the broker away for longer than the first back-off step of 1 s.
    std::this_thread::sleep_for(1500ms);
    // The program's settings still name the earlier port, so it can only come back if the broker
    // listens there again.
    ASSERT_TRUE(broker.Start()) << broker.Error();
    // `ha` still holds an "online" from before the stop, which would satisfy the wait at once, so
    // a new client is asked.
    TestClient again;
    ASSERT_TRUE(again.Connect(broker.Port())) << again.Error();
    // The back-off: 1 s, 2 s, 4 s... within some 15 s on a loaded machine.
    EXPECT_TRUE(WaitUntil(
        [&] {
            return again.Last("mxt52/e2e/availability") == "online" &&
                   again.Has("homeassistant/switch/e2e/outlet1/config");
        },
        20000));
    // A program that has reconnected must still end in an orderly way.
    ASSERT_EQ(rig.Drive({"command", MXT_DIALOG_TITLE, kMenuExit}).exitCode, 0);
    EXPECT_TRUE(rig.WaitProgramExit(15000));
}

}  // namespace
}  // namespace mxt::e2e

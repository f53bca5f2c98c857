// The program's switch events, its parts wired as the window wires them: the
// strip (the simulator, the real worker) with its rules and event log
// (OutletAutomation), whose every row goes to the MQTT front-end (StripMqtt)
// on a private mosquitto. A switch from the menu, a control request, MQTT
// and a trip each gives one event, on the outlet it switched, with its
// cause; a command that switches nothing gives none.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "../automation/zone_clock.h"
#include "../strip/controller_fixture.h"
#include "app/outlet_automation.h"
#include "broker_rig.h"
#include "mqtt/strip_mqtt.h"

namespace mxt {
namespace {

using namespace test;
namespace fs = std::filesystem;
using nlohmann::json;
namespace rig = mqtt::rig;

constexpr char kBase[] = "mxt52/desk";

struct Event {
    int outlet = 0;
    json payload;
    bool retained = false;
};

class ProgramSwitchEvents : public ControllerTest {
protected:
    void SetUp() override {
        ControllerTest::SetUp();
        ASSERT_TRUE(broker.Start()) << broker.Error();
        ASSERT_TRUE(observer.Connect(broker.Port(), {std::string(kBase) + "/#"}))
            << observer.Error();
        dir = fs::temp_directory_path() / ("mxt-switch-events-" + std::to_string(::getpid()));
        fs::remove_all(dir);
        fs::create_directories(dir);
        // Outlet 3 trips above 500 W held 1 s.
        std::ofstream(dir / "MXT52.ini", std::ios::binary)
            << "[Outlet3]\r\nTripWatts=500\r\nTripSeconds=1\r\n";
        automation = std::make_unique<OutletAutomation>(controller, FileSettingsStorage(), clock);
        ASSERT_TRUE(automation->Open((dir / "MXT52.ini").string()).empty());
        automation->OnSwitch([this](const SwitchEvent& e) { front.PublishSwitch(e); });
        controller.SetObserver(&front);

        MqttSettings settings;
        settings.enabled = true;
        settings.host = "127.0.0.1";
        settings.port = broker.Port();
        settings.deviceId = "desk";
        std::string error;
        ASSERT_TRUE(front.Apply(settings, error)) << error;
        // Connected to the broker before the strip: the restore's events go out too.
        ASSERT_TRUE(Pump([&] { return front.Status().state == mqtt::ClientState::Connected; }));
        ASSERT_TRUE(
            Pump([&] { return observer.Last(std::string(kBase) + "/availability") == "offline"; }));
    }
    void TearDown() override {
        front.Stop(0);
        controller.SetObserver(nullptr);
        controller.StopWorker();
        automation.reset();
        ControllerTest::TearDown();
        fs::remove_all(dir);
    }

    // The window's loop: the worker's reports, then MQTT's.
    bool Pump(const std::function<bool()>& done, int timeoutMs = 5000) {
        return ControllerTest::Pump(
            [&] {
                front.RunPending();
                front.OnStripReports(NowMs());
                return done();
            },
            timeoutMs);
    }
    static int64_t NowMs() {
        return std::chrono::duration_cast<std::chrono::milliseconds>(
                   std::chrono::steady_clock::now().time_since_epoch())
            .count();
    }
    bool Settled() {
        return controller.Snapshot().pendingMask == 0 && !controller.Snapshot().changing;
    }

    // Every switch event received so far, in order.
    std::vector<Event> Events() const {
        std::vector<Event> events;
        const std::string head = std::string(kBase) + "/outlet/";
        for (const rig::Received& r : observer.Messages()) {
            if (r.topic.rfind(head, 0) == 0 && r.topic.size() == head.size() + 7 &&
                r.topic.compare(head.size() + 1, 6, "/event") == 0) {
                events.push_back({r.topic[head.size()] - '0',
                                  json::parse(r.payload, nullptr, false), r.retained});
            }
        }
        return events;
    }
    // Set-outlets commands the strip received.
    size_t SetLines() const {
        size_t count = 0;
        for (const std::string& line : sim.ReceivedLines()) {
            count += line.rfind("SC", 0) == 0 ? 1 : 0;
        }
        return count;
    }
    bool WaitForEvents(size_t count) {
        return Pump([&] { return Events().size() >= count; });
    }

    mxt::testing::ZoneClock clock{"Asia/Tokyo", mxt::testing::Utc(2027, 1, 4, 1)};
    rig::Broker broker;
    rig::TestClient observer;
    mqtt::StripMqtt front{
        {[this] { return controller.Snapshot(); },
         [this](int32_t mask) { return controller.Change(StatesOf(mask), Cause::Mqtt); },
         [this] { return controller.DeviceIdentity(); }, nullptr, nullptr},
        nullptr,
        "2.00",
        "DESK-PC"};
    fs::path dir;
    std::unique_ptr<OutletAutomation> automation;
};

TEST_F(ProgramSwitchEvents, EachSwitchIsOneEventOnItsOutletWithItsCause) {
    StartDevice();
    SetOutlets({1, 0, 1, 0, 0, 0});
    Connect();
    ASSERT_TRUE(WaitForLine("SC05"));
    // Nothing was known of the strip: every outlet has its restore row.
    ASSERT_TRUE(WaitForEvents(6));
    const std::vector<Event> restored = Events();
    ASSERT_EQ(restored.size(), 6u);
    for (int n = 1; n <= 6; ++n) {
        SCOPED_TRACE(n);
        const Event& e = restored[static_cast<size_t>(n - 1)];
        EXPECT_EQ(e.outlet, n);
        const char* state = n == 1 || n == 3 ? "on" : "off";
        EXPECT_EQ(e.payload, json({{"event_type", "restore"},
                                   {"asked", state},
                                   {"confirmed", state},
                                   {"time", "2027-01-04T10:00:00+09:00"}}));
        EXPECT_FALSE(e.retained);
    }

    struct Step {
        const char* what;
        std::function<void()> act;
        int outlet;  // 0: nothing switches
        const char* cause;
        const char* asked;
    };
    const std::vector<Step> steps = {
        {"menu", [&] { controller.OnOutletCommand(2); }, 2, "menu", "on"},
        {"control",
         [&] {
             controller.Change(StatesOf(controller.Snapshot().commandedMask | 0b010000),
                               Cause::Control);
         },
         5, "control", "on"},
        {"mqtt",
         [&] { ASSERT_TRUE(observer.Publish(std::string(kBase) + "/outlet/1/set", "OFF")); }, 1,
         "mqtt", "off"},
        // Off already: the strip is not even asked.
        {"mqtt, nothing to switch",
         [&] { ASSERT_TRUE(observer.Publish(std::string(kBase) + "/outlet/4/set", "OFF")); }, 0, "",
         ""},
        {"trip",
         [&] {
             ASSERT_TRUE(sim.Ok("load 3 200"));  // about 780 W
             ASSERT_TRUE(Pump([&] { return controller.Snapshot().Watts(2) > 500; }));
             controller.EvaluateRules();
             clock.Advance(2000);
             controller.EvaluateRules();
         },
         3, "trip", "off"},
    };
    for (const Step& step : steps) {
        SCOPED_TRACE(step.what);
        const size_t before = Events().size();
        const size_t sets = SetLines();
        ASSERT_NO_FATAL_FAILURE(step.act());
        ASSERT_TRUE(Pump([&] { return Settled(); }));
        if (step.outlet == 0) {
            // Give a stray event the time to come; the next step counts again.
            Pump([] { return false; }, 300);
            EXPECT_EQ(Events().size(), before);
            EXPECT_EQ(SetLines(), sets);
            continue;
        }
        ASSERT_TRUE(WaitForEvents(before + 1));
        Pump([] { return false; }, 200);  // and no second one
        const std::vector<Event> events = Events();
        ASSERT_EQ(events.size(), before + 1) << "one event, for the one outlet switched";
        const Event& e = events.back();
        EXPECT_EQ(e.outlet, step.outlet);
        EXPECT_EQ(e.payload.value("event_type", ""), step.cause);
        EXPECT_EQ(e.payload.value("asked", ""), step.asked);
        EXPECT_EQ(e.payload.value("confirmed", ""), step.asked) << "the strip confirmed it";
        EXPECT_FALSE(e.retained);
        EXPECT_EQ(SetLines(), sets + 1) << "one switch on the wire, one event";
        // The same as the event log's newest row.
        const std::vector<SwitchEvent> newest = automation->Log()->Newest(1);
        ASSERT_EQ(newest.size(), 1u);
        EXPECT_EQ(newest[0].outlet, step.outlet);
        EXPECT_EQ(SwitchCauseName(newest[0].cause), step.cause);
    }
    EXPECT_TRUE(Outlets(sim, "010010")) << "the trip switched outlet 3 only";
}

}  // namespace
}  // namespace mxt

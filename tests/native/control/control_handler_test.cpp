// Control requests run on the controller with the real worker against the
// device simulator: a switch is a menu click (same wire command, check
// marks, save), its refusals come back as replies instead of boxes, and the
// reply speaks only of states the device confirmed.
#include "control/control_handler.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <future>
#include <nlohmann/json.hpp>
#include <thread>

#include "resources/ui_texts.h"
#include "recording_view.h"
#include "process_wakeups.h"
#include "sim_client.h"

namespace mxt::control {
namespace {

using namespace std::chrono_literals;
using nlohmann::json;
using test::RecordingView;

// The status reply shows this number as "COM9". On POSIX it leads to the simulator's
// pseudo-terminal through SetPosixPortPath.
constexpr int kPort = 9;

// rfind with position 0 matches only at the start of the string, so it works as a prefix test.
bool AnyBox(const std::vector<std::string>& events) {
    return std::any_of(events.begin(), events.end(), [](const std::string& e) {
        return e.rfind("box: ", 0) == 0 || e.rfind("error: ", 0) == 0;
    });
}

// The members are public because the refusal cases arrange their state from plain lambdas outside
// the class.
class ControlHandlerTest : public ::testing::Test {
public:
    // The controller is constructed with the view, and the view needs the controller in return, so
    // this pointer is set once both exist.
    void SetUp() override { view.controller = &controller; }
    void TearDown() override {
        // The worker goes first, since it reports into view.events, which the fixture owns. The
        // port path is set outside the fixture's members and has to be cleared by hand for the
        // next test.
        controller.StopWorker();
        SetPosixPortPath(kPort, "");
    }

    void StartDevice(const std::vector<std::string>& args = {}) {
        ASSERT_TRUE(sim.Start(args)) << sim.Error();
        // The path is known only after the simulator has started, and it must be set before a test
        // connects.
        SetPosixPortPath(kPort, sim.PtyPath());
        view.selectedPort = kPort;
    }
    void SetOutlets(std::array<int32_t, kOutletCount> states) {
        // Outlet 1 is bit 0 of the mask sent on the wire, so {1, 0, 0, 0, 0, 0} shows up as "SC01"
        // after connecting.
        controller.SetOutletStates(states.data());
    }
    // Without a worker nobody carries out the request that the connection makes, which is how the
    // Pending case holds that state.
    void Connect(bool withWorker = true) {
        ASSERT_TRUE(controller.StartupConnect(true));
        if (withWorker) {
            // The empty deleter is needed because view.events is a member of the fixture and must
            // not be deleted by the shared_ptr.
            ASSERT_TRUE(controller.StartWorker(
                std::shared_ptr<IWorkerEvents>(&view.events, [](IWorkerEvents*) {}), nullptr));
        }
    }
    template <class Condition>
    bool Pump(Condition done, int timeoutMs = 5000) {
        return view.DeliverUntil(done, timeoutMs);
    }

    // One request as the pipe server runs it: handled on this thread (the
    // window's), then the device awaited on another while this one goes on
    // delivering the worker's reports.
    json Ask(const std::string& line) {
        Request request;
        Error error;
        if (!ParseRequest(line, request, error)) {
            return json::parse(ErrorReply(error));
        }
        // Handled on this thread, like a menu click. Only the wait for the device moves to another
        // thread, with copies of the ticket book's handle and the result, so that thread does not
        // touch the controller.
        const Handled handled = HandleRequest(controller, request);
        auto tickets = controller.Tickets();
        auto reply = std::async(std::launch::async, [tickets, handled] {
            return AwaitDevice(*tickets, handled, kDeviceAnswerWaitMs, nullptr);
        });
        // The reports must keep being delivered here, or the ticket the other thread waits for
        // could not finish through them.
        Pump([&] { return reply.wait_for(0s) == std::future_status::ready; }, 10000);
        return json::parse(reply.get());
    }

    // Looks through all lines the simulator has logged, so a line sent before the call counts too.
    // It sleeps between looks and delivers no worker reports meanwhile.
    bool WaitForLine(const std::string& line, int timeoutMs = 5000) {
        const auto deadline =
            std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
        while (std::chrono::steady_clock::now() < deadline) {
            const auto lines = sim.ReceivedLines();
            if (std::find(lines.begin(), lines.end(), line) != lines.end()) {
                return true;
            }
            std::this_thread::sleep_for(20ms);
        }
        return false;
    }

    int32_t Watts(int index) const { return controller.Snapshot().Watts(index); }

    sim::SimProcess sim;
    RecordingView view;
    // Declared after the view because it is constructed with it. Members are destroyed in reverse
    // order, so the controller also goes before the view it refers to.
    Controller controller{view};
};

TEST_F(ControlHandlerTest, StatusIsWhatTheWindowShows) {
    StartDevice({"--outlets", "100100"});
    SetOutlets({1, 0, 0, 1, 0, 0});
    Connect();
    // A whole round of readings (six outlets, 200 ms each).
    ASSERT_TRUE(Pump([&] { return Watts(0) > 0 && Watts(3) > 0; }));
    ASSERT_TRUE(Pump([&] { return sim.ReceivedLines().size() >= 10; }));

    const json status = Ask(R"({"v":1,"op":"status","id":1})");
    EXPECT_EQ(status["ok"], true);
    EXPECT_EQ(status["id"], 1);
    EXPECT_EQ(status["connection"], "connected");
    EXPECT_EQ(status["port"], "COM9");
    EXPECT_EQ(status["pending"], false);
    for (int i = 0; i < kOutletCount; ++i) {
        SCOPED_TRACE(i + 1);
        const json& outlet = status["outlets"][static_cast<size_t>(i)];
        EXPECT_EQ(outlet["outlet"], i + 1);
        // Compares the reply with the controller's own snapshot. The fixed figures after the loop
        // are needed as well, since both could agree on a wrong value.
        EXPECT_EQ(outlet["on"], controller.Snapshot().On(i));
        EXPECT_EQ(outlet["watts"], Watts(i));
    }
    // The simulator's default loads: 25 and 128 of 255 on outlets 1 and 4.
    EXPECT_EQ(status["outlets"][0]["watts"], 98);
    EXPECT_EQ(status["outlets"][0]["cost_per_hour"], 2.6);
    EXPECT_EQ(status["outlets"][1]["watts"], 0);
}

TEST_F(ControlHandlerTest, SwitchIsAMenuClickAndTheReplyFollowsTheDevice) {
    StartDevice();
    SetOutlets({1, 0, 0, 0, 0, 0});
    Connect();
    ASSERT_TRUE(WaitForLine("SC01"));
    // A request made while the start's own command is pending would be refused with kPending.
    // Taking the events afterwards leaves only those of the switch to check.
    ASSERT_TRUE(Pump([&] { return controller.Snapshot().pendingMask == 0; }));
    view.Take();
    const int savesBefore = view.settingsChanges;

    // Requests number outlets from 1, so outlet 3 is index 2 in the snapshot. Outlets 1 and 3 make
    // the mask 1 + 4, sent as "SC05".
    const json reply = Ask(R"({"v":1,"op":"switch","action":"on","outlets":[3],"id":"a"})");
    EXPECT_EQ(reply["ok"], true) << reply.dump();
    EXPECT_EQ(reply["id"], "a");
    EXPECT_EQ(reply["pattern"], "101000");
    EXPECT_EQ(reply["on"], json::parse("[true,false,true,false,false,false]"));
    EXPECT_TRUE(WaitForLine("SC05"));
    EXPECT_NE(sim.Command("state").find("outlets=101000"), std::string::npos);
    EXPECT_EQ((controller.Snapshot().On(2) ? 1 : 0), 1);
    const auto events = view.Take();
    EXPECT_NE(std::find(events.begin(), events.end(), "menu"), events.end());  // check marks
    EXPECT_EQ(view.settingsChanges, savesBefore + 1);                          // saved soon
    EXPECT_FALSE(AnyBox(events));

    // A set replaces the whole pattern instead of adding to it. Outlets 2 and 6 are bits 1 and 5,
    // which is 22 in hexadecimal.
    const json set = Ask(R"({"v":1,"op":"set","pattern":"010001"})");
    EXPECT_EQ(set["pattern"], "010001");
    EXPECT_TRUE(WaitForLine("SC22"));
}

struct RefusalCase {
    const char* name;
    // A plain function pointer, so a case's lambda cannot capture and gets the fixture as its
    // argument.
    void (*arrange)(ControlHandlerTest&);
    const char* code;
};

// GoogleTest finds this by argument-dependent lookup and prints the case's name in place of its
// raw bytes.
void PrintTo(const RefusalCase& c, std::ostream* os) {
    *os << c.name;
}

class RefusalTest : public ControlHandlerTest, public ::testing::WithParamInterface<RefusalCase> {
public:
    using ControlHandlerTest::Connect;
    using ControlHandlerTest::controller;
    using ControlHandlerTest::Pump;
    using ControlHandlerTest::sim;
};

TEST_P(RefusalTest, IsARepliedRefusalNotABoxAndChangesNothing) {
    StartDevice();
    SetOutlets({0, 1, 0, 0, 0, 0});
    // A failed ASSERT inside arrange only leaves that lambda. This macro ends the test as well, so
    // it does not go on in a state that was never reached.
    ASSERT_NO_FATAL_FAILURE(GetParam().arrange(*this));
    const auto before = controller.Snapshot().commandedMask;
    view.Take();
    // Connecting may already have sent a switch command, so only lines after this point count.
    const size_t linesBefore = sim.ReceivedLines().size();

    // A toggle of outlet 1 would change the mask if it were let through, so an unchanged mask
    // proves the refusal.
    const json reply = Ask(R"({"v":1,"op":"switch","action":"toggle","outlets":[1]})");
    EXPECT_EQ(reply["ok"], false);
    EXPECT_EQ(reply["error"], GetParam().code);
    EXPECT_FALSE(reply["message"].get<std::string>().empty());
    EXPECT_EQ(controller.Snapshot().commandedMask, before);
    EXPECT_FALSE(AnyBox(view.Take()));
    const auto lines = sim.ReceivedLines();
    // Only lines starting with "SC" are counted, because the worker may go on sending other
    // requests in the meantime.
    EXPECT_EQ(std::count_if(lines.begin() + static_cast<long>(linesBefore), lines.end(),
                            [](const std::string& l) { return l.rfind("SC", 0) == 0; }),
              0);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, RefusalTest,
    ::testing::Values(
        RefusalCase{"NotConnected", [](ControlHandlerTest&) {}, error::kNotConnected},
        // Connected, but no worker takes the start's request: it stays pending.
        RefusalCase{"Pending", [](ControlHandlerTest& t) { t.Connect(false); }, error::kPending},
        RefusalCase{"LinkLost",
                    [](ControlHandlerTest& t) {
                        t.Connect();
                        ASSERT_TRUE(t.sim.Ok("fault silent"));
                        ASSERT_TRUE(t.Pump(
                            [&] { return t.controller.State() == Connection::LinkLost; }, 10000));
                    },
                    error::kLinkLost},
        RefusalCase{"Exiting",
                    [](ControlHandlerTest& t) {
                        t.Connect();
                        // The start's request may still be pending here, so the exit has to be
                        // named ahead of it.
                        t.controller.PrepareExit(0);
                    },
                    error::kExiting}),
    [](const ::testing::TestParamInfo<RefusalCase>& info) { return info.param.name; });

TEST_F(ControlHandlerTest, AChangeInsideTheProgramsWaitIsRefused) {
    StartDevice();
    SetOutlets({1, 0, 0, 0, 0, 0});
    Connect();
    ASSERT_TRUE(Pump([&] { return controller.Snapshot().pendingMask == 0; }));
    std::string during;
    view.duringWait = [&] {
        // The hook may run more than once during the wait, and this guard sends the request only
        // the first time. HandleRequest is called directly because Ask would start delivering
        // reports inside the running wait.
        if (during.empty()) {
            Request request;
            Error error;
            ASSERT_TRUE(ParseRequest(R"({"v":1,"op":"set","pattern":"111111"})", request, error));
            during = HandleRequest(controller, request).reply;
        }
    };
    controller.OnDisconnect();  // switches every outlet off and waits for the answer
    EXPECT_EQ(json::parse(during)["error"], error::kWaiting);
    // The mask is the one left by the disconnect, with nothing of the refused 111111 in it.
    EXPECT_EQ(controller.Snapshot().commandedMask, 0);
}

TEST_F(ControlHandlerTest, ASwitchOffForALostStripIsToldLinkLostAndKept) {
    StartDevice();
    SetOutlets({0, 1, 0, 0, 0, 0});
    Connect();
    ASSERT_TRUE(WaitForLine("SC02"));
    ASSERT_TRUE(sim.Ok("fault silent"));
    ASSERT_TRUE(Pump([&] { return controller.State() == Connection::LinkLost; }, 10000));
    // Unlike the refused toggle in RefusalTest, a switch-off during a lost link answers with an
    // error and still changes the commanded mask.
    const json reply = Ask(R"({"v":1,"op":"switch","action":"off","outlets":[2]})");
    EXPECT_EQ(reply["ok"], false);
    EXPECT_EQ(reply["error"], error::kLinkLost);
    EXPECT_NE(reply["message"].get<std::string>().find("kept"), std::string::npos);
    EXPECT_EQ(controller.Snapshot().commandedMask, 0) << "the status shows it off";
    // Once the link is back, the device itself must show the outlet off, so the kept command has
    // reached it.
    ASSERT_TRUE(sim.Ok("fault none"));
    ASSERT_TRUE(Pump([&] { return controller.State() == Connection::Connected; }, 10000));
    EXPECT_NE(sim.Command("state").find("outlets=000000"), std::string::npos);
}

TEST_F(ControlHandlerTest, AChangeTheDeviceDidNotConfirmIsNotReportedAsDone) {
    StartDevice();
    Connect();
    ASSERT_TRUE(Pump([&] { return controller.Snapshot().pendingMask == 0; }));
    // The device still answers, but with the wrong echo. The link is therefore up, and the error
    // is kUnconfirmed instead of kLinkLost.
    ASSERT_TRUE(sim.Ok("fault wrong-echo"));
    const json reply = Ask(R"({"v":1,"op":"switch","action":"on","outlets":"all"})");
    EXPECT_EQ(reply["ok"], false);
    EXPECT_EQ(reply["error"], error::kUnconfirmed);
    EXPECT_EQ(reply["message"], text::kOutletSetupFailed);
}

// A client awaiting the device sleeps until its ticket ends or the server
// tells the book it stops: it does not wake to look at its stop in steps
// (that was every 20 ms), and the stop ends the wait at once.
TEST(AwaitDeviceTest, AWaiterSleepsUntilItsTicketEndsOrTheStopIsTold) {
    TicketBook book;
    Handled handled;
    handled.awaitDevice = true;
    // Nothing in this test completes the ticket, so the stop is what has to end the wait.
    handled.ticket = book.Issue(Cause::Control, 1);
    std::atomic<bool> stopping{false};
    std::atomic<pid_t> tid{0};
    // The 60 s limit is far longer than the test, so a timeout cannot pass for the stop. The
    // lambda holds references, so the future is declared after the objects it uses and is
    // destroyed before them.
    auto reply = std::async(std::launch::async, [&] {
        tid = ::gettid();
        return AwaitDevice(book, handled, 60000, [&] { return stopping.load(); });
    });
    while (tid == 0) {
        std::this_thread::sleep_for(1ms);
    }
    // Gives the thread time to get from publishing its id to actually sleeping, so its start-up is
    // not counted.
    std::this_thread::sleep_for(100ms);
    const long before = sim::ThreadWakeups(::getpid(), tid);
    std::this_thread::sleep_for(1000ms);
    const long after = sim::ThreadWakeups(::getpid(), tid);
    ASSERT_GE(before, 0) << "no voluntary_ctxt_switches in /proc";
    // Looking every 20 ms would make about 50 wake-ups in this second, and the limit of 2 leaves
    // room for a stray one.
    EXPECT_LE(after - before, 2) << "wake-ups of the waiting client in a second";
    // The flag must be set before the wake-up. A waiter woken first would read false and go back
    // to sleep.
    stopping = true;
    book.WakeWaiters();
    ASSERT_EQ(reply.wait_for(5s), std::future_status::ready) << "the stop did not end the wait";
    EXPECT_EQ(json::parse(reply.get())["error"], error::kExiting);
}

}  // namespace
}  // namespace mxt::control

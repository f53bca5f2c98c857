// The strip against the device simulator, with the real worker: the test
// thread plays the user-interface thread (it calls the entries and delivers
// the worker's reports through RecordingView, as the window's loop would).
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <string>
#include <thread>
#include <vector>

#include "recording_view.h"
#include "resources/ui_texts.h"
#include "sim_client.h"
#include "strip/controller.h"

namespace mxt::test {

using namespace std::chrono_literals;

constexpr int kPort = 9;
constexpr int kOtherPort = 8;
constexpr uint32_t kFace = 0x00C8D0D4;

inline bool Has(const std::vector<std::string>& events, const std::string& event) {
    return std::find(events.begin(), events.end(), event) != events.end();
}

inline size_t CountOf(const std::vector<std::string>& lines, const std::string& line) {
    return static_cast<size_t>(std::count(lines.begin(), lines.end(), line));
}

// Given to StartWorker as the way to start the thread, this makes the start fail, so a test can
// see the controller work without a worker.
inline bool NoThreadStarts(const std::shared_ptr<WorkerShared>&) {
    return false;
}

inline const std::string kUnconfirmedOnExit =
    std::string("warn: ") + text::kSwitchOffUnconfirmed + text::kGoOnExit;

class ControllerTest : public ::testing::Test {
protected:
    void SetUp() override {
        view.controller = &controller;
        controller.m_faceColour = kFace;
    }

    // A failed ASSERT returns from this function and not from the test; a test that must stop as
    // well wraps the call in ASSERT_NO_FATAL_FAILURE.
    void StartDevice(const std::vector<std::string>& args = {}) {
        ASSERT_TRUE(sim.Start(args)) << sim.Error();
        SetPosixPortPath(kPort, sim.PtyPath());
        view.selectedPort = kPort;
    }

    void TearDown() override {
        // The worker ends here, while the simulator and the view it reports to still exist and
        // before the port paths are cleared.
        controller.StopWorker();
        SetPosixPortPath(kPort, "");
        SetPosixPortPath(kOtherPort, "");
    }

    void StartWorker() {
        // The deleter does nothing because view.events is a member of the view; a deleting one
        // would free memory the pointer does not own.
        ASSERT_TRUE(controller.StartWorker(
            std::shared_ptr<IWorkerEvents>(&view.events, [](IWorkerEvents*) {}), nullptr));
    }

    // Connected as at a later start: identified, the worker running.
    void Connect() {
        ASSERT_TRUE(controller.StartupConnect(true));
        ASSERT_NO_FATAL_FAILURE(StartWorker());
    }

    // Takes the states from outlet 1 on, at most kOutletCount of them; the rest stay 0, so {0, 1}
    // means outlet 2 alone.
    void SetOutlets(std::initializer_list<int32_t> states) {
        int32_t all[kOutletCount] = {};
        std::copy(states.begin(), states.end(), all);
        controller.SetOutletStates(all);
    }

    // Delivers the worker's reports until `done` holds or `timeoutMs` passed.
    template <class Condition>
    bool Pump(Condition done, int timeoutMs = 5000) {
        return view.DeliverUntil(done, timeoutMs);
    }

    static bool WaitForLine(const sim::SimProcess& device, const std::string& line, size_t from = 0,
                            int timeoutMs = 5000) {
        const auto deadline =
            std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
        while (std::chrono::steady_clock::now() < deadline) {
            const auto lines = device.ReceivedLines();
            // A `from` beyond the lines received is cut to their number, which gives an empty
            // range instead of an iterator past the end.
            if (std::find(lines.begin() + static_cast<long>(std::min(from, lines.size())),
                          lines.end(), line) != lines.end()) {
                return true;
            }
            std::this_thread::sleep_for(20ms);
        }
        return false;
    }
    bool WaitForLine(const std::string& line, int timeoutMs = 5000) {
        return WaitForLine(sim, line, 0, timeoutMs);
    }

    // The digits start with outlet 1 on the left, so outlets 4 and 6 on read "000101".
    bool Outlets(const sim::SimProcess& device, const std::string& bits) {
        return const_cast<sim::SimProcess&>(device).Command("state").find("outlets=" + bits) !=
               std::string::npos;
    }

    // The view goes into the controller's constructor, so it is declared first; destruction runs
    // in reverse, the controller before the view and the simulator last.
    sim::SimProcess sim;
    RecordingView view;
    Controller controller{view};
};

}  // namespace mxt::test

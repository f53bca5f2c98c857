// A ControllerView that records what the controller asks of its window,
// answers its questions as told, and plays the window's message loop: the
// worker's reports queue up (WorkerEventQueue) and reach the controller when
// the test delivers them or while the controller waits.
#pragma once

#include <array>
#include <atomic>
#include <chrono>
#include <deque>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "app/notice_texts.h"
#include "resources/ui_texts.h"
#include "strip/controller.h"

namespace mxt::test {

// The worker's reports as posted messages: queued on the worker's thread,
// delivered to the controller on the test's (each one a wake-up for the
// strip's own queue of reports).
class WorkerEventQueue : public IWorkerEvents {
public:
    void ReadingsChanged() override {
        ++readingWakes;
        Wake();
    }
    void OutletSetFinished(SetOutcome) override { Wake(); }
    void LinkChanged() override { Wake(); }

    // Hands every queued report to `controller`, in order.
    void Deliver(Controller& controller) {
        for (;;) {
            std::function<void(Controller&)> next;
            {
                std::lock_guard<std::mutex> hold(m_lock);
                if (m_queue.empty()) {
                    return;
                }
                next = std::move(m_queue.front());
                m_queue.pop_front();
            }
            next(controller);
        }
    }

    std::atomic<int> readingWakes{0};  // the front-end woken for a reading

private:
    void Wake() {
        std::lock_guard<std::mutex> hold(m_lock);
        m_queue.push_back([](Controller& c) { c.DeliverReports(); });
    }

    std::mutex m_lock;
    std::deque<std::function<void(Controller&)>> m_queue;
};

class RecordingView : public ControllerView {
public:
    void Notify(Notice notice, const NoticeDetail& detail) override {
        const NoticeText shown = TextOf(notice, detail);
        switch (shown.form) {
            case NoticeForm::Box:
                Note("box: " + shown.text);
                break;
            case NoticeForm::ErrorBox:
                Note("error: " + shown.text);
                break;
            case NoticeForm::WarningBalloon:
                Note("balloon warning: " + shown.text);
                break;
            case NoticeForm::InfoBalloon:
                Note("balloon info: " + shown.text);
                break;
        }
        if (duringBox && (shown.form == NoticeForm::Box || shown.form == NoticeForm::ErrorBox)) {
            duringBox();
        }
    }
    bool AskSwitchOff() override {
        Note(std::string("ask: ") + text::kSwitchOffQuestion);
        return answerOk;
    }
    bool AskRetry(Release release) override {
        Note("warn: " + RetryText(release));
        if (duringBox) {
            duringBox();
        }
        return onAskRetry ? onAskRetry() : false;
    }
    bool WaitResponsive(const std::function<bool()>& done, int timeoutMs) override {
        ++waits;
        if (duringWait) {
            duringWait();
        }
        return DeliverUntil(done, timeoutMs);
    }
    // Delivers the worker's reports to `controller` until `done` holds or
    // `timeoutMs` passed; tells whether `done` held.
    bool DeliverUntil(const std::function<bool()>& done, int timeoutMs) {
        const auto deadline =
            std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
        for (;;) {
            if (controller != nullptr) {
                events.Deliver(*controller);
            }
            if (done()) {
                return true;
            }
            if (std::chrono::steady_clock::now() >= deadline) {
                return false;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
        }
    }
    void ReadChecks(int32_t& autoSet, int32_t& endMessage) override {
        autoSet = checkAutoSet;
        endMessage = checkEndMessage;
    }
    void WriteChecks(int32_t autoSet, int32_t endMessage) override {
        checkAutoSet = autoSet;
        checkEndMessage = endMessage;
    }
    int GetSelectedPort() override { return selectedPort; }
    void SelectPort(int port) override {
        Note("select " + std::to_string(port));
        selectedPort = port;
    }
    void PaintConnectionButtons(uint32_t connectColour, uint32_t disconnectColour) override {
        connectButton = connectColour;
        disconnectButton = disconnectColour;
    }
    void UpdateMenuChecks() override { Note("menu"); }
    // Counted rather than noted, so that the event lists stay about the window.
    void SettingsChanged() override { ++settingsChanges; }
    void SaveSettings(int exitFlag) override {
        Note(exitFlag == 0 ? "save" : "save at session end");
        if (controller != nullptr) {
            savedStates = controller->RestoreStates();
        }
    }
    void RemoveTrayIcon() override { Note("tray off"); }
    void ShowTrayState(TrayState state) override { trayState = state; }
    void SetShutdownBlocked(bool blocked) override {
        Note(blocked ? std::string("block: ") + text::kSwitchingOffReason : "unblock");
    }
    // The end of the Exit command is counted (the event lists stay about
    // the window); the end of the session's posts the quit.
    void ExitDone(int exitFlag) override {
        if (exitFlag != 0) {
            Note("quit");
        }
        ++exitsDone;
    }
    void SetPowerText(int index, const std::string& text) override {
        Note("power " + std::to_string(index) + " " + text);
    }
    void SetCostText(int index, const std::string& text) override {
        Note("cost " + std::to_string(index) + " " + text);
    }
    void SetPowerColour(int index, uint32_t colour) override {
        Note("colour " + std::to_string(index) + " " + std::to_string(colour));
    }
    void UpdateChart(int index, int32_t watts, int32_t costTenths) override {
        Note("chart " + std::to_string(index) + " " + std::to_string(watts) + " " +
             std::to_string(costTenths));
    }

    std::vector<std::string> Take() {
        std::lock_guard<std::mutex> hold(m_lock);
        return std::exchange(m_events, {});
    }
    std::vector<std::string> Seen() {
        std::lock_guard<std::mutex> hold(m_lock);
        return m_events;
    }

    // The window's message loop, for reports that arrive between handlers.
    WorkerEventQueue events;
    Controller* controller = nullptr;

    int selectedPort = -1;
    int settingsChanges = 0;
    int32_t checkAutoSet = 0;
    int32_t checkEndMessage = 0;
    bool answerOk = true;
    std::function<bool()> onAskRetry;  // the answer to the warning; none: Cancel
    std::function<void()> duringWait;  // runs at the start of every wait
    std::function<void()> duringBox;   // runs while a box or the warning is up
    int waits = 0;
    int exitsDone = 0;
    std::array<int32_t, kOutletCount> savedStates{};  // what the exit's save wrote
    uint32_t connectButton = 1;
    uint32_t disconnectButton = 1;
    TrayState trayState = TrayState::NotConnected;

private:
    void Note(const std::string& event) {
        std::lock_guard<std::mutex> hold(m_lock);
        m_events.push_back(event);
    }

    std::mutex m_lock;
    std::vector<std::string> m_events;
};

}  // namespace mxt::test

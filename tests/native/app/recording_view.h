// A ControllerView that records what the controller asks of its window, and
// answers the switch-off question as told.
#pragma once

#include <mutex>
#include <string>
#include <vector>

#include "app/controller.h"

namespace mxt::test {

// Stands in for the window: most calls become short texts in one list, in the order they came,
// which a test fetches and empties with Take. Button colours, check marks and the selected port
// are kept as plain fields that tests read, and some of them set beforehand to steer the
// controller. Only the event list is guarded by the lock; the fields and the settings counter are
// not.
class RecordingView : public ControllerView {
public:
    void ShowBox(const std::string& text, BoxKind kind) override {
        Note((kind == BoxKind::Error ? "error: " : "box: ") + text);
    }
    bool AskOkCancel(const std::string& text) override {
        Note("ask: " + text);
        return answerOk;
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
    // Also moves the selection, so a later GetSelectedPort returns the port the controller chose.
    void SelectPort(int port) override {
        Note("select " + std::to_string(port));
        selectedPort = port;
    }
    // Not noted as an event, so repainting never disturbs an exact event list.
    void PaintConnectionButtons(uint32_t connectColour, uint32_t disconnectColour) override {
        connectButton = connectColour;
        disconnectButton = disconnectColour;
    }
    void UpdateMenuChecks() override { Note("menu"); }
    // Counted rather than noted, so that the event lists stay about the window.
    void SettingsChanged() override { ++settingsChanges; }
    void SaveSettings(int exitFlag) override {
        Note(exitFlag == 0 ? "save" : "save at session end");
    }
    void RemoveTrayIcon() override { Note("tray off"); }
    void PostQuit() override { Note("quit"); }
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

    // Copies out and clears under one lock, so an event noted meanwhile lands either in this
    // result or in the next.
    std::vector<std::string> Take() {
        std::lock_guard<std::mutex> hold(m_lock);
        return std::exchange(m_events, {});
    }

    int selectedPort = -1;
    int settingsChanges = 0;
    int32_t checkAutoSet = 0;
    int32_t checkEndMessage = 0;
    bool answerOk = true;
    // Starts at 1, which is not the face colour the tests use, so a button never painted does not
    // pass for one painted back.
    uint32_t connectButton = 1;
    uint32_t disconnectButton = 1;

private:
    void Note(const std::string& event) {
        std::lock_guard<std::mutex> hold(m_lock);
        m_events.push_back(event);
    }

    std::mutex m_lock;
    std::vector<std::string> m_events;
};

}  // namespace mxt::test

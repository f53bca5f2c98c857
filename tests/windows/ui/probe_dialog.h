// A dialog for tests: hooks into its initialisation, its messages and its
// key filter, a watchdog that ends a dialog nobody ends, and a stand-in for
// the chart window class that template 102 names.
#pragma once

#include <windows.h>

#include <functional>

#include <gtest/gtest.h>

#include "resources/resource.h"
#include "ui/dialog.h"

namespace mxt::test {

// Posted by tests to run a step once the modal loop is running.
constexpr UINT WM_PROBE_STEP = WM_APP + 1;
constexpr UINT_PTR kWatchdogTimer = 0x5744;
constexpr INT_PTR kWatchdogResult = -99;

// Registers a trivial window class under the chart's name, once.
inline void RegisterChartStandIn() {
    static const bool registered = [] {
        WNDCLASSW wc{};
        wc.lpfnWndProc = DefWindowProcW;
        wc.hInstance = GetModuleHandleW(nullptr);
        wc.lpszClassName = L"" MXT_CHART_CLASS;
        return RegisterClassW(&wc) != 0 || GetLastError() == ERROR_CLASS_ALREADY_EXISTS;
    }();
    ASSERT_TRUE(registered);
}

class ProbeDialog : public Dialog {
public:
    explicit ProbeDialog(int templateId, HWND parent = nullptr) : Dialog(templateId, parent) {}

    std::function<void(ProbeDialog&)> onInit;
    std::function<void(ProbeDialog&)> onStep;  // WM_PROBE_STEP
    std::function<bool(MSG&)> onPreTranslate;  // true: swallow
    std::function<bool(int, int)> onCommand;   // true: handled
    std::function<void(ProbeDialog&)> onDestroy;
    std::function<void(DataExchange&)> onExchange;
    bool initReturn = true;

    using Dialog::UpdateData;

    bool PreTranslateMessage(MSG& msg) override {
        if (onPreTranslate && onPreTranslate(msg)) {
            return true;
        }
        return Dialog::PreTranslateMessage(msg);
    }

protected:
    bool OnInitDialog() override {
        Dialog::OnInitDialog();
        SetTimer(hwnd(), kWatchdogTimer, 20000, nullptr);
        if (onInit) {
            onInit(*this);
        }
        return initReturn;
    }
    void DoDataExchange(DataExchange& exchange) override {
        if (onExchange) {
            onExchange(exchange);
        }
    }
    bool OnCommand(int id, int code, HWND control) override {
        if (onCommand && onCommand(id, code)) {
            return true;
        }
        return Dialog::OnCommand(id, code, control);
    }
    void OnDestroy() override {
        if (onDestroy) {
            onDestroy(*this);
        }
    }
    LRESULT WindowProc(UINT msg, WPARAM wParam, LPARAM lParam) override {
        if (msg == WM_TIMER && wParam == kWatchdogTimer) {
            KillTimer(hwnd(), kWatchdogTimer);
            ADD_FAILURE() << "dialog " << TemplateId() << " was never ended";
            EndDialog(kWatchdogResult);
            return 0;
        }
        if (msg == WM_PROBE_STEP && onStep) {
            onStep(*this);
            return 0;
        }
        return Dialog::WindowProc(msg, wParam, lParam);
    }
};

}  // namespace mxt::test

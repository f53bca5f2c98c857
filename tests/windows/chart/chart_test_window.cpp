/*
 * Creates a borderless popup parent with one chart control as its child, inset by 10 pixels, and
 * drives their painting by hand. The constructor registers both window classes before it creates
 * either window and leaves the parent hidden until ShowAndPaint. The destructor destroys the
 * parent, which takes the child with it, then drains the message queue.
 */
#include "chart_test_window.h"

#include "app/chart/mschart1.h"

namespace mxt::test {
namespace {

const wchar_t kParentClass[] = L"MXT52ChartTestParent";

void RegisterParentClass(HINSTANCE instance) {
    WNDCLASSEXW wc{};
    wc.cbSize = sizeof wc;
    wc.lpfnWndProc = DefWindowProcW;
    wc.hInstance = instance;
    wc.hbrBackground = reinterpret_cast<HBRUSH>(COLOR_BTNFACE + 1);
    wc.lpszClassName = kParentClass;
    RegisterClassExW(&wc);  // fails harmlessly when already registered
}

}  // namespace

ChartTestWindow::ChartTestWindow(int width, int height) {
    const HINSTANCE instance = GetModuleHandleW(nullptr);
    CMschart1::RegisterWindowClass(instance);
    RegisterParentClass(instance);
    m_parent = CreateWindowExW(0, kParentClass, L"chart test", WS_POPUP, 10, 10, width + 20,
                               height + 20, nullptr, nullptr, instance, nullptr);
    // Without a parent the chart handle stays null, so a null Chart() tells the caller that either
    // window failed.
    if (m_parent != nullptr) {
        m_chart =
            CreateWindowExW(0, L"MXT52UsageChart", L"", WS_CHILD | WS_VISIBLE, 10, 10, width,
                            height, m_parent, reinterpret_cast<HMENU>(1019), instance, nullptr);
    }
}

ChartTestWindow::~ChartTestWindow() {
    if (m_parent != nullptr) {
        DestroyWindow(m_parent);
    }
    PumpMessages();
}

void ChartTestWindow::ShowAndPaint() {
    ShowWindow(m_parent, SW_SHOWNOACTIVATE);
    UpdateWindow(m_parent);
    PumpMessages();
    UpdateWindow(m_chart);
}

void PumpMessages() {
    MSG msg;
    while (PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) {
        TranslateMessage(&msg);
        DispatchMessageW(&msg);
    }
}

}  // namespace mxt::test

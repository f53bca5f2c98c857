// What Wine itself maps for the program's windows, with none of the
// program's code: the main dialog created hidden (as the tray program keeps
// it), then the energy window's template opened, closed and opened again.
// The templates, the manifest (common controls 6, visual styles) and the
// fonts are the program's; the chart's class is a plain window here that
// only fills its background, and the table gets texts like the program's.
// Each step prints its name and then waits 3 s, handling its messages, for
// bench/wine_window_memory.sh to read the process's memory from /proc, as
// bench/program_memory.sh reads the program's: the difference is what the
// program's own code costs.
#include <windows.h>

#include <commctrl.h>

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "resources/resource.h"

namespace {

// Handles the thread's messages for `ms` milliseconds.
void Pump(DWORD ms) {
    const ULONGLONG end = GetTickCount64() + ms;
    for (;;) {
        MSG msg;
        while (PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) {
            TranslateMessage(&msg);
            DispatchMessageW(&msg);
        }
        const ULONGLONG now = GetTickCount64();
        if (now >= end) {
            return;
        }
        MsgWaitForMultipleObjects(0, nullptr, FALSE, static_cast<DWORD>(end - now), QS_ALLINPUT);
    }
}

LRESULT CALLBACK PlainChart(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
    if (message == WM_PAINT) {
        PAINTSTRUCT ps;
        const HDC dc = BeginPaint(hwnd, &ps);
        FillRect(dc, &ps.rcPaint, static_cast<HBRUSH>(GetStockObject(WHITE_BRUSH)));
        EndPaint(hwnd, &ps);
        return 0;
    }
    return DefWindowProcW(hwnd, message, wParam, lParam);
}

INT_PTR CALLBACK Plain(HWND, UINT message, WPARAM, LPARAM) {
    return message == WM_INITDIALOG ? TRUE : FALSE;
}

// The energy table's shape: a name column and five figures, seven rows.
void FillTable(HWND table) {
    const wchar_t* titles[] = {L"コンセント", L"今日", L"昨日", L"今月", L"先月", L"累計"};
    for (int c = 0; c < 6; ++c) {
        LVCOLUMNW column{};
        column.mask = LVCF_TEXT | LVCF_WIDTH;
        column.cx = c == 0 ? 90 : 120;
        column.pszText = const_cast<wchar_t*>(titles[c]);
        SendMessageW(table, LVM_INSERTCOLUMNW, c, reinterpret_cast<LPARAM>(&column));
    }
    for (int r = 0; r < 7; ++r) {
        std::wstring name = r < 6 ? L"コンセント" + std::to_wstring(r + 1) : L"合計";
        LVITEMW item{};
        item.mask = LVIF_TEXT;
        item.iItem = r;
        item.pszText = name.data();
        SendMessageW(table, LVM_INSERTITEMW, 0, reinterpret_cast<LPARAM>(&item));
        for (int c = 1; c < 6; ++c) {
            std::wstring text = std::to_wstring(r * 131 + c * 17) + L".234 kWh " +
                                std::to_wstring(r * 7 + c) + L"円";
            item.iSubItem = c;
            item.pszText = text.data();
            SendMessageW(table, LVM_SETITEMTEXTW, r, reinterpret_cast<LPARAM>(&item));
        }
    }
}

// The dialog of template `id` made without its visible style, so that it is
// never shown (nor painted), as the program makes its main dialog.
HWND CreateHidden(HINSTANCE instance, int id) {
    const HRSRC found = FindResourceW(instance, MAKEINTRESOURCEW(id), RT_DIALOG);
    const HGLOBAL loaded = found != nullptr ? LoadResource(instance, found) : nullptr;
    const DWORD size = found != nullptr ? SizeofResource(instance, found) : 0;
    if (loaded == nullptr || size < 16) {
        return nullptr;
    }
    const auto* bytes = static_cast<const BYTE*>(LockResource(loaded));
    std::vector<BYTE> copy(bytes, bytes + size);
    // DLGTEMPLATEEX: version 1, signature 0xFFFF, then help id, extended
    // style and style.
    DWORD style;
    std::memcpy(&style, copy.data() + 12, sizeof style);
    style &= ~static_cast<DWORD>(WS_VISIBLE);
    std::memcpy(copy.data() + 12, &style, sizeof style);
    return CreateDialogIndirectParamW(instance, reinterpret_cast<const DLGTEMPLATE*>(copy.data()),
                                      nullptr, Plain, 0);
}

HWND OpenEnergyTemplate(HINSTANCE instance) {
    const HWND window =
        CreateDialogParamW(instance, MAKEINTRESOURCEW(IDD_ENERGY), nullptr, Plain, 0);
    if (window != nullptr) {
        FillTable(GetDlgItem(window, IDC_ENERGY_TABLE));
        ShowWindow(window, SW_SHOW);
        UpdateWindow(window);
    }
    return window;
}

}  // namespace

// Tells the step, then lets it settle while the script reads the figures.
void Step(const char* step) {
    std::printf("%s\n", step);
    std::fflush(stdout);
    Pump(3000);
}

int main() {
    const HINSTANCE instance = GetModuleHandleW(nullptr);
    INITCOMMONCONTROLSEX controls{sizeof controls, ICC_STANDARD_CLASSES | ICC_LISTVIEW_CLASSES};
    InitCommonControlsEx(&controls);
    WNDCLASSEXW chart{};
    chart.cbSize = sizeof chart;
    chart.lpfnWndProc = PlainChart;
    chart.hInstance = instance;
    chart.hCursor = LoadCursorW(nullptr, IDC_ARROW);
    chart.lpszClassName = L"" MXT_CHART_CLASS;
    if (RegisterClassExW(&chart) == 0) {
        std::printf("the chart's class could not be registered\n");
        return 1;
    }
    Step("started");
    // Hidden, never shown: the tray program's main dialog.
    const HWND main = CreateHidden(instance, IDD_MXT52_DIALOG);
    if (main == nullptr) {
        std::printf("the main dialog could not be made (error %lu)\n", GetLastError());
        return 1;
    }
    Step("main dialog (hidden)");
    for (int round = 1; round <= 2; ++round) {
        const HWND energy = OpenEnergyTemplate(instance);
        if (energy == nullptr) {
            std::printf("the energy window could not be made (error %lu)\n", GetLastError());
            return 1;
        }
        Step("energy window open");
        DestroyWindow(energy);
        Step("energy window closed");
    }
    DestroyWindow(main);
    return 0;
}

// chart_snapshot.exe OUT.bmp [WIDTH HEIGHT]
// Draws the usage chart with sample readings (27 yen per kWh) into a BMP
// file, so its look can be checked without the program and a device.
#include <cstdio>
#include <cwchar>

#include "app/chart/usage_chart.h"
#include "bitmap_capture.h"
#include "chart_test_window.h"

int wmain(int argc, wchar_t** argv) {
    if (argc != 2 && argc != 4) {
        std::fwprintf(stderr, L"usage: chart_snapshot OUT.bmp [WIDTH HEIGHT]\n");
        return 2;
    }
    const int width = argc == 4 ? std::wcstol(argv[2], nullptr, 10) : 648;
    const int height = argc == 4 ? std::wcstol(argv[3], nullptr, 10) : 351;
    if (width < 1 || height < 1 || width > 4000 || height > 4000) {
        std::fwprintf(stderr, L"chart_snapshot: size out of range\n");
        return 2;
    }
    mxt::test::ChartTestWindow window(width, height);
    mxt::CMschart1 control;
    if (!control.Attach(window.Chart())) {
        std::fwprintf(stderr, L"chart_snapshot: no chart control\n");
        return 1;
    }
    mxt::CUsageChart chart(&control);
    // Watts and the cost they run up at 27 yen per kWh, in tenths of a yen.
    const int readings[6][2] = {{420, 113}, {65, 18}, {780, 211}, {0, 0}, {1000, 270}, {250, 68}};
    for (int i = 0; i < 6; ++i) {
        chart.UpdateOutlet(i, readings[i][0], readings[i][1]);
    }
    if (!mxt::test::PrintClient(window.Chart()).SaveBmp(argv[1])) {
        std::fwprintf(stderr, L"chart_snapshot: cannot write %ls\n", argv[1]);
        return 1;
    }
    return 0;
}

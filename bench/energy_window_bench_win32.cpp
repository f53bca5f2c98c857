/*
 * Times one energy window from Open through a forced redraw, and reads the process's peak memory.
 * The window draws its figures through a callback holding the caller's ledger by reference, so the
 * ledger must outlive the window. A negative time makes the benchmark leave that run out.
 */
#include <windows.h>

#include <psapi.h>

#include <chrono>
#include <cstdio>

#include "controls/dlg_energy.h"
#include "energy/energy_history.h"
#include "energy_window_bench.h"
#include "resources/resource.h"
#include "ui/app.h"

double OpenEnergyWindowMs(mxt::EnergyLedger& ledger) {
    using namespace mxt;
    InitCommonControlsOnce();
    // What the program's recorder hands the window, from the same ledger.
    CDlgEnergy window(
        [&ledger] {
            CDlgEnergy::Figures f;
            for (int i = 0; i < kOutletCount; ++i) {
                f.outlets[static_cast<size_t>(i)] = ledger.Periods(i);
            }
            f.days = LedgerHistory(ledger, HistoryUnit::kDay, kEnergyChartDays);
            f.months = LedgerHistory(ledger, HistoryUnit::kMonth, kEnergyChartMonths);
            return f;
        },
        nullptr, [](const std::string&) {});
    // Started after the window object is built, so common-control setup is not counted.
    const auto start = std::chrono::steady_clock::now();
    if (!window.Open()) {
        return -1.0;
    }
    // RDW_UPDATENOW paints before the call returns; without it the paint would wait for a message
    // loop and fall outside the measured time.
    RedrawWindow(window.hwnd(), nullptr, nullptr,
                 RDW_INVALIDATE | RDW_UPDATENOW | RDW_ALLCHILDREN | RDW_ERASE);
    const double ms =
        std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
    // Closing comes after the time is taken.
    window.EndDialog(IDCANCEL);
    return ms;
}

double PeakMemoryMb() {
    PROCESS_MEMORY_COUNTERS counters{};
    counters.cb = sizeof counters;
    if (!GetProcessMemoryInfo(GetCurrentProcess(), &counters, sizeof counters)) {
        return -1.0;
    }
    // The working set counts the system's libraries mapped in; the private
    // bytes are what this process itself asked for.
    std::printf("  peak private bytes: %.1f MB\n", counters.PeakPagefileUsage / (1024.0 * 1024.0));
    return counters.PeakWorkingSetSize / (1024.0 * 1024.0);
}

// How long the energy ledger takes to rebuild its totals from a year of
// hourly rows (8760 hours x 6 outlets, about 53,000 lines, 2 MB): a log
// written into a temporary folder, then Open timed a number of times. Then,
// on the last ledger, what the energy window asks of it every second (the
// 31 days and 12 months of its chart), the same sums straight from the log
// as `mxt52ctl energy` makes them, and on Windows the energy window opened
// and its chart drawn; last the process's peak memory.
//
//   mxt52-bench-energy [--runs N] [--years N]      (--years 10: 525,600 rows)
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "energy/energy_history.h"
#include "energy/energy_ledger.h"
#include "energy_window_bench.h"

namespace {

namespace fs = std::filesystem;

// Writes the log of the `years` years before this one, every outlet every
// hour, as a program that ran that long leaves it (no row ahead of the
// clock), a month at a time (so the benchmark's own copy never weighs on
// the peak memory measured below); its size in bytes, 0 when it could not
// be written.
size_t WriteYearsOfRows(const std::string& path, int years) {
    std::string chunk = std::string(mxt::kEnergyLogBom) + mxt::kEnergyLogHeader;
    size_t size = 0;
    const int first = mxt::PlatformLocalNow().year - years;
    for (int year = first; year < first + years; ++year) {
        for (int month = 1; month <= 12; ++month) {
            for (int day = 1; day <= mxt::DaysInMonth(year, month); ++day) {
                for (int hour = 0; hour < 24; ++hour) {
                    for (int outlet = 1; outlet <= 6; ++outlet) {
                        const int64_t milliWh =
                            (hour * 7919 + day * 104729 + outlet * 1299709) % 1000000;
                        mxt::AppendEnergyRow(chunk, {mxt::MakeHourKey(year, month, day, hour),
                                                     outlet, milliWh, milliWh * 27 / 1000});
                    }
                }
            }
            if (!mxt::AppendToFile(path, chunk)) {
                return 0;
            }
            size += chunk.size();
            chunk.clear();
        }
    }
    return size;
}

template <typename F>
double MillisecondsOf(F&& f) {
    const auto start = std::chrono::steady_clock::now();
    f();
    return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start)
        .count();
}

}  // namespace

int main(int argc, char** argv) {
    int runs = 20;
    int years = 1;
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "--runs") == 0 && i + 1 < argc) {
            runs = std::max(1, std::atoi(argv[++i]));
        } else if (std::strcmp(argv[i], "--years") == 0 && i + 1 < argc) {
            years = std::max(1, std::atoi(argv[++i]));
        } else {
            std::fprintf(stderr, "usage: mxt52-bench-energy [--runs N] [--years N]\n");
            return 2;
        }
    }
    const fs::path folder =
        fs::temp_directory_path() / ("mxt-energy-bench-" + std::to_string(std::rand()));
    fs::create_directories(folder);
    const std::string path = folder.u8string() + "\\MXT52-energy.csv";
    const size_t logBytes = WriteYearsOfRows(path, years);
    if (logBytes == 0) {
        std::fprintf(stderr, "cannot write %s\n", path.c_str());
        return 1;
    }
    const double logMb = logBytes / 1e6;

    std::vector<double> ms;
    std::vector<double> historyMs;
    std::vector<double> fromLogMs;
    std::vector<double> windowMs;
    size_t rows = 0;
    auto store = mxt::MakeFileEnergyStore(path);
    mxt::SystemEnergyClock clock;
    std::unique_ptr<mxt::EnergyLedger> ledger;
    for (int r = 0; r < runs; ++r) {
        ledger = std::make_unique<mxt::EnergyLedger>(*store, clock);
        ms.push_back(MillisecondsOf([&] { ledger->Open(); }));
        rows = ledger->LoadScan().rows;
        size_t columns = 0;
        historyMs.push_back(MillisecondsOf([&] {
            columns = mxt::LedgerHistory(*ledger, mxt::HistoryUnit::kDay, 31).size() +
                      mxt::LedgerHistory(*ledger, mxt::HistoryUnit::kMonth, 12).size();
        }));
        fromLogMs.push_back(MillisecondsOf([&] {
            mxt::EnergyTotals totals;
            mxt::ReadTotalsOfLog(*mxt::MakeFileEnergyStore(path), totals);
            columns += mxt::HistoryColumns(totals, mxt::HistoryUnit::kMonth, 12,
                                           mxt::DayOf(mxt::HourKeyOf(mxt::PlatformLocalNow())))
                           .size();
        }));
        if (columns != 31 + 12 + 12) {
            std::fprintf(stderr, "unexpected history: %zu columns\n", columns);
            return 1;
        }
        const double window = OpenEnergyWindowMs(*ledger);
        if (window >= 0) {
            windowMs.push_back(window);
        }
    }
    ledger.reset();
    std::error_code ec;
    fs::remove_all(folder, ec);

    const auto report = [](const char* what, std::vector<double>& v) {
        std::sort(v.begin(), v.end());
        std::printf("  %-46s min %7.2f ms, median %7.2f ms, max %7.2f ms\n", what, v.front(),
                    v[v.size() / 2], v.back());
    };
    std::printf("log of %zu rows, %.1f MB, %d runs:\n", rows, logMb, runs);
    report("Open (read the log, build the totals)", ms);
    report("the chart's 31 days and 12 months", historyMs);
    report("12 months straight from the log (mxt52ctl)", fromLogMs);
    if (!windowMs.empty()) {
        report("energy window opened, chart drawn", windowMs);
    }
    std::printf("  peak memory of this process (working set): %.1f MB\n", PeakMemoryMb());
    return 0;
}

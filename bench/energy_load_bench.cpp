// How long the energy ledger takes to rebuild its totals from a year of
// hourly rows (8760 hours x 6 outlets, about 53,000 lines, 2 MB): a log
// written into a temporary folder, then Open timed a number of times.
//
//   mxt52-bench-energy [--runs N] [--years N]
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "energy/energy_ledger.h"

namespace {

namespace fs = std::filesystem;

// The log of `years` years from 2023-01-01, every outlet every hour.
std::string YearsOfRows(int years) {
    // The byte-order mark and header go in once; the rows follow in time order, the six outlets of
    // an hour side by side.
    std::string log = std::string(mxt::kEnergyLogBom) + mxt::kEnergyLogHeader;
    for (int year = 2023; year < 2023 + years; ++year) {
        for (int month = 1; month <= 12; ++month) {
            for (int day = 1; day <= mxt::DaysInMonth(year, month); ++day) {
                for (int hour = 0; hour < 24; ++hour) {
                    for (int outlet = 1; outlet <= 6; ++outlet) {
                        // Repeatable filler below 1,000,000: hour 0, day 1, outlet 1 gives 1404438
                        // % 1000000 = 404438. Month and year take no part, so each month repeats
                        // the same values day for day.
                        const int64_t milliWh =
                            (hour * 7919 + day * 104729 + outlet * 1299709) % 1000000;
                        // The last field is 27/1000 of the energy, rounded down: 404438 gives
                        // 10919.
                        mxt::AppendEnergyRow(log, {mxt::MakeHourKey(year, month, day, hour), outlet,
                                                   milliWh, milliWh * 27 / 1000});
                    }
                }
            }
        }
    }
    return log;
}

}  // namespace

int main(int argc, char** argv) {
    int runs = 20;
    int years = 1;
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "--runs") == 0 && i + 1 < argc) {
            // At least one run, even for text that atoi reads as 0, since the figures below need a
            // non-empty list.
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
    // Built and written before any timing starts; the text is kept for its size in the report.
    const std::string log = YearsOfRows(years);
    if (!mxt::AppendToFile(path, log)) {
        std::fprintf(stderr, "cannot write %s\n", path.c_str());
        return 1;
    }

    std::vector<double> ms;
    size_t rows = 0;
    for (int r = 0; r < runs; ++r) {
        // A new store and ledger each run, so no run starts with totals an earlier one has built;
        // their construction stays outside the timed span.
        auto store = mxt::MakeFileEnergyStore(path);
        mxt::SystemEnergyClock clock;
        mxt::EnergyLedger ledger(*store, clock);
        const auto start = std::chrono::steady_clock::now();
        ledger.Open();
        const auto stop = std::chrono::steady_clock::now();
        ms.push_back(std::chrono::duration<double, std::milli>(stop - start).count());
        rows = ledger.LoadScan().rows;
    }
    std::error_code ec;
    // With an error code a failed removal does not throw, and the figures are still printed.
    fs::remove_all(folder, ec);

    std::sort(ms.begin(), ms.end());
    // For an even number of runs the median is the upper middle value: index 10 of 20.
    std::printf(
        "log of %zu rows, %.1f MB: Open took min %.1f ms, median %.1f ms, max %.1f ms "
        "over %d runs\n",
        rows, log.size() / 1e6, ms.front(), ms[ms.size() / 2], ms.back(), runs);
    return 0;
}

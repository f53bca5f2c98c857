// The event log read back as the window "履歴" and mxt52ctl log read it, from
// a heavy year (100,000 switches, about 4 MB): the newest 300, and every row
// after a time; and what one append costs (each is flushed to the disk).
//
//   mxt52-bench-events [--runs N] [--rows N]
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "automation/event_log.h"
#include "energy/energy_csv.h"

namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

// 300 rows share a day and 12 an hour, each field wrapping on its own, so times can step back
// between rows; days stop at 28 to suit every month. Row 9000 gives month 2, day 3, 06:00:00.
mxt::SwitchEvent EventNumber(int i) {
    mxt::SwitchEvent e;
    e.time =
        mxt::LocalTime{2026, 1 + i / 9000 % 12, 1 + i / 300 % 28, i / 12 % 24, i % 60, i % 60, 0};
    e.utcOffsetMinutes = 540;
    e.outlet = i % 6 + 1;
    e.cause = static_cast<mxt::SwitchCause>(i % 11);
    e.askedOn = i % 2 == 0;
    e.confirmed = mxt::Confirmed::kOn;
    return e;
}

double Ms(Clock::duration d) {
    return std::chrono::duration<double, std::milli>(d).count();
}

// Takes a copy, so sorting leaves the caller's order alone, and needs at least one value. With 20
// values the median is index 10, the upper of the middle two.
void Report(const char* what, std::vector<double> ms) {
    std::sort(ms.begin(), ms.end());
    std::printf("%-28s median %.2f ms, max %.2f ms\n", what, ms[ms.size() / 2], ms.back());
}

}  // namespace

int main(int argc, char** argv) {
    int runs = 20;
    int rows = 100000;
    for (int i = 1; i + 1 < argc; i += 2) {
        if (std::strcmp(argv[i], "--runs") == 0) {
            // atoi gives 0 for text that is not a number; the floor of 1 keeps Report from
            // indexing an empty vector.
            runs = std::max(1, std::atoi(argv[i + 1]));
        } else if (std::strcmp(argv[i], "--rows") == 0) {
            rows = std::max(1, std::atoi(argv[i + 1]));
        }
    }
    const fs::path folder = fs::temp_directory_path() / "mxt52-bench-events";
    fs::create_directories(folder);
    const std::string path = (folder / "MXT52-events.csv").u8string();
    // The folder name is fixed, so a run that returned early leaves its log here, and the rows
    // below would be appended after the old ones.
    fs::remove(path);
    std::string bytes = std::string(mxt::kEnergyLogBom) + mxt::kEventLogHeader;
    for (int i = 0; i < rows; ++i) {
        bytes += mxt::FormatEventRow(EventNumber(i));
    }
    if (!mxt::AppendToFile(path, bytes)) {
        std::fprintf(stderr, "cannot write %s\n", path.c_str());
        return 1;
    }
    auto store = mxt::MakeFileEnergyStore(path);
    mxt::EventLog log(*store);
    if (!log.Open()) {
        std::fprintf(stderr, "cannot read %s\n", path.c_str());
        return 1;
    }
    std::printf("%d rows, %zu bytes\n", rows, bytes.size());
    std::vector<double> newest;
    std::vector<double> since;
    for (int r = 0; r < runs; ++r) {
        const auto a = Clock::now();
        const size_t n300 = log.Newest(300).size();
        const auto b = Clock::now();
        // The cap is 1000 above the row count, so it cannot be what shortens the result.
        const size_t nAll = log.Newest(static_cast<size_t>(rows) + 1000, int64_t{0}).size();
        const auto c = Clock::now();
        // A short read fails the run instead of passing as a fast one; with --rows 50 the first
        // count must be 50, not 300.
        if (n300 != std::min<size_t>(300, static_cast<size_t>(rows)) ||
            nAll < static_cast<size_t>(rows)) {
            std::fprintf(stderr, "read back %zu and %zu rows\n", n300, nAll);
            return 1;
        }
        newest.push_back(Ms(b - a));
        since.push_back(Ms(c - b));
    }
    Report("newest 300 (file read whole)", newest);
    Report("every row since a time", since);
    std::vector<double> append;
    // Appending waits until the reads are done, as extra rows would change the file they time.
    for (int r = 0; r < runs; ++r) {
        const auto a = Clock::now();
        if (!log.Append(EventNumber(r))) {
            std::fprintf(stderr, "append failed\n");
            return 1;
        }
        append.push_back(Ms(Clock::now() - a));
    }
    Report("one append (flushed)", append);
    fs::remove_all(folder);
    return 0;
}

// Killing the program at random moments while it appends to the log keeps
// every complete row, in order; what a restart reads, and what it appends
// after that, are whole rows too.
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <functional>
#include <iostream>
#include <map>
#include <random>
#include <string>
#include <utility>
#include <vector>

#include "energy/energy_ledger.h"
#include "energy/energy_pending.h"
#include "energy_fakes.h"
#include "settings_test_support.h"

namespace mxt {
namespace {

using testing::FakeClock;
using testing::TempFolder;
using testing::WallMs;

// The reading of outlet `i` in hour `n` of the child's run: a multiple of
// 36 W, so that half a second of it is a whole number of milli-Wh and an hour
// a restart split in two adds up to the same row.
int32_t WattsOf(int n, int i) {
    return (n * 37 + i * 101) % 28 * 36;
}

// Every hour one reading, and one more a second later: each hour holds
// WattsOf(n, i) for one second, and each reading after the first ends an
// hour (six rows appended, the pending file replaced).
[[noreturn]] void AppendForEver(const std::string& path, int readyFd) {
    auto store = MakeFileEnergyStore(path);
    const int64_t start = WallMs(2024, 1, 1, 0);
    FakeClock clock(start);
    EnergyLedger ledger(*store, clock);
    ledger.Open();
    const char ready = 'r';
    if (::write(readyFd, &ready, 1) != 1) {
        ::_exit(3);
    }
    for (int n = 0;; ++n) {
        clock.SetWall(start + int64_t{n} * 3600 * 1000);
        std::array<int32_t, kOutletCount> watts{};
        for (int i = 0; i < kOutletCount; ++i) {
            watts[static_cast<size_t>(i)] = WattsOf(n, i);
        }
        ledger.RecordAll(watts, 27);
        clock.Advance(1000);
    }
}

int64_t ExpectedMilliWh(int n, int i) {
    return (int64_t{WattsOf(n, i)} * 1000 + 1800) / 3600;
}

// Runs `body` in a child process, handing it the end of a pipe to write one
// byte into once it is ready; -1 when there is no child. `ready` tells
// whether that byte came.
pid_t StartChild(const std::function<void(int readyFd)>& body, bool& ready) {
    ready = false;
    int fd[2];
    if (::pipe(fd) != 0) {
        return -1;
    }
    const pid_t child = ::fork();
    if (child == 0) {
        ::close(fd[0]);
        body(fd[1]);
        ::_exit(4);
    }
    ::close(fd[1]);
    char byte = 0;
    ready = child > 0 && ::read(fd[0], &byte, 1) == 1;
    ::close(fd[0]);
    return child;
}

// Cuts the power: SIGKILL, and the child reaped.
bool KillChild(pid_t child) {
    ::kill(child, SIGKILL);
    int status = 0;
    return ::waitpid(child, &status, 0) == child;
}

TEST(EnergyKill, KilledAppendsKeepEveryCompleteRowInOrder) {
    TempFolder folder;
    const std::string path = folder.File("MXT52-energy.csv");
    std::random_device rd;
    const unsigned seed = rd();
    SCOPED_TRACE("seed " + std::to_string(seed));
    std::mt19937 random(seed);
    std::uniform_int_distribution<int> pauseUs(0, 30000);

    bool ready = false;
    const pid_t child = StartChild([&path](int readyFd) { AppendForEver(path, readyFd); }, ready);
    ASSERT_GE(child, 0);
    // Some hours in the log first, then a kill at a random moment.
    for (int i = 0; i < 5000 && ready && FileSize(path) < 1000; ++i) {
        ::usleep(1000);
    }
    ::usleep(static_cast<useconds_t>(pauseUs(random)));
    ASSERT_TRUE(KillChild(child));
    ASSERT_TRUE(ready) << "the child did not start";

    const std::string log = testing::ReadBytes(path);
    ASSERT_EQ(log.substr(0, 3), kEnergyLogBom);
    std::vector<EnergyRow> rows;
    const EnergyLogScan scan =
        ScanEnergyLog(log, [&rows](const EnergyRow& row) { rows.push_back(row); });
    EXPECT_EQ(scan.skippedLines, 1u) << "only the header is not a row";
    ASSERT_GT(rows.size(), 6u) << "the child appended for a while";
    for (size_t k = 0; k < rows.size(); ++k) {
        const int n = static_cast<int>(k / kOutletCount);
        const int i = static_cast<int>(k % kOutletCount);
        ASSERT_EQ(rows[k].outlet, i + 1) << "row " << k;
        ASSERT_EQ(rows[k].milliWh, ExpectedMilliWh(n, i)) << "row " << k;
        ASSERT_EQ(rows[k].hour, HourKeyOf(testing::CivilFromMs(WallMs(2024, 1, 1, 0) +
                                                               int64_t{n} * 3600 * 1000)));
    }

    // A restart reads every complete row and appends whole rows after them.
    auto store = MakeFileEnergyStore(path);
    FakeClock clock(WallMs(2025, 1, 1, 0));
    EnergyLedger ledger(*store, clock);
    ledger.Open();
    int64_t expected = 0;
    for (const EnergyRow& row : rows) {
        expected += row.outlet == 1 ? row.milliWh : 0;
    }
    // The child's hour in progress may come back from its pending file.
    EXPECT_GE(ledger.Periods(0).total.milliWh, expected);
    EXPECT_LE(ledger.Periods(0).total.milliWh, expected + (1000 * 1000 + 1800) / 3600);
    ledger.RecordAll({1000, 0, 0, 0, 0, 0}, 27);
    clock.Advance(1000);
    ledger.RecordAll({1000, 0, 0, 0, 0, 0}, 27);
    ledger.Close();
    std::vector<EnergyRow> after;
    const EnergyLogScan again = ScanEnergyLog(
        testing::ReadBytes(path), [&after](const EnergyRow& row) { after.push_back(row); });
    EXPECT_FALSE(again.endsMidLine);
    EXPECT_LE(again.skippedLines, 2u);
    ASSERT_GE(after.size(), rows.size() + 6);
    EXPECT_EQ(after.back().hour, 2025010100);
    EXPECT_EQ(after[after.size() - 6].milliWh, (1000 * 1000 + 1800) / 3600);
}

// Many runs, each killed at a random moment, each carrying on where the log
// and the pending file say the last one stopped. Every hour has two readings
// half a second apart and ends with the next hour's first one, so each of its
// rows holds exactly one second of WattsOf(n, i); the pending file is written
// at the second reading (the hour in progress) and before each append (the
// rows about to go in).
const EnergyLedger::Options kEveryHalfSecond{5000, 500};
const int64_t kFirstHour = WallMs(2024, 1, 1, 0);

int HourIndex(HourKey key) {
    const int64_t ms = WallMs(static_cast<int>(key / 1000000), static_cast<int>(key / 10000 % 100),
                              static_cast<int>(key / 100 % 100), static_cast<int>(key % 100));
    return static_cast<int>((ms - kFirstHour) / 3600000);
}

// Runs hours from where the files leave off; for ever, or `hours` of them and
// then Close.
void CarryOn(const std::string& path, int readyFd, int hours) {
    std::string text;
    int resumed = -1;  // an hour in progress the pending file brings back
    if (FileSettingsStorage().Read(EnergyPendingPathFor(path), text) == StoredRead::kRead) {
        for (const PendingRow& p : ParsePendingFile(text).rows) {
            if (p.kind == PendingRow::Kind::kInProgress) {
                resumed = HourIndex(p.row.hour);
            }
        }
    }
    auto store = MakeFileEnergyStore(path);
    FakeClock clock(kFirstHour);
    EnergyLedger ledger(*store, clock, kEveryHalfSecond);
    // Started again within the hour that was in progress, or where the log
    // ends.
    clock.SetWall(kFirstHour + int64_t{std::max(resumed, 0)} * 3600 * 1000);
    ledger.Open();
    int next = 0;
    ScanEnergyLog(testing::ReadBytes(path), [&next](const EnergyRow& row) {
        next = std::max(next, HourIndex(row.hour) + 1);
    });
    // An hour that came back has had its first half second already.
    bool halfDone = resumed >= next;
    next = std::max(next, resumed);
    if (readyFd >= 0) {
        const char ready = 'r';
        if (::write(readyFd, &ready, 1) != 1) {
            ::_exit(3);
        }
    }
    for (int n = next; hours < 0 || n < next + hours; ++n) {
        std::array<int32_t, kOutletCount> watts{};
        for (int i = 0; i < kOutletCount; ++i) {
            watts[static_cast<size_t>(i)] = WattsOf(n, i);
        }
        clock.SetWall(kFirstHour + int64_t{n} * 3600 * 1000 + (halfDone ? 500 : 0));
        if (!halfDone) {
            ledger.RecordAll(watts, 27);
            clock.Advance(500);
        }
        ledger.RecordAll(watts, 27);
        clock.Advance(500);
        halfDone = false;
    }
    // The last hour's end, without a reading of the next.
    clock.SetWall(kFirstHour + int64_t{next + hours} * 3600 * 1000);
    ledger.Tick();
    ledger.Close();
}

TEST(EnergyKill, ManyKilledRunsLoseAndDoubleNoRow) {
    TempFolder folder;
    const std::string path = folder.File("MXT52-energy.csv");
    std::random_device rd;
    const unsigned seed = rd();
    SCOPED_TRACE("seed " + std::to_string(seed));
    std::mt19937 random(seed);
    std::uniform_int_distribution<int> pauseUs(0, 15000);

    constexpr int kRuns = 100;
    for (int run = 0; run < kRuns; ++run) {
        bool ready = false;
        const pid_t child = StartChild([&path](int readyFd) { CarryOn(path, readyFd, -1); }, ready);
        ASSERT_GE(child, 0);
        ::usleep(static_cast<useconds_t>(pauseUs(random)));
        ASSERT_TRUE(KillChild(child));
        ASSERT_TRUE(ready) << "run " << run << " did not start";
    }
    CarryOn(path, -1, 2);  // the last run ends normally

    const std::string log = testing::ReadBytes(path);
    std::map<std::pair<int, int>, std::vector<int64_t>> rows;
    const EnergyLogScan scan = ScanEnergyLog(log, [&rows](const EnergyRow& row) {
        rows[{HourIndex(row.hour), row.outlet}].push_back(row.milliWh);
    });
    ASSERT_FALSE(rows.empty());
    const int hours = rows.rbegin()->first.first + 1;
    for (int n = 0; n < hours; ++n) {
        for (int i = 0; i < kOutletCount; ++i) {
            const auto it = rows.find({n, i + 1});
            ASSERT_NE(it, rows.end()) << "hour " << n << " outlet " << i + 1 << " lost";
            ASSERT_EQ(it->second.size(), 1u) << "hour " << n << " outlet " << i + 1 << " twice";
            ASSERT_EQ(it->second[0], ExpectedMilliWh(n, i)) << "hour " << n << " outlet " << i + 1;
        }
    }
    EXPECT_EQ(scan.rows, static_cast<size_t>(hours) * kOutletCount);
    // Only the header, and a line a kill cut short if one did: closed by the mark.
    size_t start = 0;
    size_t cutLines = 0;
    for (size_t end = log.find('\n'); end != std::string::npos; end = log.find('\n', start)) {
        const std::string line = log.substr(start, end + 1 - start);
        EnergyRow row;
        if (start > 0 && !ParseEnergyRow(line.substr(0, line.size() - 1), row)) {
            ++cutLines;
            EXPECT_EQ(line.substr(line.size() - 3), kEnergyLogCutLineEnd) << line;
        }
        start = end + 1;
    }
    EXPECT_EQ(scan.skippedLines, 1 + cutLines);
    std::cout << "[ killed   ] " << kRuns << " runs, " << scan.rows << " rows (" << hours
              << " hours), none lost or doubled, " << cutLines << " line(s) cut by a kill\n";
}

}  // namespace
}  // namespace mxt

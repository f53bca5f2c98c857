// Killing the program at random moments while it appends to the log keeps
// every complete row, in order; what a restart reads, and what it appends
// after that, are whole rows too.
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

#include "energy/energy_ledger.h"
#include "energy_fakes.h"
#include "settings_test_support.h"

namespace mxt {
namespace {

using testing::FakeClock;
using testing::TempFolder;
using testing::WallMs;

// The reading of outlet `i` in hour `n` of the child's run.
int32_t WattsOf(int n, int i) {
    return (n * 37 + i * 101) % 1001;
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

TEST(EnergyKill, KilledAppendsKeepEveryCompleteRowInOrder) {
    TempFolder folder;
    const std::string path = folder.File("MXT52-energy.csv");
    std::random_device rd;
    const unsigned seed = rd();
    SCOPED_TRACE("seed " + std::to_string(seed));
    std::mt19937 random(seed);
    std::uniform_int_distribution<int> pauseUs(0, 30000);

    int fd[2];
    ASSERT_EQ(::pipe(fd), 0);
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        ::close(fd[0]);
        AppendForEver(path, fd[1]);
    }
    ::close(fd[1]);
    char ready = 0;
    const ssize_t got = ::read(fd[0], &ready, 1);
    ::close(fd[0]);
    // Some hours in the log first, then a kill at a random moment.
    for (int i = 0; i < 5000 && FileSize(path) < 1000; ++i) {
        ::usleep(1000);
    }
    ::usleep(static_cast<useconds_t>(pauseUs(random)));
    ::kill(child, SIGKILL);
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    ASSERT_EQ(got, 1) << "the child did not start";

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

}  // namespace
}  // namespace mxt

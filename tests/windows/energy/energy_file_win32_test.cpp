// The energy log on Windows: a file another program holds (a spreadsheet
// keeps it open without write sharing, or with no sharing at all) or marked
// read-only is never truncated, the rows wait, and they go in once it is free.
#include <windows.h>

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "common/scoped_win32.h"
#include "energy/energy_ledger.h"
#include "energy_fakes.h"
#include "temp_folder.h"

namespace mxt {
namespace {

using testing::FakeClock;
using testing::LogMilliWh;
using testing::WallMs;

std::string ReadAll(const std::wstring& path) {
    std::string bytes;
    const UniqueHandle h(CreateFileW(path.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE,
                                     nullptr, OPEN_EXISTING, 0, nullptr));
    if (!h.Valid()) {
        return bytes;
    }
    char chunk[4096];
    DWORD got = 0;
    while (ReadFile(h.Get(), chunk, sizeof chunk, &got, nullptr) && got > 0) {
        bytes.append(chunk, got);
    }
    return bytes;
}

// 1000 W on outlet 1 for `minutes`, a reading a second.
void Readings(EnergyLedger& ledger, FakeClock& clock, int minutes) {
    for (int s = 0; s < minutes * 60; ++s) {
        ledger.RecordAll({1000, 0, 0, 0, 0, 0}, 27);
        clock.Advance(1000);
    }
    ledger.RecordAll({1000, 0, 0, 0, 0, 0}, 27);
}

struct Holder {
    const char* name;
    DWORD access;
    DWORD share;
    bool readable;  // whether the ledger can still read the log
};

class HeldLog : public ::testing::TestWithParam<Holder> {};

TEST_P(HeldLog, IsNeverTruncatedAndTakesTheRowsOnceFree) {
    const Holder& holder = GetParam();
    test::TempFolder folder;
    const std::wstring logPath = folder.Wide() + L"\\MXT52-energy.csv";
    const std::string earlier =
        std::string(kEnergyLogBom) + kEnergyLogHeader + "2024-04-30 23:00,1,500.000,13.500\r\n";
    ASSERT_TRUE(test::WriteFileBytes(logPath, earlier));

    UniqueHandle held(CreateFileW(logPath.c_str(), holder.access, holder.share, nullptr,
                                  OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr));
    ASSERT_TRUE(held.Valid());
    auto store = MakeFileEnergyStore(Narrow(logPath));
    FakeClock clock(WallMs(2024, 5, 1, 9, 30));
    std::vector<bool> changes;
    EnergyLedger ledger(*store, clock);
    ledger.SetWritableListener([&changes](bool writable) { changes.push_back(writable); });
    ledger.Open();
    Readings(ledger, clock, 45);  // 09:00 ends at 10:00

    EXPECT_EQ(changes, std::vector<bool>{false});
    EXPECT_EQ(ledger.Periods(0).total.milliWh, (holder.readable ? 500000 : 0) + 500000 + 250000);
    held.Reset();
    EXPECT_EQ(ReadAll(logPath), earlier) << "untouched while held";

    Readings(ledger, clock, 6);  // the next flush finds it free
    EXPECT_EQ(changes, (std::vector<bool>{false, true}));
    ledger.Close();
    const std::string after = ReadAll(logPath);
    EXPECT_EQ(after.substr(0, earlier.size()), earlier);
    EXPECT_EQ(LogMilliWh(after, 1), 500000 + 500000 + 350000);
    EXPECT_EQ(ledger.Periods(0).total.milliWh, 500000 + 500000 + 350000);
}

INSTANTIATE_TEST_SUITE_P(
    Holders, HeldLog,
    ::testing::Values(Holder{"OpenForWritingSharedForReading", GENERIC_READ | GENERIC_WRITE,
                             FILE_SHARE_READ, true},
                      Holder{"OpenWithoutSharing", GENERIC_READ, 0, false}),
    [](const ::testing::TestParamInfo<Holder>& info) { return info.param.name; });

TEST(EnergyFileWin32, AReadOnlyLogKeepsItsBytesAndThePendingFileKeepsTheRows) {
    test::TempFolder folder;
    const std::wstring logPath = folder.Wide() + L"\\MXT52-energy.csv";
    const std::string earlier = std::string(kEnergyLogBom) + kEnergyLogHeader;
    ASSERT_TRUE(test::WriteFileBytes(logPath, earlier));
    ASSERT_TRUE(SetFileAttributesW(logPath.c_str(), FILE_ATTRIBUTE_READONLY));
    auto store = MakeFileEnergyStore(Narrow(logPath));
    FakeClock clock(WallMs(2024, 5, 1, 9, 50));
    {
        EnergyLedger ledger(*store, clock);
        ledger.Open();
        Readings(ledger, clock, 15);
        EXPECT_FALSE(ledger.LogWritable());
        ledger.Close();
    }
    EXPECT_EQ(ReadAll(logPath), earlier);
    const std::string pending = ReadAll(folder.Wide() + L"\\MXT52-energy.pending");
    int64_t waiting = 0;
    for (const PendingRow& p : ParsePendingFile(pending).rows) {
        waiting += p.row.outlet == 1 ? p.row.milliWh : 0;
    }
    EXPECT_EQ(waiting, 250000) << pending;

    // Writable again: the next start, still at 10:05, puts what waited into
    // the log (Exit had ended the hour: a later run of it gets rows of its own).
    ASSERT_TRUE(SetFileAttributesW(logPath.c_str(), FILE_ATTRIBUTE_NORMAL));
    EnergyLedger ledger(*store, clock);
    ledger.Open();
    EXPECT_TRUE(ledger.LogWritable());
    EXPECT_EQ(LogMilliWh(ReadAll(logPath), 1), 250000) << "09:50 to 10:05";
    EXPECT_EQ(ledger.Periods(0).total.milliWh, 250000);
    ledger.Close();
    EXPECT_EQ(LogMilliWh(ReadAll(logPath), 1), 250000);
    EXPECT_EQ(GetFileAttributesW((folder.Wide() + L"\\MXT52-energy.pending").c_str()),
              INVALID_FILE_ATTRIBUTES);
}

}  // namespace
}  // namespace mxt

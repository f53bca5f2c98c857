// The log on the disk: its name beside the settings file, its bytes against
// a golden file, and a log cut off at any byte (a power cut in the middle of
// an append) read and appended to again.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "energy/energy_ledger.h"
#include "energy_fakes.h"
#include "settings_test_support.h"

namespace mxt {
namespace {

using testing::FakeClock;
using testing::MemoryStore;
using testing::TempFolder;
using testing::WallMs;

TEST(EnergyFiles, TheLogIsNamedAfterTheSettingsFile) {
    EXPECT_EQ(EnergyLogPathFor("C:\\Tools\\MXT52.ini"), "C:\\Tools\\MXT52-energy.csv");
    EXPECT_EQ(EnergyLogPathFor("C:\\v1.2\\Strip.ini"), "C:\\v1.2\\Strip-energy.csv");
    EXPECT_EQ(EnergyLogPathFor("C:\\Users\\a\\AppData\\Roaming\\Vornak\\MXT-52\\MXT52.ini"),
              "C:\\Users\\a\\AppData\\Roaming\\Vornak\\MXT-52\\MXT52-energy.csv");
    EXPECT_EQ(EnergyPendingPathFor("C:\\Tools\\MXT52-energy.csv"),
              "C:\\Tools\\MXT52-energy.pending");
    EXPECT_EQ(FolderOfPath("C:\\Tools\\MXT52-energy.csv"), "C:\\Tools\\");
}

TEST(EnergyFiles, TwoHoursOfReadingsGiveTheGoldenLog) {
    TempFolder folder;
    const std::string path = folder.File("MXT52-energy.csv");
    {
        auto store = MakeFileEnergyStore(path);
        FakeClock clock(WallMs(2024, 5, 1, 9, 58));
        EnergyLedger ledger(*store, clock);
        ledger.Open();
        // 09:58 to 10:02 at 27 yen per kWh, then to 10:04 at 31, a reading
        // of all six every 1.2 s.
        for (int i = 0; i < 300; ++i) {
            ledger.RecordAll({100, 0, 250, 0, 0, 1000}, i < 200 ? 27 : 31);
            clock.Advance(1200);
        }
        ledger.RecordAll({100, 0, 250, 0, 0, 1000}, 31);
        ledger.Close();
    }
    const std::string golden =
        testing::ReadBytes(std::string(MXT_ENERGY_GOLDEN_DIR) + "/two_hours.csv");
    ASSERT_FALSE(golden.empty());
    EXPECT_EQ(testing::ReadBytes(path), golden);
    EXPECT_FALSE(testing::Exists(EnergyPendingPathFor(path)));
}

// Rows of the log, in order.
std::vector<EnergyRow> Rows(const std::string& content) {
    std::vector<EnergyRow> rows;
    ScanEnergyLog(content, [&rows](const EnergyRow& row) { rows.push_back(row); });
    return rows;
}

TEST(EnergyFiles, ALogCutAtAnyByteKeepsEveryCompleteRow) {
    // A log of two hours, then cut at every byte of its last two rows.
    MemoryStore whole;
    FakeClock clock(WallMs(2024, 5, 1, 9, 0));
    {
        EnergyLedger ledger(whole, clock);
        ledger.Open();
        for (int s = 0; s <= 2 * 3600; s += 2) {
            ledger.RecordAll({300, 0, 0, 0, 0, 600}, 27);
            clock.Advance(2000);
        }
        ledger.Close();
    }
    const std::string log = whole.log;
    const std::vector<EnergyRow> all = Rows(log);
    ASSERT_EQ(all.size(), 18u);  // 09, 10, and the closing reading's 11
    const size_t lastTwo = log.rfind('\n', log.rfind('\n', log.size() - 2) - 1) + 1;

    for (size_t cut = lastTwo; cut < log.size(); ++cut) {
        SCOPED_TRACE("cut after byte " + std::to_string(cut));
        MemoryStore store;
        store.log = log.substr(0, cut);
        store.logExists = true;
        const size_t completeRows = Rows(store.log).size();
        EnergyLedger ledger(store, clock);
        ledger.Open();
        int64_t sum = 0;
        for (size_t i = 0; i < completeRows; ++i) {
            sum += all[i].outlet == 6 ? all[i].milliWh : 0;
        }
        EXPECT_EQ(ledger.Periods(5).total.milliWh, sum);
        EXPECT_GE(completeRows, all.size() - 2);

        // Appending again: the cut line stays as it was, on a line of its
        // own that never reads as a row (not even when only its line end
        // was cut), and every new row reads back.
        ledger.RecordAll({0, 0, 0, 0, 0, 1000}, 27);
        clock.Advance(1000);
        ledger.RecordAll({0, 0, 0, 0, 0, 1000}, 27);
        ledger.Close();
        clock.Advance(3600 * 1000);
        EXPECT_EQ(store.log.substr(0, cut), log.substr(0, cut)) << "never rewritten";
        EXPECT_EQ(Rows(store.log).size(), completeRows + 6);
    }
}

}  // namespace
}  // namespace mxt

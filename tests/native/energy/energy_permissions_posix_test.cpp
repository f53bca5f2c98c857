// The log and the pending file the ledger creates on Linux are for their
// user and group only, whatever the umask lets through.
#include <sys/stat.h>

#include <gtest/gtest.h>

#include <string>

#include "energy/energy_ledger.h"
#include "energy_fakes.h"
#include "settings_test_support.h"

namespace mxt {
namespace {

using testing::FakeClock;
using testing::TempFolder;
using testing::WallMs;

mode_t ModeOf(const std::string& path) {
    struct stat st {};
    EXPECT_EQ(::stat(PlatformPath(path).c_str(), &st), 0) << path;
    return st.st_mode & 07777;
}

TEST(EnergyPermissions, NewFilesAreForTheUserAndGroupOnly) {
    TempFolder folder;
    const std::string log = folder.File("MXT52-energy.csv");
    const mode_t umaskBefore = ::umask(0);
    {
        auto store = MakeFileEnergyStore(log);
        FakeClock clock(WallMs(2024, 5, 1, 9, 59));
        EnergyLedger ledger(*store, clock, {5000, 1000});
        ledger.Open();
        for (int s = 0; s < 90; ++s) {  // past 10:00: a row in the log, an hour in progress
            ledger.RecordAll({100, 0, 0, 0, 0, 0}, 27);
            clock.Advance(1000);
        }
        EXPECT_EQ(ModeOf(log), 0660u);
        EXPECT_EQ(ModeOf(EnergyPendingPathFor(log)), 0660u);
    }
    ::umask(umaskBefore);
}

}  // namespace
}  // namespace mxt

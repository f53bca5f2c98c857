// How often the worker wakes the front-end for a reading: every reading by
// default; for a front-end that asks to be spared steady readings, only for
// a reading that changed the table (or while a send waits for the strip's
// answer) and once a second besides.
#include "common/tick_clock.h"
#include "controller_fixture.h"

namespace mxt::test {
namespace {

// Channel reads the device received.
size_t ReadsOnTheWire(const sim::SimProcess& device) {
    size_t reads = 0;
    for (const std::string& line : device.ReceivedLines()) {
        reads += line.size() == 3 && line.compare(0, 2, "RC") == 0 ? 1 : 0;
    }
    return reads;
}

class ControllerWakesTest : public ControllerTest {
protected:
    // Connected with steady loads, the restore confirmed; the wakes counted
    // from there over `ms`, with the reads the device received meanwhile.
    void RunSteady(bool quiet, int ms, int& wakes, size_t& reads) {
        ASSERT_NO_FATAL_FAILURE(StartDevice({"--outlets", "000000", "--load", "2=128"}));
        SetOutlets({0, 1});
        controller.QuietSteadyReadings(quiet);
        ASSERT_NO_FATAL_FAILURE(Connect());
        // A full round read, and the strip's states confirmed.
        ASSERT_TRUE(WaitForLine("RC6"));
        ASSERT_TRUE(Pump([&] { return Has(view.Seen(), "power 1 501"); }));
        ASSERT_TRUE(Pump([&] { return controller.Snapshot().confirmedMask == 0b10; }));
        const int wakes0 = view.events.readingWakes;
        const size_t reads0 = ReadsOnTheWire(sim);
        Pump([] { return false; }, ms);
        wakes = view.events.readingWakes - wakes0;
        reads = ReadsOnTheWire(sim) - reads0;
    }
};

TEST_F(ControllerWakesTest, EveryReadingWakesAFrontEndThatDidNotAskOtherwise) {
    int wakes = 0;
    size_t reads = 0;
    ASSERT_NO_FATAL_FAILURE(RunSteady(false, 3000, wakes, reads));
    ASSERT_GE(reads, 8u);
    EXPECT_GE(static_cast<size_t>(wakes), reads - 1) << reads << " reads";
}

TEST_F(ControllerWakesTest, SteadyReadingsWakeAQuietFrontEndOnceASecond) {
    int wakes = 0;
    size_t reads = 0;
    ASSERT_NO_FATAL_FAILURE(RunSteady(true, 3000, wakes, reads));
    ASSERT_GE(reads, 8u);
    // Once a second (three in three seconds), give or take one at the ends;
    // never the five a second of the reads.
    EXPECT_GE(wakes, 2) << "the energy log and the rules still see the strip";
    EXPECT_LE(wakes, 4) << reads << " reads";
    EXPECT_TRUE(Has(view.Seen(), "power 1 501")) << "the readings stay shown";
}

TEST_F(ControllerWakesTest, AChangedReadingWakesAQuietFrontEndAtOnce) {
    int wakes = 0;
    size_t reads = 0;
    ASSERT_NO_FATAL_FAILURE(RunSteady(true, 0, wakes, reads));
    view.Take();
    ASSERT_TRUE(sim.Ok("load 2 204"));  // 800 W
    const uint32_t changedAt = TickCount();
    ASSERT_TRUE(Pump([&] { return Has(view.Seen(), "power 1 800"); }, 3000));
    // Within the round that reads outlet 2 again (1.2 s); the wake of a
    // steady second would come later at worst, so the changed reading itself
    // woke the front-end.
    const int32_t shownAfter = TicksSince(changedAt, TickCount());
    EXPECT_LE(shownAfter, 1200 + 400) << "shown " << shownAfter << " ms after the change";
}

}  // namespace
}  // namespace mxt::test

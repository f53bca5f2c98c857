// The running cost under time-of-use prices: the real worker against the
// simulator, the hour from a clock the test moves. Outlet 2 draws level 128
// (501 W): 13.5 yen an hour at the unit price of 27, 5.0 at 10, 20.0 at 40.
#include <gtest/gtest.h>

#include <string>

#include "controller_fixture.h"
#include "strip/controller.h"

namespace mxt {
namespace {

using namespace test;

constexpr HourKey kWednesday21h = 2024050121;
constexpr HourKey kWednesday22h = 2024050122;
constexpr HourKey kThursday07h = 2024050207;
constexpr HourKey kSaturday10h = 2024050410;

// A night rate on every day and a weekend rate by day.
Tariff NightAndWeekend() {
    return Tariff{{TariffBand{kEveryDay, 22, 7, 10}, TariffBand{kWeekend, 7, 22, 40}}};
}

class TariffCostTest : public ControllerTest {
protected:
    void SetUp() override {
        ControllerTest::SetUp();
        controller.SetHourClock([this] {
            ++clockAsked;
            return hour;
        });
    }

    void ConnectWithLoad() {
        ASSERT_NO_FATAL_FAILURE(StartDevice({"--outlets", "000000", "--load", "2=128"}));
        SetOutlets({0, 1});
        ASSERT_NO_FATAL_FAILURE(Connect());
    }

    // Readings until outlet 2's cost label reads `text`.
    bool CostShown(const std::string& text) {
        view.Take();
        return Pump([&] { return Has(view.Seen(), "cost 1 " + text); });
    }

    HourKey hour = kWednesday21h;
    int clockAsked = 0;
};

TEST_F(TariffCostTest, TheCostLabelFollowsTheBandAcrossTheTurnOfTheHour) {
    controller.SetTariff(NightAndWeekend());
    ASSERT_NO_FATAL_FAILURE(ConnectWithLoad());
    EXPECT_TRUE(CostShown("13.5")) << "21:00 on a workday: no band, the unit price";
    EXPECT_EQ(controller.BandInForce(), -1);

    struct Step {
        HourKey hour;
        int band;
        const char* cost;
    };
    const Step steps[] = {
        {kWednesday22h, 0, "5.0"},   // the night rate starts
        {kThursday07h, -1, "13.5"},  // and ends at 7 on a workday
        {kSaturday10h, 1, "20.0"},   // a weekend day
        {kWednesday22h, 0, "5.0"},   // the clock set back
    };
    for (const Step& step : steps) {
        hour = step.hour;
        EXPECT_TRUE(CostShown(step.cost)) << step.hour;
        EXPECT_EQ(controller.BandInForce(), step.band) << step.hour;
    }
    EXPECT_EQ(controller.Alarm().unitPrice, 27) << "the unit price saved stays as typed";
}

TEST_F(TariffCostTest, EditsTakeEffectAtTheNextReading) {
    controller.SetTariff(NightAndWeekend());
    hour = kWednesday22h;
    ASSERT_NO_FATAL_FAILURE(ConnectWithLoad());
    EXPECT_TRUE(CostShown("5.0"));

    controller.OnPriceText("40");
    hour = kThursday07h;
    EXPECT_TRUE(CostShown("20.0")) << "out of the band: the unit price as edited";

    hour = kWednesday22h;
    EXPECT_TRUE(CostShown("5.0")) << "in the band the unit price does not count";
    controller.SetTariff(Tariff{});
    EXPECT_TRUE(CostShown("20.0")) << "the tariff removed: the unit price again";
    EXPECT_EQ(controller.BandInForce(), -1);
    EXPECT_EQ(controller.Alarm().unitPrice, 40);
}

TEST_F(TariffCostTest, WithoutATariffTheClockIsNeverAsked) {
    ASSERT_NO_FATAL_FAILURE(ConnectWithLoad());
    EXPECT_TRUE(CostShown("13.5"));
    hour = kWednesday22h;
    controller.OnPriceText("40");
    EXPECT_TRUE(CostShown("20.0")) << "the unit price at every hour";
    EXPECT_EQ(clockAsked, 0);
    EXPECT_EQ(controller.Shared().m_bandPrice.load(), kNoBandPrice);
}

}  // namespace
}  // namespace mxt

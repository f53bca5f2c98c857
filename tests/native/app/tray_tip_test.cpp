/*
 * Checks that the tray line shows live figures when connected or in alarm, and fixed link texts
 * otherwise.
 */
#include "app/tray_tip.h"

#include <gtest/gtest.h>

#include "resources/ui_texts.h"

namespace mxt {
namespace {

TEST(TrayTip, ConnectedShowsTheDrawNowAndTodaysEnergyOtherwiseTheLink) {
    // 5678900 is 5.6789 kWh, so the expected 5.679 proves rounding, not truncation; 153330 becomes
    // ¥153.3.
    const TrayFigures figures{1234, 5678900, 153330};
    EXPECT_EQ(TrayStatusLine(TrayState::Connected, figures), "合計 1234 W　今日 5.679 kWh ¥153.3");
    EXPECT_EQ(TrayStatusLine(TrayState::Alarm, figures), "合計 1234 W　今日 5.679 kWh ¥153.3");
    EXPECT_EQ(TrayStatusLine(TrayState::LinkLost, figures), text::kLinkLostStatus);
    EXPECT_EQ(TrayStatusLine(TrayState::NotConnected, figures), text::kNotConnectedStatus);
    // All-zero figures still print, keeping their decimals.
    EXPECT_EQ(TrayStatusLine(TrayState::Connected, TrayFigures{}), "合計 0 W　今日 0.000 kWh ¥0.0");
}

}  // namespace
}  // namespace mxt

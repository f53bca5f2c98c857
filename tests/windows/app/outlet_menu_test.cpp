// The outlet commands against the tray menu in the resources: each command
// checks exactly its own outlet's item.
#include <gtest/gtest.h>

#include <string>

#include "app/outlet_commands.h"
#include "ui/menu.h"

namespace mxt {
namespace {

// Items of the popup: "設定", "電力量...", "履歴", "自動化...", "MQTT...", a
// separator, then outlets 1..6.
constexpr int kFirstOutletPosition = 6;

TEST(OutletCommands, EachChecksOnlyItsOwnMenuItem) {
    Menu menu;
    ASSERT_TRUE(menu.Load(IDR_TRAY_MENU));
    const MenuRef popup = menu.SubMenu(0);
    ASSERT_TRUE(popup.IsValid());
    for (int outlet = 1; outlet <= kOutletCount; ++outlet) {
        SCOPED_TRACE(outlet);
        for (int n = 1; n <= kOutletCount; ++n) {
            popup.CheckCommand(kOutletCommands[n - 1], n == outlet);
        }
        for (int n = 1; n <= kOutletCount; ++n) {
            const int position = kFirstOutletPosition + n - 1;
            const bool checked =
                (GetMenuState(popup.handle(), static_cast<UINT>(position), MF_BYPOSITION) &
                 MF_CHECKED) != 0;
            EXPECT_EQ(checked, n == outlet) << "item at position " << position;
            EXPECT_EQ(popup.ItemText(position).rfind("コンセント" + std::to_string(n), 0), 0u)
                << popup.ItemText(position);
        }
    }
}

TEST(OutletCommands, MapBackToTheirOutlet) {
    for (int n = 1; n <= kOutletCount; ++n) {
        EXPECT_EQ(OutletOfCommand(static_cast<int>(kOutletCommands[n - 1])), n);
    }
    EXPECT_EQ(OutletOfCommand(ID_MENU_SETTINGS), 0);
    EXPECT_EQ(OutletOfCommand(ID_MENU_EXIT), 0);
    EXPECT_EQ(OutletOfCommand(ID_MENU_ENERGY), 0);
    EXPECT_EQ(OutletOfCommand(ID_MENU_HISTORY), 0);
    EXPECT_EQ(OutletOfCommand(ID_MENU_AUTOMATION), 0);
    EXPECT_EQ(OutletOfCommand(32776), 0);  // between the two runs of outlet commands
}

}  // namespace
}  // namespace mxt

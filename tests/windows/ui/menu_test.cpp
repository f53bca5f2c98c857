// Menu 129 as compiled, and the menu classes over it.
#include <windows.h>

#include <gtest/gtest.h>

#include "resources/resource.h"
#include "ui/menu.h"

namespace mxt {
namespace {

// One row of the expected popup. The text is compared only where id is nonzero, so the empty text
// of a separator row is a filler.
struct ExpectedItem {
    UINT id;  // 0: separator
    const char* text;
};

// A row's index is its menu position: row i is held against popup item i. An item added to the
// menu needs its row at the same place, and separators take a row too.
const ExpectedItem kTrayItems[] = {
    {ID_MENU_SETTINGS, "設定"},
    {ID_MENU_ENERGY, "電力量..."},
    {ID_MENU_HISTORY, "履歴"},
    {ID_MENU_AUTOMATION, "自動化..."},
    {ID_MENU_MQTT, "MQTT..."},
    {0, ""},
    {ID_MENU_OUTLET1, "コンセント1(&Z)"},
    {ID_MENU_OUTLET2, "コンセント2(&X)"},
    {ID_MENU_OUTLET3, "コンセント3(&A)"},
    {ID_MENU_OUTLET4, "コンセント4(&B)"},
    {ID_MENU_OUTLET5, "コンセント5(&C)"},
    {ID_MENU_OUTLET6, "コンセント6(&D)"},
    {0, ""},
    {ID_MENU_ABOUT, "バージョン情報(&V)"},
    {ID_MENU_EXIT, "終了(&E)"},
};

// Written as numbers, not ID_ names, so that renumbering a name shows up. The ids jump from 32773
// to 32780 after outlet 2, so a command cannot be computed from the outlet's number.
const UINT kOutletCommands[] = {32772, 32773, 32780, 32781, 32782, 32783};

TEST(TrayMenu, ResourceHoldsOnePopupWithTheItemsInOrder) {
    Menu menu;
    ASSERT_TRUE(menu.Load(IDR_TRAY_MENU));
    ASSERT_EQ(menu.ItemCount(), 1);
    EXPECT_EQ(menu.ItemText(0), "POPUP");
    const MenuRef popup = menu.SubMenu(0);
    ASSERT_TRUE(popup.IsValid());
    // Must stop the test on a mismatch, because the loop below indexes kTrayItems by popup
    // position and a longer popup would read past its end.
    ASSERT_EQ(popup.ItemCount(), static_cast<int>(std::size(kTrayItems)));
    for (int i = 0; i < popup.ItemCount(); ++i) {
        const ExpectedItem& e = kTrayItems[i];
        SCOPED_TRACE(i);
        EXPECT_EQ(popup.IsSeparator(i), e.id == 0);
        if (e.id != 0) {
            EXPECT_EQ(popup.ItemId(i), e.id);
            EXPECT_EQ(popup.ItemText(i), e.text);
            EXPECT_FALSE(popup.IsCommandChecked(e.id));
            EXPECT_FALSE(popup.IsCommandGrayed(e.id));
        }
    }
    // The ids the program switches outlets 1..6 with.
    const UINT ids[] = {ID_MENU_OUTLET1, ID_MENU_OUTLET2, ID_MENU_OUTLET3,
                        ID_MENU_OUTLET4, ID_MENU_OUTLET5, ID_MENU_OUTLET6};
    // Compares by outlet number: ids[2] is outlet 3 and must be 32780.
    for (int n = 0; n < 6; ++n) {
        EXPECT_EQ(ids[n], kOutletCommands[n]);
    }
}

TEST(TrayMenu, CheckMarksAreSetByCommandNotPosition) {
    Menu menu;
    ASSERT_TRUE(menu.Load(IDR_TRAY_MENU));
    const MenuRef popup = menu.SubMenu(0);
    // Outlet 3's command is 32780, not the third outlet position.
    EXPECT_TRUE(popup.CheckCommand(ID_MENU_OUTLET3, true));
    // Looks at all six outlets, so a mark that lands on a neighbour fails as surely as a missing
    // one.
    for (UINT id : kOutletCommands) {
        EXPECT_EQ(popup.IsCommandChecked(id), id == ID_MENU_OUTLET3) << id;
    }
    EXPECT_TRUE(popup.CheckCommand(ID_MENU_OUTLET3, false));
    EXPECT_FALSE(popup.IsCommandChecked(ID_MENU_OUTLET3));
    // No item carries 12345; an unknown command must be reported as false.
    EXPECT_FALSE(popup.CheckCommand(12345, true));
}

TEST(TrayMenu, OwnsAndDestroysItsMenu) {
    // Declared outside the block so the handle can still be queried once both Menu objects are
    // gone.
    HMENU handle = nullptr;
    {
        Menu menu;
        // A failed load must leave the object empty yet usable: the same menu loads the real
        // resource next.
        EXPECT_FALSE(menu.Load(4242));
        EXPECT_FALSE(menu.IsValid());
        ASSERT_TRUE(menu.Load(IDR_TRAY_MENU));
        handle = menu.handle();
        // The move has to empty its source. If both objects kept the handle, both would destroy it
        // at the end of the block.
        Menu moved(std::move(menu));
        EXPECT_FALSE(menu.IsValid());
        EXPECT_EQ(moved.handle(), handle);
        EXPECT_TRUE(IsMenu(handle));
    }
    EXPECT_FALSE(IsMenu(handle));
}

}  // namespace
}  // namespace mxt

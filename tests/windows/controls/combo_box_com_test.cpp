// The COM port picker on the main dialog's combo box: the items it lists,
// the selection it makes and the port it reports.
#include <windows.h>

#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "controls/combo_box_com.h"
#include "probe_dialog.h"
#include "resources/resource.h"

namespace mxt::test {
namespace {

std::vector<std::string> Items(const CComboBoxCom& combo) {
    std::vector<std::string> items;
    for (int i = 0; i < combo.GetCount(); ++i) {
        items.push_back(combo.GetItemText(i));
    }
    return items;
}

// Runs `body` with `combo` bound to control 1002 of a live main dialog.
template <class Body>
void WithPicker(CComboBoxCom& combo, Body body) {
    RegisterChartStandIn();
    ProbeDialog dialog(IDD_MXT52_DIALOG);
    dialog.onExchange = [&](DataExchange& dx) { dx.Bind(IDC_COMBO_COM, combo); };
    dialog.onInit = [&](ProbeDialog& d) {
        d.EndDialog(1);
        body();
    };
    EXPECT_EQ(dialog.DoModal(), 1);
}

TEST(CComboBoxCom, ListsPresentPortsInAscendingOrder) {
    CComboBoxCom combo(std::vector<std::string>{"COM10", "COM1", "COM3"});
    WithPicker(combo, [&] {
        EXPECT_EQ(combo.FillPorts(3), 1);
        EXPECT_EQ(Items(combo), (std::vector<std::string>{"COM1", "COM3", "COM10"}));
        EXPECT_EQ(combo.GetCurSel(), 1);
        EXPECT_EQ(combo.GetSelectedPort(), 3);
        const std::pair<int, int> positions[] = {{0, 1}, {1, 3}, {2, 10}};
        for (const auto& [index, port] : positions) {
            combo.SetCurSel(index);
            EXPECT_EQ(combo.GetSelectedPort(), port);
        }
    });
}

struct SelectCase {
    int port;
    const char* item;
};

TEST(CComboBoxCom, SelectPortRules) {
    CComboBoxCom combo(std::vector<std::string>{"COM10", "COM1", "COM3"});
    CComboBoxCom withoutCom1(std::vector<std::string>{"COM10", "COM3"});
    WithPicker(combo, [&] {
        ASSERT_EQ(combo.FillPorts(10), 1);
        EXPECT_EQ(combo.GetSelectedPort(), 10);
        const SelectCase cases[] = {{3, "COM3"},  {5, "COM1"},   {0, "COM1"},
                                    {-1, "COM1"}, {300, "COM1"}, {10, "COM10"}};
        for (const SelectCase& c : cases) {
            combo.SelectPort(c.port);
            EXPECT_EQ(combo.GetItemText(combo.GetCurSel()), c.item) << c.port;
        }
    });
    WithPicker(withoutCom1, [&] {
        ASSERT_EQ(withoutCom1.FillPorts(5), 1);  // absent: the first item
        EXPECT_EQ(withoutCom1.GetSelectedPort(), 3);
        withoutCom1.SelectPort(0);  // as port 1, which is absent too
        EXPECT_EQ(withoutCom1.GetSelectedPort(), 3);
    });
}

// Settings that name no valid port: the ports are listed, none is selected
// (reported as 0, not the -1 of an empty list) until the user picks one.
TEST(CComboBoxCom, InitialPortOutsideTheRangeListsThePortsAndSelectsNone) {
    for (int initial : {0, 256, -5}) {
        CComboBoxCom combo(std::vector<std::string>{"COM1", "COM3"});
        WithPicker(combo, [&] {
            EXPECT_EQ(combo.FillPorts(initial), 0) << initial;
            EXPECT_EQ(Items(combo), (std::vector<std::string>{"COM1", "COM3"}));
            EXPECT_EQ(combo.GetCurSel(), -1);
            EXPECT_EQ(combo.GetSelectedPort(), 0);
            combo.SetCurSel(1);  // the user's pick
            EXPECT_EQ(combo.GetSelectedPort(), 3);
        });
    }
}

TEST(CComboBoxCom, NoSerialPortMeansAnEmptyList) {
    CComboBoxCom combo(std::vector<std::string>{"CO", "COM0", "COM256", "XYZ"});
    WithPicker(combo, [&] {
        EXPECT_EQ(combo.FillPorts(1), 1);
        EXPECT_EQ(combo.GetCount(), 0);
        EXPECT_EQ(combo.GetSelectedPort(), -1);
    });
}

TEST(CComboBoxCom, WithoutTheRegistryListsAllPortsOnce) {
    CComboBoxCom combo(0);
    WithPicker(combo, [&] {
        ASSERT_EQ(combo.FillPorts(255), 1);
        ASSERT_EQ(combo.GetCount(), 255);
        EXPECT_EQ(combo.GetItemText(0), "COM1");
        EXPECT_EQ(combo.GetItemText(254), "COM255");
        EXPECT_EQ(combo.GetSelectedPort(), 255);
        // A second fill adds nothing and only selects.
        EXPECT_EQ(combo.FillPorts(7), 1);
        EXPECT_EQ(combo.GetCount(), 255);
        EXPECT_EQ(combo.GetSelectedPort(), 7);
    });
}

}  // namespace
}  // namespace mxt::test

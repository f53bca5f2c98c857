#include "controls/com_port_table.h"

#include <string>
#include <vector>

#include <gtest/gtest.h>

namespace mxt {
namespace {

ComPortTable FromData(const std::vector<std::string>& data) {
    ComPortTable table(false);
    for (const std::string& d : data) {
        table.MarkPresent(d);
    }
    return table;
}

TEST(ComPortTable, ListsPresentPortsInAscendingOrderWhateverTheDataOrder) {
    ComPortTable table = FromData({"COM10", "COM1", "COM3"});
    EXPECT_EQ(table.ListPresentPorts(), (std::vector<int>{1, 3, 10}));
    EXPECT_EQ(table.ItemCount(), 3);
    EXPECT_EQ(table.PortAt(0), 1);
    EXPECT_EQ(table.PortAt(1), 3);
    EXPECT_EQ(table.PortAt(2), 10);
    EXPECT_EQ(table.Entry(1), 0);
    EXPECT_EQ(table.Entry(3), 1);
    EXPECT_EQ(table.Entry(10), 2);
    EXPECT_EQ(table.Entry(2), -1);
}

TEST(ComPortTable, PortAtOutsideTheListIsMinusOne) {
    ComPortTable table = FromData({"COM4"});
    EXPECT_EQ(table.PortAt(0), -1);  // nothing listed yet
    table.ListPresentPorts();
    EXPECT_EQ(table.PortAt(-1), -1);  // nothing selected
    EXPECT_EQ(table.PortAt(0), 4);
    EXPECT_EQ(table.PortAt(1), -1);
    EXPECT_EQ(table.PortAt(255), -1);
}

struct DataCase {
    std::string data;
    int port;  // marked port, or 0 for none
};

TEST(ComPortTable, RegistryDataSkipsThreeCharactersAndReadsLikeAtoi) {
    const DataCase cases[] = {
        {"COM12", 12},
        {"XYZ7", 7},
        {"COM255", 255},
        {"COM 9", 9},
        {"COM+5", 5},
        {"COM3x", 3},
        {"COM0", 0},
        {"COM256", 0},
        {"COM-1", 0},
        {"COM", 0},  // nothing after the prefix: 0, no port
        {"CO", 0},   // shorter than three characters
        {"", 0},
        {"COMX", 0},
        {"COM99999999999999", 0},
        {"ＣＯＭ7", 7},  // three characters, not three bytes
        {std::string("CO\0"
                     "5",
                     4),
         0},  // the datum ends at NUL
    };
    for (const DataCase& c : cases) {
        ComPortTable table(false);
        EXPECT_EQ(table.MarkPresent(c.data), c.port != 0) << '"' << c.data << '"';
        const std::vector<int> expected =
            c.port != 0 ? std::vector<int>{c.port} : std::vector<int>{};
        EXPECT_EQ(table.ListPresentPorts(), expected) << '"' << c.data << '"';
    }
}

TEST(ComPortTable, WithoutRegistryEveryPortIsListed) {
    ComPortTable table(true);
    const std::vector<int> listed = table.ListPresentPorts();
    ASSERT_EQ(listed.size(), 255u);
    EXPECT_EQ(listed.front(), 1);
    EXPECT_EQ(listed.back(), 255);
    EXPECT_EQ(table.PortAt(254), 255);
    EXPECT_EQ(ComPortTable::ItemText(255), "COM255");
}

// Listing twice must not add the port at position 0 again (its entry is 0,
// like an unlisted port's) and so run past the end of the tables.
TEST(ComPortTable, ListingIsDoneOnce) {
    ComPortTable table(true);
    table.ListPresentPorts();
    EXPECT_TRUE(table.ListPresentPorts().empty());
    EXPECT_EQ(table.ItemCount(), 255);
    EXPECT_EQ(table.PortAt(0), 1);
    EXPECT_FALSE(table.MarkPresent("COM7"));

    // With a short list the first port's entry (position 0) looks unlisted too.
    ComPortTable few = FromData({"COM1", "COM3"});
    few.ListPresentPorts();
    EXPECT_TRUE(few.ListPresentPorts().empty());
    EXPECT_EQ(few.ItemCount(), 2);
    EXPECT_EQ(few.PortAt(2), -1);
}

struct SelectCase {
    int port;
    int index;
};

TEST(ComPortTable, SelectionRules) {
    ComPortTable table = FromData({"COM1", "COM3", "COM10"});
    table.ListPresentPorts();
    const SelectCase cases[] = {
        {1, 0}, {3, 1},  {10, 2},  {5, 0},    // absent: first item
        {0, 0}, {-1, 0}, {300, 0}, {256, 0},  // outside: as port 1
    };
    for (const SelectCase& c : cases) {
        EXPECT_EQ(table.IndexToSelect(c.port), c.index) << c.port;
    }

    ComPortTable withoutCom1 = FromData({"COM3", "COM10"});
    withoutCom1.ListPresentPorts();
    EXPECT_EQ(withoutCom1.IndexToSelect(0), 0);  // port 1 absent: first item
    EXPECT_EQ(withoutCom1.IndexToSelect(10), 1);
}

TEST(ComPortTable, ItemText) {
    EXPECT_EQ(ComPortTable::ItemText(1), "COM1");
    EXPECT_EQ(ComPortTable::ItemText(10), "COM10");
}

}  // namespace
}  // namespace mxt

// The table behind the COM port picker: which ports 1..255 are present, and
// the translation between list positions and port numbers once the present
// ports have been listed in ascending order.
//
// An entry of the port table is -1 (absent), 0 (present, not yet listed) or,
// after ListPresentPorts, the list position of the port's item. Every write
// is checked against the table bounds: no input can reach outside them.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace mxt {

class ComPortTable {
public:
    static constexpr int kMaxPort = 255;

    // allPresent: every port 1..255 counts as present (no registry);
    // otherwise none is until MarkPresent.
    explicit ComPortTable(bool allPresent);

    // Takes one registry datum naming a port ("COM3"): its first three
    // characters are skipped whatever they are, and the rest is read as atoi
    // does. Marks that port present and returns true; returns false, leaving
    // the table unchanged, for data shorter than three characters or a
    // number outside 1..255. Ignored once the ports have been listed.
    bool MarkPresent(std::string_view data);

    // Lists the present ports in ascending order, giving each the next list
    // position, and returns them in that order. Only the first call lists;
    // later calls return nothing and change nothing.
    std::vector<int> ListPresentPorts();

    // Port number of list item `index`; -1 outside the list (also for the
    // "nothing selected" index -1).
    int PortAt(int index) const;

    // The list position to select for `port`: ports outside 1..255 count as
    // port 1; an absent port gives the first item (0).
    int IndexToSelect(int port) const;

    int ItemCount() const { return m_itemCount; }
    bool Listed() const { return m_listed; }
    // The raw entry of a port (1..255): -1, 0 or its list position; -1 for
    // numbers outside 1..255.
    int32_t Entry(int port) const;

    // The item text of a port: "COM3".
    static std::string ItemText(int port);

private:
    std::array<int32_t, kMaxPort> m_portToIndex;
    std::array<int32_t, kMaxPort> m_indexToPort;
    int32_t m_itemCount = 0;
    bool m_listed = false;
};

}  // namespace mxt

/*
 * Keeps two arrays that mirror each other, port to list position and list position to port, with
 * port p stored at index p - 1. Use has two phases: MarkPresent records which ports exist, then
 * ListPresentPorts turns those marks into positions and closes the table to further marks. PortAt
 * and IndexToSelect translate between the two from then on.
 */
#include "controls/com_port_table.h"

#include "common/decimal.h"

namespace mxt {

namespace {

// Length in bytes of the first `count` UTF-8 characters of `text` (all of it
// when it holds fewer): a character is a lead byte and its continuation
// bytes.
size_t PrefixBytes(std::string_view text, int count, int* found) {
    size_t i = 0;
    int n = 0;
    while (i < text.size() && n < count) {
        // Steps over the first byte whatever it is, so a stray continuation byte cannot stall the
        // loop.
        ++i;
        while (i < text.size() && (static_cast<unsigned char>(text[i]) & 0xC0) == 0x80) {
            ++i;
        }
        ++n;
    }
    *found = n;
    return i;
}

}  // namespace

ComPortTable::ComPortTable(bool allPresent) {
    m_portToIndex.fill(allPresent ? 0 : -1);
    m_indexToPort.fill(0);
}

bool ComPortTable::MarkPresent(std::string_view data) {
    // Once positions are assigned, writing 0 would make the port point at the first list item.
    if (m_listed) {
        return false;
    }
    const size_t nul = data.find('\0');
    if (nul != std::string_view::npos) {
        data = data.substr(0, nul);
    }
    int skipped = 0;
    // Counts characters rather than bytes, so a prefix with multi-byte characters is not cut in
    // the middle.
    const size_t prefix = PrefixBytes(data, 3, &skipped);
    if (skipped < 3) {
        return false;
    }
    const int32_t port = ParseLeadingInt(data.substr(prefix));
    if (port < 1 || port > kMaxPort) {
        return false;
    }
    m_portToIndex[static_cast<size_t>(port - 1)] = 0;
    return true;
}

std::vector<int> ComPortTable::ListPresentPorts() {
    std::vector<int> listed;
    if (m_listed) {
        return listed;
    }
    m_listed = true;
    for (int port = 1; port <= kMaxPort; ++port) {
        int32_t& entry = m_portToIndex[static_cast<size_t>(port - 1)];
        // With ports 3 and 7 present, port 3 gets position 0 and port 7 position 1, while
        // m_indexToPort starts 3, 7.
        if (entry == 0 && m_itemCount < kMaxPort) {
            m_indexToPort[static_cast<size_t>(m_itemCount)] = port;
            entry = m_itemCount;
            ++m_itemCount;
            listed.push_back(port);
        }
    }
    return listed;
}

int ComPortTable::PortAt(int index) const {
    if (index < 0 || index >= m_itemCount) {
        return -1;
    }
    return m_indexToPort[static_cast<size_t>(index)];
}

int ComPortTable::IndexToSelect(int port) const {
    if (port < 1 || port > kMaxPort) {
        port = 1;
    }
    const int32_t entry = m_portToIndex[static_cast<size_t>(port - 1)];
    return entry == -1 ? 0 : entry;
}

int32_t ComPortTable::Entry(int port) const {
    if (port < 1 || port > kMaxPort) {
        return -1;
    }
    return m_portToIndex[static_cast<size_t>(port - 1)];
}

std::string ComPortTable::ItemText(int port) {
    return "COM" + std::to_string(port);
}

}  // namespace mxt

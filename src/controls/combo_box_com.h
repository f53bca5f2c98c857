// CComboBoxCom: the COM port picker (a drop-down list without sorting). It
// lists the serial ports Windows reports as present, "COM1", "COM3" ... in
// ascending order, and translates between list positions and port numbers,
// so the rest of the program deals only in port numbers.
#pragma once

#include <windows.h>

#include <string>
#include <vector>

#include "controls/com_port_table.h"
#include "ui/window.h"

namespace mxt {

class CComboBoxCom : public ComboBox {
public:
    // useRegistry 0: every port 1..255 counts as present. Otherwise the
    // ports named under HKLM\HARDWARE\DEVICEMAP\SERIALCOMM (none when the
    // key cannot be opened).
    explicit CComboBoxCom(int useRegistry);
    // The ports named by these registry data ("COM3"), as if read from the key.
    explicit CComboBoxCom(const std::vector<std::string>& registryData);

    // Adds the items and selects as SelectPort(initialPort) does: 1. With
    // initialPort outside 1..255 (settings that name no port): 0, the items
    // are there but none is selected, so that the user picks one. The items
    // are added once; a later call only selects.
    int FillPorts(int initialPort);
    // Port number of the selected item; 0 when ports are listed but none is
    // selected, -1 when none is listed.
    int GetSelectedPort() const;
    // Selects the port's item; ports outside 1..255 count as port 1, an
    // absent port selects the first item. An empty list stays unselected.
    void SelectPort(int port) const;

    const ComPortTable& Table() const { return m_table; }

private:
    ComPortTable m_table;
};

// The data of every value under a key, in enumeration order, as UTF-8. The
// enumeration ends at the first value whose name (256 characters or more)
// or data (more than 255 characters) does not fit, or at any other error.
std::vector<std::string> ReadSerialCommData(HKEY root, const wchar_t* subkey);

}  // namespace mxt

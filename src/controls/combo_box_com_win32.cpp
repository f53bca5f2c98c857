/*
 * Marks the present ports in the table, from the registry or from a given list, then copies them
 * into the combo box. FillPorts appends the items in the order ListPresentPorts returns them, so a
 * position in the box equals a position in the table. GetSelectedPort and SelectPort depend on
 * that match, which would break if the box sorted its items or received others.
 */
#include "controls/combo_box_com.h"

#include "common/scoped_win32.h"
#include "common/utf.h"

namespace mxt {

namespace {

constexpr DWORD kNameChars = 256;
constexpr DWORD kDataChars = 256;

}  // namespace

std::vector<std::string> ReadSerialCommData(HKEY root, const wchar_t* subkey) {
    std::vector<std::string> data;
    UniqueKey key;
    if (RegOpenKeyExW(root, subkey, 0, KEY_READ, key.Receive()) != ERROR_SUCCESS) {
        return data;
    }
    for (DWORD index = 0;; ++index) {
        wchar_t name[kNameChars];
        wchar_t value[kDataChars + 1] = {};
        DWORD nameChars = kNameChars;  // both sizes given afresh for every value
        DWORD dataBytes = kDataChars * sizeof(wchar_t);
        DWORD type = 0;
        // Running out of values also ends the loop here, as the ordinary way out.
        if (RegEnumValueW(key.Get(), index, name, &nameChars, nullptr, &type,
                          reinterpret_cast<BYTE*>(value), &dataBytes) != ERROR_SUCCESS) {
            break;
        }
        // The length comes from the byte count because registry data need not be terminated; the
        // cut below drops a terminator that was counted.
        std::wstring_view text(value, dataBytes / sizeof(wchar_t));
        const size_t nul = text.find(L'\0');
        if (nul != std::wstring_view::npos) {
            text = text.substr(0, nul);
        }
        data.push_back(Narrow(text));
    }
    return data;
}

CComboBoxCom::CComboBoxCom(int useRegistry) : m_table(useRegistry == 0) {
    if (useRegistry != 0) {
        for (const std::string& datum :
             ReadSerialCommData(HKEY_LOCAL_MACHINE, L"HARDWARE\\DEVICEMAP\\SERIALCOMM")) {
            m_table.MarkPresent(datum);
        }
    }
}

CComboBoxCom::CComboBoxCom(const std::vector<std::string>& registryData) : m_table(false) {
    for (const std::string& datum : registryData) {
        m_table.MarkPresent(datum);
    }
}

int CComboBoxCom::FillPorts(int initialPort) {
    // On a second call the table returns no ports, so no item is added twice.
    for (int port : m_table.ListPresentPorts()) {
        AddString(ComPortTable::ItemText(port));
    }
    if (initialPort < 1 || initialPort > ComPortTable::kMaxPort) {
        SetCurSel(-1);
        return 0;
    }
    SelectPort(initialPort);
    return 1;
}

int CComboBoxCom::GetSelectedPort() const {
    // CB_ERR (-1) when nothing is selected.
    const int index = GetCurSel();
    if (index < 0) {
        return m_table.ItemCount() > 0 ? 0 : -1;
    }
    return m_table.PortAt(index);
}

void CComboBoxCom::SelectPort(int port) const {
    // For an empty list the table answers 0, an index the box does not have, so nothing becomes
    // selected.
    SetCurSel(m_table.IndexToSelect(port));
}

}  // namespace mxt

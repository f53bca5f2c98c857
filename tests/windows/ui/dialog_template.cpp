/*
 * Walks the bytes of an extended dialog resource from front to back and copies them into a
 * DialogTemplate. Reader holds one cursor and one sticky ok flag: a read past the end gives zero
 * and clears the flag for good, so LoadDialogTemplate can read long runs of fields and check once
 * at the end. The order of the reads is the layout itself, so even unwanted fields must be
 * consumed or every later one shifts. The result is empty when the resource is not found, is not
 * extended or ends too early.
 */
#include "dialog_template.h"

#include <cstring>

namespace mxt::test {

namespace {

class Reader {
public:
    Reader(const unsigned char* data, size_t size) : m_data(data), m_size(size) {}

    bool ok() const { return m_ok; }

    template <class T>
    T Get() {
        T value{};
        if (m_pos + sizeof(T) > m_size) {
            m_ok = false;
            return value;
        }
        // Copied bytewise, as a DWORD in the stream need not lie on an address that suits its
        // type.
        std::memcpy(&value, m_data + m_pos, sizeof(T));
        m_pos += sizeof(T);
        return value;
    }

    std::wstring String() {
        std::wstring s;
        for (;;) {
            const auto c = Get<wchar_t>();
            if (!m_ok || c == L'\0') {
                return s;
            }
            s.push_back(c);
        }
    }

    // sz_Or_Ord: empty, 0xFFFF + ordinal, or a string.
    std::wstring StringOrOrdinal(bool isClass) {
        const auto first = Get<WORD>();
        if (first == 0) {
            return {};
        }
        if (first == 0xFFFF) {
            const auto ordinal = Get<WORD>();
            if (isClass) {
                switch (ordinal) {
                    case 0x80:
                        return L"Button";
                    case 0x81:
                        return L"Edit";
                    case 0x82:
                        return L"Static";
                    case 0x83:
                        return L"ListBox";
                    case 0x84:
                        return L"ScrollBar";
                    case 0x85:
                        return L"ComboBox";
                    default:
                        break;
                }
            }
            return L"#" + std::to_wstring(ordinal);
        }
        // The word just read was the first character of a string, so the cursor goes back and
        // String reads it again.
        m_pos -= sizeof(WORD);
        return String();
    }

    // Rounds up to a multiple of four, counted from the start of the resource: 37 becomes 40, and
    // 40 stays.
    void AlignDword() { m_pos = (m_pos + 3) & ~static_cast<size_t>(3); }
    void Skip(size_t n) {
        m_pos += n;
        if (m_pos > m_size) {
            m_ok = false;
        }
    }

private:
    const unsigned char* m_data;
    size_t m_size;
    size_t m_pos = 0;
    bool m_ok = true;
};

}  // namespace

std::optional<DialogTemplate> LoadDialogTemplate(int id) {
    HMODULE module = GetModuleHandleW(nullptr);
    HRSRC found = FindResourceW(module, MAKEINTRESOURCEW(id), RT_DIALOG);
    if (found == nullptr) {
        return std::nullopt;
    }
    const auto* data = static_cast<const unsigned char*>(LockResource(LoadResource(module, found)));
    Reader r(data, SizeofResource(module, found));
    DialogTemplate t;
    const auto version = r.Get<WORD>();
    const auto signature = r.Get<WORD>();
    if (version != 1 || signature != 0xFFFF) {
        return std::nullopt;  // only the extended form is expected
    }
    r.Get<DWORD>();  // help id
    t.exStyle = r.Get<DWORD>();
    t.style = r.Get<DWORD>();
    const auto count = r.Get<WORD>();
    t.x = r.Get<short>();
    t.y = r.Get<short>();
    t.cx = r.Get<short>();
    t.cy = r.Get<short>();
    r.StringOrOrdinal(false);  // menu
    r.StringOrOrdinal(false);  // class
    t.caption = r.String();
    if (t.style & (DS_SETFONT | DS_SHELLFONT)) {
        t.pointSize = r.Get<WORD>();
        r.Get<WORD>();  // weight
        r.Get<BYTE>();  // italic
        r.Get<BYTE>();  // charset
        t.typeface = r.String();
    }
    // Items start on DWORD boundaries. The ok test ends the loop early when the data runs out
    // before count items are read.
    for (WORD i = 0; i < count && r.ok(); ++i) {
        r.AlignDword();
        TemplateItem item;
        r.Get<DWORD>();  // help id
        item.exStyle = r.Get<DWORD>();
        item.style = r.Get<DWORD>();
        item.x = r.Get<short>();
        item.y = r.Get<short>();
        item.cx = r.Get<short>();
        item.cy = r.Get<short>();
        item.id = r.Get<DWORD>();
        item.windowClass = r.StringOrOrdinal(true);
        item.title = r.StringOrOrdinal(false);
        // The item ends with a byte count and that many bytes; they are stepped over so that the
        // next item is found.
        r.Skip(r.Get<WORD>());  // creation data
        t.items.push_back(item);
    }
    if (!r.ok()) {
        return std::nullopt;
    }
    return t;
}

}  // namespace mxt::test

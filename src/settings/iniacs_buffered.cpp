/*
 * Edits an INI file as a list of lines in memory. The first Write loads them, and FindKey tells it
 * which line to replace or where to insert a new one. Edits reach the file only through
 * SaveBuffer, which Drop calls before it forgets the lines.
 */
#include "settings/iniacs_buffered.h"

#include <new>
#include <string_view>
#include <utility>

namespace mxt {
namespace {

bool HasLineBreakOrNul(const std::string& s) {
    // The explicit length makes the NUL part of the set; built from the literal alone, the view
    // would end before it.
    constexpr std::string_view kBreaks("\r\n\0", 3);
    return s.find_first_of(kBreaks) != s.npos;
}

// Buffered mode's lines: LF ends a line and a CR right before it belongs to
// the end; a last line without an end is a line too.
std::vector<std::string> SplitLines(const std::string& raw) {
    std::vector<std::string> lines;
    size_t pos = 0;
    while (pos < raw.size()) {
        const size_t lf = raw.find('\n', pos);
        if (lf == std::string::npos) {
            lines.emplace_back(raw, pos);
            break;
        }
        // The test lf > pos keeps the look back inside the current line, and off the front of the
        // text when it starts with LF. "a\r\nb" gives "a" and "b"; "a\n\n" gives "a" and an empty
        // line.
        const size_t end = (lf > pos && raw[lf - 1] == '\r') ? lf - 1 : lf;
        lines.emplace_back(raw, pos, end - pos);
        pos = lf + 1;
    }
    return lines;
}

std::string JoinLines(const std::vector<std::string>& lines) {
    size_t total = 0;
    for (const std::string& line : lines) {
        total += line.size() + 2;
    }
    std::string out;
    out.reserve(total);
    for (const std::string& line : lines) {
        out.append(line).append("\r\n");
    }
    return out;
}

bool BeginsWith(const std::string& line, const std::string& pattern) {
    return line.size() >= pattern.size() && line.compare(0, pattern.size(), pattern) == 0;
}

}  // namespace

int IniBufferedLines::Write(const std::string& section, const std::string& key,
                            const std::string& text) {
    // A line break would split the line and change the file's structure.
    if (key.empty() || HasLineBreakOrNul(section) || HasLineBreakOrNul(key) ||
        HasLineBreakOrNul(text)) {
        return 0;
    }
    try {
        if (m_loaded == 0) {
            if (LoadBuffer() == 0) {
                return 0;
            }
            m_loaded = 1;
        }
        std::string line = key + "=" + text;
        int index = -1;
        int found = 0;
        // With lines "[A]", "x=1", "[B]", writing y in section A gets index 2 and found 0, so the
        // new line goes in before "[B]". An index equal to the line count is the end iterator, and
        // the insert then appends.
        if (FindKey(section, key, index, found) != 0) {
            const auto at = m_lines.begin() + index;
            if (found != 0) {
                *at = std::move(line);
            } else {
                m_lines.insert(at, std::move(line));
            }
            return 1;
        }
        std::string header = "[" + section + "]";
        m_lines.reserve(m_lines.size() + 2);  // both lines go in, or neither
        m_lines.push_back(std::move(header));
        m_lines.push_back(std::move(line));
        return 1;
    } catch (const std::bad_alloc&) {
        return 0;
    }
}

// One pass in two stages: `pattern` is the header until a line begins with it, then the key. The
// search ends at the next header, so a key of the same name in a later section is not taken.
int IniBufferedLines::FindKey(const std::string& section, const std::string& key, int& index,
                              int& found) const {
    index = -1;
    found = 0;
    int result = 0;
    std::string pattern = "[" + section + "]";
    for (size_t i = 0; i < m_lines.size(); ++i) {
        const std::string& line = m_lines[i];
        if (result == 0) {
            if (BeginsWith(line, pattern)) {
                result = 1;
                pattern = key;  // the header line itself is not tested against the key
            }
            continue;
        }
        if (BeginsWith(line, pattern)) {
            index = static_cast<int>(i);
            found = 1;
            break;
        }
        if (!line.empty() && line[0] == '[') {
            index = static_cast<int>(i);
            break;
        }
    }
    if (result != 0 && index == -1) {
        // The section runs to the end of the file, so a new key belongs after the last line.
        index = static_cast<int>(m_lines.size());
    }
    return result;
}

int IniBufferedLines::LoadBuffer() {
    try {
        std::string raw;
        if (!m_storage->ReadOrCreate(m_path, raw)) {
            return 0;
        }
        // Split into a local list and swapped in last, so a failed allocation leaves the earlier
        // lines as they were.
        std::vector<std::string> lines = SplitLines(raw);
        m_lines.swap(lines);
        return 1;
    } catch (const std::bad_alloc&) {
        return 0;
    }
}

void IniBufferedLines::SaveBuffer() {
    try {
        m_storage->Replace(m_path, JoinLines(m_lines));
    } catch (const std::bad_alloc&) {
        // Lost without a message, like any other failed write-back.
    }
}

void IniBufferedLines::Drop() {
    SaveBuffer();
    // Swapping with a temporary gives the memory back; clear() would keep the capacity.
    std::vector<std::string>().swap(m_lines);
    m_loaded = 0;
}

}  // namespace mxt

#include "settings/profile_text.h"

#include <cstddef>
#include <cstring>

namespace mxt {
namespace {

constexpr std::string_view kLineEnd = "\r\n";

// CR and LF are not blanks here because they end lines. NUL is not one either, so a line holding
// only a NUL counts as non-blank.
bool IsBlank(char c) {
    return c == ' ' || c == '\t' || c == '\v' || c == '\f';
}

std::string_view Trim(std::string_view s) {
    size_t b = 0;
    size_t e = s.size();
    while (b < e && IsBlank(s[b])) {
        ++b;
    }
    while (e > b && IsBlank(s[e - 1])) {
        --e;
    }
    return s.substr(b, e - b);
}

// Bytes outside A..Z pass unchanged, so UTF-8 letters beyond ASCII match only byte for byte.
// Length never changes, which lets EqualsNoCase compare sizes first.
char LowerAscii(char c) {
    return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c;
}

bool EqualsNoCase(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) {
        return false;
    }
    for (size_t i = 0; i < a.size(); ++i) {
        if (LowerAscii(a[i]) != LowerAscii(b[i])) {
            return false;
        }
    }
    return true;
}

}  // namespace

bool ProfileNamesEqual(std::string_view a, std::string_view b) {
    return EqualsNoCase(a, b);
}

namespace {

bool HasLineBreakOrNul(std::string_view s) {
    for (char c : s) {
        if (c == '\r' || c == '\n' || c == '\0') {
            return true;
        }
    }
    return false;
}

bool EndsWithLineEnd(std::string_view s) {
    return !s.empty() && (s.back() == '\n' || s.back() == '\r');
}

// One line of the text: [begin, end) is its content, `next` where the
// following line starts (after CR LF, LF or a lone CR).
struct LineSpan {
    size_t begin = 0;
    size_t end = 0;
    size_t next = 0;
};

// Walks the lines of [from, to): short lines byte by byte, long ones with
// memchr. The next LF is remembered, so a text of long lines ended by lone
// CRs is still walked in one linear pass.
class LineScanner {
public:
    LineScanner(std::string_view text, size_t from, size_t to)
        : m_text(text), m_pos(from), m_to(to < text.size() ? to : text.size()) {}

    // A final line without an end has next equal to end. Text that finishes with a line end yields
    // no extra empty line after it, and an empty range yields none at all.
    bool Next(LineSpan& line) {
        if (m_pos >= m_to) {
            return false;
        }
        const char* base = m_text.data();
        size_t end = m_pos;
        const size_t shortEnd = m_to - m_pos > kShortLine ? m_pos + kShortLine : m_to;
        while (end < shortEnd && base[end] != '\n' && base[end] != '\r') {
            ++end;
        }
        // Reached only when the first 64 bytes held no line end and more text follows.
        if (end == shortEnd && end < m_to) {
            // Searches for LF again only once the remembered one lies behind the scan. m_to stands
            // for "no LF left", so that search is not repeated for each line either.
            if (m_nextLf == kUnknown || m_nextLf < end) {
                const void* lf = std::memchr(base + end, '\n', m_to - end);
                m_nextLf = lf ? static_cast<size_t>(static_cast<const char*>(lf) - base) : m_to;
            }
            // Looking for CR only up to the next LF keeps the search within this line; when there
            // is none, the LF ends it.
            const void* cr = std::memchr(base + end, '\r', m_nextLf - end);
            end = cr ? static_cast<size_t>(static_cast<const char*>(cr) - base) : m_nextLf;
        }
        size_t next = end;
        if (end < m_to) {
            next = end + 1;
            // Takes CR LF as one line end; without this, each such line would be followed by an
            // empty one.
            if (base[end] == '\r' && next < m_to && base[next] == '\n') {
                ++next;
            }
        }
        line.begin = m_pos;
        line.end = end;
        line.next = next;
        m_pos = next;
        return true;
    }

private:
    static constexpr size_t kShortLine = 64;
    static constexpr size_t kUnknown = static_cast<size_t>(-1);
    std::string_view m_text;
    size_t m_pos;
    size_t m_to;
    size_t m_nextLf = kUnknown;
};

enum class LineKind { kOther, kHeader, kKey };

struct ParsedLine {
    LineKind kind = LineKind::kOther;
    bool named = false;      // header: it has a closing "]"
    std::string_view name;   // header name or key, trimmed
    std::string_view value;  // key line: the value, trimmed and unquoted
};

// The name and value returned are views into text, not copies.
ParsedLine ParseLine(std::string_view text, const LineSpan& span) {
    const std::string_view line = text.substr(span.begin, span.end - span.begin);
    ParsedLine parsed;
    size_t i = 0;
    while (i < line.size() && IsBlank(line[i])) {
        ++i;
    }
    if (i == line.size() || line[i] == ';') {
        return parsed;
    }
    if (line[i] == '[') {
        parsed.kind = LineKind::kHeader;
        const size_t close = line.find(']', i + 1);
        if (close != line.npos) {
            parsed.named = true;
            parsed.name = Trim(line.substr(i + 1, close - i - 1));
        }
        return parsed;
    }
    // Only the first "=" splits, so "a=b=c" is key "a" with value "b=c".
    const size_t eq = line.find('=', i);
    if (eq == line.npos) {
        return parsed;
    }
    const std::string_view key = Trim(line.substr(i, eq - i));
    if (key.empty()) {
        return parsed;
    }
    std::string_view value = Trim(line.substr(eq + 1));
    // The size test keeps a single quote character from serving as both opening and closing quote.
    // Trimming has already happened, so blanks inside the quotes survive: a value written as " a "
    // in quotes keeps both spaces.
    if (value.size() >= 2 && (value.front() == '"' || value.front() == '\'') &&
        value.back() == value.front()) {
        value = value.substr(1, value.size() - 2);
    }
    parsed.kind = LineKind::kKey;
    parsed.name = key;
    parsed.value = value;
    return parsed;
}

bool IsSectionHeader(const ParsedLine& p, std::string_view section) {
    // An unclosed "[" line has an empty name too; testing named keeps it from matching an empty
    // section name.
    return p.kind == LineKind::kHeader && p.named && EqualsNoCase(p.name, section);
}

// The cheap test of the section search: is the first non-blank byte "["?
bool LooksLikeHeader(std::string_view text, const LineSpan& span) {
    size_t i = span.begin;
    while (i < span.end && IsBlank(text[i])) {
        ++i;
    }
    return i < span.end && text[i] == '[';
}

bool IsNonBlank(std::string_view text, const LineSpan& span) {
    for (size_t i = span.begin; i < span.end; ++i) {
        if (!IsBlank(text[i])) {
            return true;
        }
    }
    return false;
}

}  // namespace

ProfileSection LocateProfileSection(std::string_view text, std::string_view section) {
    section = Trim(section);
    ProfileSection where;
    LineScanner lines(text, 0, text.size());
    LineSpan span;
    while (lines.Next(span)) {
        if (!LooksLikeHeader(text, span)) {
            continue;
        }
        // Tested before the name, so whichever header comes next ends the section, even an
        // unclosed one or one repeating the same name.
        if (where.found) {
            where.end = span.begin;  // only the first header of a section counts
            return where;
        }
        if (IsSectionHeader(ParseLine(text, span), section)) {
            where.found = true;
            where.bodyBegin = span.next;
        }
    }
    where.end = text.size();
    // Reached when the section runs to the end of the text or was not found; in the latter case
    // found stays false and the offsets mean nothing.
    return where;
}

std::optional<std::string_view> FindProfileValueIn(std::string_view text,
                                                   const ProfileSection& where,
                                                   std::string_view key) {
    if (!where.found) {
        return std::nullopt;
    }
    key = Trim(key);
    // Bounded by the section, so a key of the same name under another header cannot match.
    LineScanner lines(text, where.bodyBegin, where.end);
    LineSpan span;
    while (lines.Next(span)) {
        const ParsedLine p = ParseLine(text, span);
        if (p.kind == LineKind::kKey && EqualsNoCase(p.name, key)) {
            return p.value;
        }
    }
    return std::nullopt;
}

std::optional<std::string_view> FindProfileValue(std::string_view text, std::string_view section,
                                                 std::string_view key) {
    return FindProfileValueIn(text, LocateProfileSection(text, section), key);
}

std::string NormalizeLineEnds(std::string_view raw) {
    std::string out;
    // A guess that leaves room for added CRs; text of many short LF lines may outgrow it, and the
    // string then reallocates.
    out.reserve(raw.size() + raw.size() / 16 + kLineEnd.size());
    LineScanner lines(raw, 0, raw.size());
    LineSpan span;
    while (lines.Next(span)) {
        out.append(raw.substr(span.begin, span.end - span.begin));
        out.append(kLineEnd);
    }
    return out;
}

// An empty name passes: it is written as "[]", which reads back as a named header with an empty
// name.
bool IsStorableSection(std::string_view section) {
    return !HasLineBreakOrNul(section) && section.find(']') == section.npos;
}

bool IsStorableKey(std::string_view key) {
    key = Trim(key);
    // A leading "[" or ";" would make ParseLine take the written line for a header or a comment,
    // and "=" would cut the key short.
    return !key.empty() && !HasLineBreakOrNul(key) && key.find('=') == key.npos &&
           key.front() != '[' && key.front() != ';';
}

bool SetProfileValueIn(std::string& text, ProfileSection& where, std::string_view section,
                       std::string_view key, std::string_view value) {
    // All checks come before the first change, which is what leaves both text and where untouched
    // on failure.
    if (!IsStorableSection(section) || !IsStorableKey(key) || HasLineBreakOrNul(value)) {
        return false;
    }
    section = Trim(section);
    key = Trim(key);
    std::string keyLine;
    keyLine.reserve(key.size() + 1 + value.size() + kLineEnd.size());
    // The line is a copy made before text is edited, so the value may itself be a view into text.
    keyLine.append(key).append("=").append(value);

    if (!where.found) {
        std::string block;
        block.reserve(section.size() + 4 + keyLine.size() + 2 * kLineEnd.size());
        if (!text.empty() && !EndsWithLineEnd(text)) {
            block.append(kLineEnd);
        }
        block.append("[").append(section).append("]").append(kLineEnd);
        // Taken before the key line joins the block, so it points just past the header. With 10
        // bytes of text ending in CR LF and section "Setting", the header takes 11 bytes and the
        // body begins at 21.
        const size_t bodyBegin = text.size() + block.size();
        block.append(keyLine).append(kLineEnd);
        text.append(block);
        where.found = true;
        where.bodyBegin = bodyBegin;
        where.end = text.size();
        return true;
    }

    size_t insertAt = where.bodyBegin;  // after the section's last non-blank line
    LineScanner lines(text, where.bodyBegin, where.end);
    LineSpan span;
    while (lines.Next(span)) {
        const ParsedLine p = ParseLine(text, span);
        if (p.kind == LineKind::kKey && EqualsNoCase(p.name, key)) {
            // Only the content is replaced and the line end stays. The scanner's view may dangle
            // after this, hence the immediate return. Going from "Com=1" to "Com=12" moves the
            // section's end by one byte.
            text.replace(span.begin, span.end - span.begin, keyLine);
            where.end = where.end + keyLine.size() - (span.end - span.begin);
            return true;
        }
        if (IsNonBlank(text, span)) {
            insertAt = span.next;
        }
    }
    keyLine.append(kLineEnd);
    // Only the last line of the whole text can lack an end. Adding B=2 to "[S]", CR LF, "A=1"
    // therefore inserts CR LF first, or the result would be "A=1B=2".
    if (insertAt == text.size() && !EndsWithLineEnd(text)) {
        keyLine.insert(0, kLineEnd);  // the section's last line had no end
    }
    text.insert(insertAt, keyLine);
    where.end += keyLine.size();
    return true;
}

bool SetProfileValue(std::string& text, std::string_view section, std::string_view key,
                     std::string_view value) {
    ProfileSection where = LocateProfileSection(text, section);
    return SetProfileValueIn(text, where, section, key, value);
}

}  // namespace mxt

#include "settings/profile_text.h"

#include <cstddef>

namespace mxt {
namespace {

constexpr std::string_view kUtf8Bom = "\xEF\xBB\xBF";
constexpr std::string_view kLineEnd = "\r\n";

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

bool NextLine(std::string_view text, size_t pos, LineSpan& line) {
    const size_t n = text.size();
    if (pos >= n) {
        return false;
    }
    size_t i = pos;
    while (i < n && text[i] != '\n' && text[i] != '\r') {
        ++i;
    }
    line.begin = pos;
    line.end = i;
    if (i < n && text[i] == '\r') {
        ++i;
        if (i < n && text[i] == '\n') {
            ++i;
        }
    } else if (i < n) {
        ++i;
    }
    line.next = i;
    return true;
}

enum class LineKind { kOther, kHeader, kKey };

struct ParsedLine {
    LineKind kind = LineKind::kOther;
    bool named = false;      // header: it has a closing "]"
    std::string_view name;   // header name or key, trimmed
    std::string_view value;  // key line: the value, trimmed and unquoted
};

ParsedLine ParseLine(std::string_view text, const LineSpan& span) {
    std::string_view line = text.substr(span.begin, span.end - span.begin);
    if (span.begin == 0 && line.substr(0, kUtf8Bom.size()) == kUtf8Bom) {
        line.remove_prefix(kUtf8Bom.size());
    }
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
    const size_t eq = line.find('=', i);
    if (eq == line.npos) {
        return parsed;
    }
    const std::string_view key = Trim(line.substr(i, eq - i));
    if (key.empty()) {
        return parsed;
    }
    std::string_view value = Trim(line.substr(eq + 1));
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
    return p.kind == LineKind::kHeader && p.named && EqualsNoCase(p.name, section);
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

int32_t ParseProfileInt(std::string_view value) {
    const std::string_view v = Trim(value);
    if (v.empty()) {
        return -1;
    }
    size_t i = 0;
    bool negative = false;
    if (v[0] == '+' || v[0] == '-') {
        negative = v[0] == '-';
        i = 1;
    }
    // The magnitude is kept below 2^31 + 1, so it never overflows however many
    // digits follow; anything beyond the 32-bit range is remembered instead.
    constexpr int64_t kLimit = int64_t{1} << 31;
    int64_t magnitude = 0;
    bool digits = false;
    bool tooBig = false;
    for (; i < v.size() && v[i] >= '0' && v[i] <= '9'; ++i) {
        digits = true;
        if (!tooBig) {
            magnitude = magnitude * 10 + (v[i] - '0');
            tooBig = magnitude > kLimit;
        }
    }
    if (!digits) {
        return 0;
    }
    if (tooBig || (!negative && magnitude == kLimit)) {
        return -1;
    }
    return static_cast<int32_t>(negative ? -magnitude : magnitude);
}

std::optional<std::string_view> FindProfileValue(std::string_view text, std::string_view section,
                                                 std::string_view key) {
    section = Trim(section);
    key = Trim(key);
    bool inSection = false;
    LineSpan span;
    for (size_t pos = 0; NextLine(text, pos, span); pos = span.next) {
        const ParsedLine p = ParseLine(text, span);
        if (p.kind == LineKind::kHeader) {
            if (inSection) {
                return std::nullopt;  // only the first header of a section counts
            }
            inSection = IsSectionHeader(p, section);
        } else if (inSection && p.kind == LineKind::kKey && EqualsNoCase(p.name, key)) {
            return p.value;
        }
    }
    return std::nullopt;
}

std::string NormalizeLineEnds(std::string_view raw) {
    std::string out;
    out.reserve(raw.size() + raw.size() / 16 + kLineEnd.size());
    LineSpan span;
    for (size_t pos = 0; NextLine(raw, pos, span); pos = span.next) {
        out.append(raw.substr(span.begin, span.end - span.begin));
        out.append(kLineEnd);
    }
    return out;
}

bool IsStorableSection(std::string_view section) {
    return !HasLineBreakOrNul(section) && section.find(']') == section.npos;
}

bool IsStorableKey(std::string_view key) {
    key = Trim(key);
    return !key.empty() && !HasLineBreakOrNul(key) && key.find('=') == key.npos &&
           key.front() != '[' && key.front() != ';';
}

bool SetProfileValue(std::string& text, std::string_view section, std::string_view key,
                     std::string_view value) {
    if (!IsStorableSection(section) || !IsStorableKey(key) || HasLineBreakOrNul(value)) {
        return false;
    }
    section = Trim(section);
    key = Trim(key);
    std::string keyLine;
    keyLine.reserve(key.size() + 1 + value.size());
    keyLine.append(key).append("=").append(value);

    bool inSection = false;
    size_t insertAt = 0;  // after the section's last non-blank line
    LineSpan span;
    for (size_t pos = 0; NextLine(text, pos, span); pos = span.next) {
        const ParsedLine p = ParseLine(text, span);
        if (p.kind == LineKind::kHeader) {
            if (inSection) {
                break;
            }
            if (IsSectionHeader(p, section)) {
                inSection = true;
                insertAt = span.next;
            }
            continue;
        }
        if (!inSection) {
            continue;
        }
        if (p.kind == LineKind::kKey && EqualsNoCase(p.name, key)) {
            text.replace(span.begin, span.end - span.begin, keyLine);
            return true;
        }
        if (IsNonBlank(text, span)) {
            insertAt = span.next;
        }
    }
    keyLine.append(kLineEnd);
    if (inSection) {
        if (insertAt == text.size() && !EndsWithLineEnd(text)) {
            keyLine.insert(0, kLineEnd);  // the section's last line had no end
        }
        text.insert(insertAt, keyLine);
        return true;
    }
    std::string block;
    block.reserve(section.size() + 6 + keyLine.size());
    if (!text.empty() && !EndsWithLineEnd(text)) {
        block.append(kLineEnd);
    }
    block.append("[").append(section).append("]").append(kLineEnd).append(keyLine);
    text.append(block);
    return true;
}

}  // namespace mxt

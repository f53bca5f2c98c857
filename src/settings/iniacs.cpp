#include "settings/iniacs.h"

#include <new>
#include <utility>

#include "common/tick_clock.h"
#include "settings/profile_text.h"

namespace mxt {
namespace {

bool HasLineBreakOrNul(const std::string& s) {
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

// Between two tries at a file another program holds.
constexpr uint32_t kBusyPauseMs = 50;

bool IsBusy(StoredRead r) {
    return r == StoredRead::kBusy;
}
bool IsBusy(StoreResult r) {
    return r == StoreResult::kBusy;
}

template <typename Attempt>
auto TryWhileBusy(int32_t budgetMs, Attempt attempt) {
    const uint32_t start = TickCount();
    for (;;) {
        const auto result = attempt();
        if (!IsBusy(result) || TicksSince(start, TickCount()) >= budgetMs) {
            return result;
        }
        PauseMs(kBusyPauseMs);
    }
}

}  // namespace

iniacs::iniacs() : m_storage(&FileSettingsStorage()) {}

iniacs::iniacs(SettingsStorage& storage) : m_storage(&storage) {}

iniacs::~iniacs() {
    EndBatch();
    if (m_loaded != 0) {
        SaveBuffer();
    }
}

void iniacs::SetFile(const std::string& path, int mode) {
    EndBatch();
    if (m_loaded != 0 && (path != m_path || (mode != 0) != (m_buffered != 0))) {
        DropLoadedLines();
    }
    m_path = path;
    m_buffered = mode;
}

void iniacs::DropLoadedLines() {
    SaveBuffer();
    std::vector<std::string>().swap(m_lines);
    m_loaded = 0;
}

int32_t iniacs::ReadInt(const std::string& section, const std::string& key) {
    try {
        std::optional<std::string_view> value;  // points into m_copy or text
        std::string text;
        if (m_batch == Batch::kOpen || m_batch == Batch::kLoaded) {
            if (LoadBatch()) {
                value = FindProfileValueIn(m_copy, BatchSection(section), key);
            }
        } else {
            ProfileEncoding encoding;
            if (ReadText(text, encoding) == StoredRead::kRead) {
                value = FindProfileValue(text, section, key);
            }
        }
        return value ? ParseProfileInt(*value) : -1;
    } catch (const std::bad_alloc&) {
        return -1;
    }
}

int iniacs::WriteInt(const std::string& section, const std::string& key, int32_t value) {
    const std::string text = std::to_string(value);
    if (m_buffered != 0) {
        return WriteBuffered(section, key, text);
    }
    return WriteDirect(section, key, text);
}

StoredRead iniacs::ReadText(std::string& text, ProfileEncoding& encoding) {
    std::string raw;
    const StoredRead read =
        TryWhileBusy(m_busyRetryMs, [&] { return m_storage->Read(m_path, raw); });
    if (read == StoredRead::kRead) {
        encoding = DetectProfileEncoding(raw);
        text =
            encoding == ProfileEncoding::kBytes ? std::move(raw) : DecodeProfileText(raw, encoding);
    } else {
        encoding = ProfileEncoding::kBytes;  // a new file is written as bytes
        text.clear();
    }
    return read;
}

bool iniacs::StoreText(const std::string& text, ProfileEncoding encoding) {
    std::string bytes;
    if (!EncodeProfileText(text, encoding, bytes)) {
        return false;
    }
    return TryWhileBusy(m_busyRetryMs, [&] { return m_storage->Replace(m_path, bytes); }) ==
           StoreResult::kStored;
}

bool iniacs::LoadBatch() {
    if (m_batch == Batch::kOpen) {
        const StoredRead read = ReadText(m_copy, m_encoding);
        if (read == StoredRead::kFailed || read == StoredRead::kBusy) {
            // Writing now would throw away a file we could not read.
            m_batch = Batch::kFailed;
            return false;
        }
        m_fileExisted = read == StoredRead::kRead;
        m_copyWritable = false;
        m_sectionKnown = false;
        m_batch = Batch::kLoaded;
    }
    return m_batch == Batch::kLoaded;
}

// Reads work on the file as it is; the first write turns the copy into CR LF
// lines, keeping the text as read to compare with at the end.
void iniacs::MakeCopyWritable() {
    if (!m_copyWritable) {
        m_original = std::move(m_copy);
        m_copy = NormalizeLineEnds(m_original);
        m_copyWritable = true;
        m_sectionKnown = false;
    }
}

ProfileSection& iniacs::BatchSection(const std::string& section) {
    if (!m_sectionKnown || section != m_sectionName) {
        m_section = LocateProfileSection(m_copy, section);
        m_sectionName = section;
        m_sectionKnown = true;
    }
    return m_section;
}

int iniacs::WriteDirect(const std::string& section, const std::string& key,
                        const std::string& text) {
    if (!IsStorableSection(section) || !IsStorableKey(key)) {
        return 0;
    }
    try {
        if (m_batch != Batch::kNone) {
            if (!LoadBatch() || !IsEncodable(section, m_encoding) ||
                !IsEncodable(key, m_encoding)) {
                return 0;
            }
            MakeCopyWritable();
            return SetProfileValueIn(m_copy, BatchSection(section), section, key, text) ? 1 : 0;
        }
        std::string read;
        ProfileEncoding encoding;
        const StoredRead result = ReadText(read, encoding);
        if (result == StoredRead::kFailed || result == StoredRead::kBusy ||
            !IsEncodable(section, encoding) || !IsEncodable(key, encoding)) {
            return 0;
        }
        std::string updated = NormalizeLineEnds(read);
        if (!SetProfileValue(updated, section, key, text)) {
            return 0;
        }
        if (result == StoredRead::kRead && updated == read) {
            return 1;  // the file already says so
        }
        return StoreText(updated, encoding) ? 1 : 0;
    } catch (const std::bad_alloc&) {
        if (m_batch != Batch::kNone) {
            m_batch = Batch::kFailed;
        }
        return 0;
    }
}

void iniacs::BeginBatch() {
    if (m_buffered == 0 && m_batch == Batch::kNone) {
        m_batch = Batch::kOpen;
    }
}

int iniacs::EndBatch() {
    const Batch batch = std::exchange(m_batch, Batch::kNone);
    int result = 1;
    if (batch == Batch::kFailed) {
        result = 0;
    } else if (batch == Batch::kLoaded && m_copyWritable &&
               !(m_fileExisted && m_copy == m_original)) {
        try {
            result = StoreText(m_copy, m_encoding) ? 1 : 0;
        } catch (const std::bad_alloc&) {
            result = 0;
        }
    }
    std::string().swap(m_copy);
    std::string().swap(m_original);
    m_sectionKnown = false;
    return result;
}

int iniacs::WriteBuffered(const std::string& section, const std::string& key,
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

int iniacs::FindKey(const std::string& section, const std::string& key, int& index,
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
        index = static_cast<int>(m_lines.size());
    }
    return result;
}

int iniacs::LoadBuffer() {
    try {
        std::string raw;
        if (!m_storage->ReadOrCreate(m_path, raw)) {
            return 0;
        }
        std::vector<std::string> lines = SplitLines(raw);
        m_lines.swap(lines);
        return 1;
    } catch (const std::bad_alloc&) {
        return 0;
    }
}

void iniacs::SaveBuffer() {
    try {
        m_storage->Replace(m_path, JoinLines(m_lines));
    } catch (const std::bad_alloc&) {
        // Lost without a message, like any other failed write-back.
    }
}

}  // namespace mxt
